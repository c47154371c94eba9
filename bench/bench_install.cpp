// The installation run against cp -r on the same distribution, side by side in one run: a tree of
// 2,000 small files in 20 folders plus one 200 MB file, installed with FileDla=0 (the report log
// and the progress figure included, no window). Prints the best of three rounds each, the ratio,
// and the peak resident memory of this process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/BenchData.h"
#include "bench/BenchInstall.h"
#include "core/ReportLog.h"

namespace {

constexpr qint64 kBigBytes = 200LL * 1024 * 1024;
constexpr int kSmallFiles = 2000;
constexpr int kFolders = 20;
constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  BenchYes yes;
  BenchDistribution d;
  if (!dir.isValid() || !SetUpBenchInstall(dir, kFolders, kSmallFiles, 1024, 15000, yes, d)) return 1;
  const QString& dist = d.dist;
  {
    // Written in pieces, so that the figure of peak memory below is the run's, not this file's.
    QFile big(dist + QStringLiteral("/big.bin"));
    if (!big.open(QIODevice::WriteOnly)) return 1;
    for (qint64 done = 0; done < kBigBytes; done += 1 << 20)
      if (big.write(Noise(1 << 20, d.seed)) != 1 << 20) return 1;
  }
  const qint64 total = d.total + kBigBytes;
  if (!WriteBenchDesign(dist, d.outputList + QStringList{QStringLiteral("-big.bin")})) return 1;

  double bestOurs = 1e9, bestCp = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    QDir(ours).removeRecursively();
    QDir(theirs).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {});

    QElapsedTimer t;
    t.start();
    const bool installed = RunBenchInstall(dist, ours, total, "bench_install");
    bestOurs = std::min(bestOurs, Seconds(t));
    if (!installed) return 1;
    if (!QFile::exists(ours + QStringLiteral("/big.bin"))) {
      std::fprintf(stderr, "bench_install: the installation did not complete (no big.bin)\n");
      return 1;
    }
    QProcess::execute(QStringLiteral("sync"), {});
    t.restart();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("--preserve=mode,timestamps"),
                                                  dist, theirs}) != 0)
      return 1;
    bestCp = std::min(bestCp, Seconds(t));
    ClearReport();
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("install of %d files in %d folders + one 200 MB file (%.1f MB): %.3f s, cp -r %.3f s, ratio %.2f (aim <= 1.3)\n",
              kSmallFiles + 2, kFolders, double(total) / 1e6, bestOurs, bestCp, bestOurs / bestCp);
  std::printf("peak resident memory of the benchmark process: %.1f MB\n",
              double(usage.ru_maxrss) / 1024);
  SetDialogs(nullptr);
  return 0;
}
