// The second product's installation against the first, side by side: two products of 200 small
// files each, both with a runtime of 36 files and 59 MB (the size of the real one), installed with
// FileDla=0 and no window. The first fills the shared runtime store, the second only checks the
// entry and links it; beside them the same installation copying the runtime as before the store
// (the store's place blocked), and cp -r of the runtime folder. Best of three rounds each.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bench/BenchData.h"
#include "bench/BenchInstall.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/Dialogs.h"
#include "core/InstallChoices.h"
#include "core/StartFolder.h"
#include "core/InstallerState.h"
#include "core/Pause.h"
#include "core/ReportLog.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "engine/InstallRun.h"
#include "engine/PlainInstallView.h"

namespace {

constexpr int kRuntimeFiles = 36;
constexpr qint64 kRuntimeBytes = 59LL * 1024 * 1024;
constexpr int kRounds = 3;

// Removes a tree that holds the store's read-only folders.
void RemoveTree(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), path});
  QDir(path).removeRecursively();
}

// The bytes of the files below `folder`, links not followed: what an installation takes there.
qint64 InstalledBytes(const QString& folder) {
  qint64 bytes = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    bytes += it.fileInfo().size();
  }
  return bytes;
}


// A distribution of `name` in `dist`: its files, and the runtime beside its Setup.exe.
bool WriteDistribution(const QString& dist, const QString& name, uint64_t& seed, qint64& total) {
  QStringList outputList;
  if (!WriteBenchTree(dist, 4, 200, 512, 8000, seed, outputList, total)) return false;
  QStringList setupLines = BuiltInSetupLines();
  WriteKey(setupLines, QStringLiteral("ApplicName"), name);
  if (!WriteFile(dist + QLatin1Char('/') + kSetupFileName, JoinTextLines(BuildSetupImage(setupLines, outputList))))
    return false;
  RuntimeManifest manifest;
  const QString runtime = dist + QStringLiteral("/korvex-runtime");
  QDir().mkpath(runtime + QStringLiteral("/plugins/platforms"));
  uint64_t runtimeSeed = 0x2545F4914F6CDD1Dull;  // the same runtime in both distributions
  for (int i = 0; i < kRuntimeFiles; ++i) {
    const QString file = i < 4 ? QStringLiteral("plugins/platforms/libplugin%1.so").arg(i) : QStringLiteral("lib%1.so.6").arg(i);
    // One large file (the ICU data) and the rest shared out.
    const qint64 bytes = i == 4 ? kRuntimeBytes / 2 : kRuntimeBytes / 2 / (kRuntimeFiles - 1);
    if (!WriteFile(runtime + QLatin1Char('/') + file, Noise(bytes, runtimeSeed))) return false;
    manifest.files << file;
  }
  return WriteFile(runtime + QStringLiteral("/manifest"), FormatRuntimeManifest(manifest));
}

// Installs the distribution `dist` into `target`; the seconds it took, or -1.
double Install(const QString& dist, const QString& name, const QString& target, qint64 total) {
  QElapsedTimer t;
  t.start();
  const bool installed = RunBenchInstall(dist, target, total + kRuntimeBytes, "bench_runtimestore", name);
  const double seconds = Seconds(t);
  ClearReport();
  if (!installed || !QFile::exists(target + QStringLiteral("/korvex-runtime/manifest"))) {
    std::fprintf(stderr, "bench_runtimestore: the installation into %s did not complete\n", qPrintable(target));
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  qint64 totalOne = 0, totalTwo = 0;
  const QString one = dir.filePath(QStringLiteral("one")), two = dir.filePath(QStringLiteral("two"));
  if (!WriteDistribution(one, QStringLiteral("Bench One"), seed, totalOne) ||
      !WriteDistribution(two, QStringLiteral("Bench Two"), seed, totalTwo)) {
    std::fprintf(stderr, "bench_runtimestore: the distributions could not be written\n");
    return 1;
  }

  BenchYes yes;
  SetDialogs(&yes);
  SetPauseSleeper([](int) {});
  UseBenchSandbox(dir);

  double bestFirst = 1e9, bestSecond = 1e9, bestCopy = 1e9, bestCp = 1e9;
  qint64 sizeSecond = 0, sizeCopy = 0;
  const QString blocked = dir.filePath(QStringLiteral("sys/usr/local/lib/korvex"));
  const QString blockedData = dir.filePath(QStringLiteral("home/share/korvex/runtimes"));
  for (int round = 0; round < kRounds; ++round) {
    for (const char* folder : {"inst", "sys", "registry", "home", "theirs"}) RemoveTree(dir.filePath(QLatin1String(folder)));
    QProcess::execute(QStringLiteral("sync"), {});
    const double first = Install(one, QStringLiteral("Bench One"), dir.filePath(QStringLiteral("inst/One")), totalOne);
    QProcess::execute(QStringLiteral("sync"), {});
    const double second = Install(two, QStringLiteral("Bench Two"), dir.filePath(QStringLiteral("inst/Two")), totalTwo);
    if (first < 0 || second < 0) return 1;
    if (!QFileInfo(dir.filePath(QStringLiteral("inst/Two/korvex-runtime"))).isSymLink()) {
      std::fprintf(stderr, "bench_runtimestore: the second installation did not share the runtime\n");
      return 1;
    }
    bestFirst = std::min(bestFirst, first);
    bestSecond = std::min(bestSecond, second);

    // As before the store: its place blocked, so the runtime is copied (into a machine that
    // knows no earlier installation of the product).
    QDir(dir.filePath(QStringLiteral("registry"))).removeRecursively();
    for (const QString& block : {blocked, blockedData}) {
      RemoveTree(block);
      QDir().mkpath(QFileInfo(block).path());
      WriteFile(block, "blocked");
    }
    QProcess::execute(QStringLiteral("sync"), {});
    const double copy = Install(two, QStringLiteral("Bench Copy"), dir.filePath(QStringLiteral("inst/Copy")), totalTwo);
    if (copy < 0 || QFileInfo(dir.filePath(QStringLiteral("inst/Copy/korvex-runtime"))).isSymLink()) {
      std::fprintf(stderr, "bench_runtimestore: the installation without the store did not copy the runtime\n");
      return 1;
    }
    bestCopy = std::min(bestCopy, copy);
    sizeSecond = InstalledBytes(dir.filePath(QStringLiteral("inst/Two")));
    sizeCopy = InstalledBytes(dir.filePath(QStringLiteral("inst/Copy")));

    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), one + QStringLiteral("/korvex-runtime"),
                                                  dir.filePath(QStringLiteral("theirs"))}) != 0)
      return 1;
    bestCp = std::min(bestCp, Seconds(t));
  }
  std::printf("product of 200 small files with a %d-file, %.0f MB runtime:\n", kRuntimeFiles, double(kRuntimeBytes) / 1e6);
  std::printf("  first product (fills the runtime store)   %.3f s\n", bestFirst);
  std::printf("  second product (shares the entry)         %.3f s   (%.2f x the first), %.1f MB in its target\n", bestSecond,
              bestSecond / bestFirst, double(sizeSecond) / 1e6);
  std::printf("  a product copying its runtime (no store)  %.3f s, %.1f MB in its target\n", bestCopy, double(sizeCopy) / 1e6);
  std::printf("  cp -r of the runtime folder alone         %.3f s\n", bestCp);
  SetDialogs(nullptr);
  return 0;
}
