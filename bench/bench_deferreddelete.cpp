// The deletion that runs after an uninstall has ended, against rm -r: the installer and a runtime
// of 39 files in 7 folders (the size of the program's own), removed by the one find command of
// DeleteEntriesCommand (made here, run by /bin/sh), by one rm or rmdir per entry as the commands
// of the earlier scripts did, and by rm -r, each through /bin/sh as the script runs them. Prints
// the best of five rounds each.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bench/BenchData.h"
#include "platform/DeferredDelete.h"

namespace {

constexpr int kRounds = 5;

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// The installer and its runtime below `top`; `entries` gets them, files first, folders deepest first.
bool MakeTree(const QString& top, QStringList& entries) {
  const QStringList folders{"korvex-runtime/plugins/platforms", "korvex-runtime/plugins/xcbglintegrations",
                            "korvex-runtime/plugins/platformthemes", "korvex-runtime/plugins/imageformats",
                            "korvex-runtime/plugins/iconengines", "korvex-runtime/plugins", "korvex-runtime"};
  uint64_t seed = 7;
  entries = {QStringLiteral("Setup.exe")};
  for (const QString& folder : folders) QDir().mkpath(top + QLatin1Char('/') + folder);
  for (int i = 0; i < 39; ++i) {
    const QString folder = i < 30 ? QStringLiteral("korvex-runtime") : folders[i % 5];
    entries << folder + QStringLiteral("/lib%1.so").arg(i);
  }
  for (const QString& file : entries)
    if (!WriteFile(top + QLatin1Char('/') + file, Noise(4096, seed))) return false;
  entries << folders;
  return true;
}

bool RunShell(const QString& commands) { return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commands}) == 0; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString top = dir.filePath(QStringLiteral("App"));
  double bestMake = 1e9, bestFind = 1e9, bestEach = 1e9, bestRm = 1e9;
  QStringList entries;
  for (int round = 0; round < kRounds; ++round) {
    if (!MakeTree(top, entries)) return 1;
    QElapsedTimer t;
    t.start();
    const QString command = DeleteEntriesCommand(top, entries);
    bestMake = std::min(bestMake, Seconds(t));
    t.restart();
    RunShell(command);
    bestFind = std::min(bestFind, Seconds(t));
    if (QDir(top + QStringLiteral("/korvex-runtime")).exists()) {
      std::fprintf(stderr, "bench_deferreddelete: the find command left the runtime\n");
      return 1;
    }

    if (!MakeTree(top, entries)) return 1;
    QString each;
    for (const QString& entry : entries)
      each += QFileInfo(top + QLatin1Char('/') + entry).isDir() ? RemoveEmptyDirCommand(top + QLatin1Char('/') + entry)
                                                               : DeleteFileCommand(top + QLatin1Char('/') + entry);
    t.restart();
    RunShell(each);
    bestEach = std::min(bestEach, Seconds(t));

    if (!MakeTree(top, entries)) return 1;
    t.restart();
    RunShell(QStringLiteral("rm -r -- ") + ShellQuote(top));
    bestRm = std::min(bestRm, Seconds(t));
  }
  std::printf("deferred deletion of %lld files in 7 folders: one find %.1f ms (its command made in %.2f ms), "
              "one rm or rmdir each %.1f ms, rm -r %.1f ms; ratio to rm -r %.2f\n",
              static_cast<long long>(entries.size() - 7), bestFind * 1e3, bestMake * 1e3, bestEach * 1e3, bestRm * 1e3,
              bestFind / bestRm);
  return 0;
}
