// Copy speed of CopyFileBlocks against cp on the same data, side by side in one run: one 200 MB
// file and 2,000 small files. Three rounds each, alternating; the best round counts.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "bench/BenchData.h"
#include "core/DiskHuge.h"
#include "core/FileHelpers.h"

namespace {

// Writes a big file and a folder of small ones into a scratch directory, then copies both sets
// with CopyFileBlocks and with cp and prints the times next to each other. Best drives the rounds:
// it calls the cleaning step before each copy and hands the copy to Timed, which gives back
// seconds or ends the program. Compare turns the two best times into rates and a ratio. The
// sources must be complete before the first round, since the rounds only read them.
constexpr qint64 kBigBytes = 200LL * 1024 * 1024;
constexpr int kSmallFiles = 2000;
constexpr int kRounds = 3;

// The time of a run includes starting the process and setting mode and timestamps. A cp that
// cannot be started or crashes gives a negative value here, so it counts as a failure like a
// non-zero exit code.
bool RunCp(const QStringList& args) {
  return QProcess::execute(QStringLiteral("cp"), QStringList{QStringLiteral("--preserve=mode,timestamps")} + args) == 0;
}

// A failed copy ends the whole program, because a copy that stopped early would otherwise pass for
// the fastest round.
double Timed(const std::function<bool()>& work) {
  QElapsedTimer timer;
  timer.start();
  if (!work()) {
    std::fprintf(stderr, "bench_copy: a copy failed\n");
    std::exit(1);
  }
  return double(timer.nsecsElapsed()) / 1e9;
}

// Best times in seconds of `ours` and `theirs`, run alternately so that a change in the machine's
// load hits both; `prepare` runs untimed before each.
std::pair<double, double> Best(const std::function<void()>& prepare, const std::function<bool()>& ours,
                               const std::function<bool()>& theirs) {
  double a = 1e30, b = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    prepare();
    a = std::min(a, Timed(ours));
    prepare();
    b = std::min(b, Timed(theirs));
  }
  return {a, b};
}

void Row(const char* name, double seconds, double megabytes, int files) {
  std::printf("  %-15s %8.3f s  %8.1f MB/s  %9.0f files/s\n", name, seconds, megabytes / seconds, files / seconds);
}

void Compare(const char* title, double ours, double cp, double megabytes, int files) {
  std::printf("%s\n", title);
  Row("CopyFileBlocks", ours, megabytes, files);
  Row("cp", cp, megabytes, files);
  std::printf("  ratio CopyFileBlocks / cp: %.2f (above 1: slower than cp)\n\n", ours / cp);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/korvex-bench-copy-XXXXXX"));  // below $TMPDIR
  if (!work.isValid()) return 1;
  const QString root = work.path();
  // The 200 MB source and one 200 MB copy exist at a time, since the copies are cleared before
  // each run; 700 MB leaves room for the small files too.
  if (DiskFreeBytes(root) < 3.5 * kBigBytes) {
    std::fprintf(stderr, "bench_copy: not enough free space below %s\n", qPrintable(root));
    return 1;
  }

  uint64_t seed = 0x9e3779b97f4a7c15ULL;
  const QString big = root + QStringLiteral("/big.bin");
  {
    // The block closes the file, and so flushes it, before anything copies it.
    QFile f(big);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    // Pieces of 1 MB keep memory use low; the seed carries over from piece to piece, so the
    // content does not repeat.
    for (qint64 done = 0; done < kBigBytes; done += 1 << 20) f.write(Noise(1 << 20, seed));
  }
  QDir(root).mkdir(QStringLiteral("small"));
  QStringList smallNames;
  qint64 smallBytes = 0;
  for (int i = 0; i < kSmallFiles; ++i) {
    // The sizes are scattered but the same on each run: i = 1 gives 512 + 7919 = 8431 bytes, i = 3
    // gives 512 + 23757 % 16384 = 7885.
    const qint64 size = 512 + (i * 7919) % (16 * 1024);  // 0.5 to 16.5 KB
    const QString name = QStringLiteral("f%1.dat").arg(i, 4, 10, QLatin1Char('0'));
    if (!WriteFile(root + QStringLiteral("/small/") + name, Noise(size, seed))) return 1;
    smallNames << name;
    smallBytes += size;
  }

  const QString ourBig = root + QStringLiteral("/Ours.bin"), cpBig = root + QStringLiteral("/cp.bin");
  const QString ourDir = root + QStringLiteral("/ours"), cpDir = root + QStringLiteral("/cp");
  // Both folders are made again empty, so no run overwrites files of an earlier one and the copies
  // find their target folder.
  const auto clear = [&] {
    QFile::remove(ourBig);
    QFile::remove(cpBig);
    QDir(ourDir).removeRecursively();
    QDir(cpDir).removeRecursively();
    QDir(root).mkdir(QStringLiteral("ours"));
    QDir(root).mkdir(QStringLiteral("cp"));
  };

  std::printf("bench_copy (best of %d rounds, data below %s)\n\n", kRounds, qPrintable(QDir::tempPath()));
  const auto [bigOurs, bigCp] = Best(
      clear,
      [&] {
        int code = 0;
        CopyFileBlocks(big, ourBig, code);
        // The count must match in full; 209,715,200 still fits an int.
        return code == kBigBytes;
      },
      [&] { return RunCp({big, cpBig}); });
  Compare("one file of 200 MB", bigOurs, bigCp, kBigBytes / 1048576.0, 1);

  const auto [smallOurs, smallCp] = Best(
      clear,
      [&] {
        for (const QString& name : smallNames) {
          int code = 0;
          CopyFileBlocks(root + QStringLiteral("/small/") + name, ourDir + QLatin1Char('/') + name, code);
          if (code < 0) return false;
        }
        return true;
      },
      [&] { return RunCp({QStringLiteral("-R"), root + QStringLiteral("/small/."), cpDir}); });
  const QString title = QStringLiteral("%1 small files (%2 MB in all; cp: one process for all)")
                            .arg(kSmallFiles)
                            .arg(smallBytes / 1048576.0, 0, 'f', 1);
  Compare(qPrintable(title), smallOurs, smallCp, smallBytes / 1048576.0, kSmallFiles);
  clear();
  return 0;
}
