// The automatic design over a folder tree of 10,000 files in 200 folders: the scan alone, and the
// designer's "Auto Make Output list only" command that fills the output list from it.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchData.h"
#include "core/Design.h"
#include "core/InstallerState.h"
#include "design/AutoDesign.h"
#include "designer/DesignForm.h"

// Builds a scratch tree of one-byte files, then times two ways of listing it: ScanFolder called
// directly, and the form's command, which works on the same folder through the state and design
// the form was given. Both run five times and the lowest time is printed, so a passing load on the
// machine counts for less. The last scan is kept: its counts are checked first, and its number of
// lines is later the least the command must leave in the design. A wrong count ends the program
// with 1 before the figures are printed.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  // 20 top folders of 9 sub-folders each (200 folders with the top ones), 50 files in each folder.
  const char* exts[] = {".exe", ".dat", ".txt", ".bak", ".dll"};
  int files = 0;
  for (int top = 0; top < 20; ++top) {
    // Pass -1 stands for the top folder itself, so 20 * 10 passes make the 200 folders.
    for (int sub = -1; sub < 9; ++sub) {
      const QString folder = dir.filePath(QStringLiteral("Folder %1").arg(top)) +
                             (sub < 0 ? QString() : QStringLiteral("/Sub%1").arg(sub));
      QDir().mkpath(folder);
      for (int f = 0; f < 50; ++f, ++files)
        if (!WriteFile(folder + QStringLiteral("/file%1%2").arg(f).arg(QLatin1String(exts[f % 5])), "x")) return 1;
    }
  }
  const AutoMakeLists lists{QStringLiteral("*.EXE,*.TXT,*.HTML,*.HTM,*.CHM,*.URL,*.HLP,*.PDF,"), QStringLiteral("*.BAK"),
                            QStringLiteral("temp")};
  const int rounds = 5;
  double bestScan = 1e9;
  ScanResult scan;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    scan = ScanFolder(dir.path(), true, lists);
    bestScan = std::min(bestScan, t.nsecsElapsed() / 1e6);
  }
  // One file in five is a .bak, which the lists leave out: 10,000 - 2,000 = 8,000 files. With a
  // line for each of the 200 folders that makes 8,200 lines.
  if (scan.files != files - files / 5 || scan.lines.size() != scan.files + 200) {
    std::fprintf(stderr, "bench_automake: the scan listed %d files in %lld lines\n", scan.files,
                 static_cast<long long>(scan.lines.size()));
    return 1;
  }

  InstallerState state;
  state.SourceDir = dir.path();
  Design design;
  TDesignForm form(state, design);
  QStringList setup = design.SetupLines();
  design.SetSetupLines(AutoDesignSetupLines(setup, QStringLiteral("Bench"), QStringLiteral("Bench"), lists));
  double bestCommand = 1e9;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    form.mAutoMakeOutputList1Click();
    bestCommand = std::min(bestCommand, t.nsecsElapsed() / 1e6);
  }
  if (design.OutputList().size() < scan.lines.size()) {
    std::fprintf(stderr, "bench_automake: the command listed %d lines\n", int(design.OutputList().size()));
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("auto make, %d files in 200 folders: scan %.1f ms, Auto Make Output list only %.1f ms "
              "(best of %d; aim < 500); peak RSS %.1f MB\n",
              files, bestScan, bestCommand, rounds, usage.ru_maxrss / 1024.0);
  return 0;
}
