// Start-up of the installer on the bundled example: from the start of main to the installer
// window shown with the design read (the five windows created, the start-up routine run).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "app/Program.h"
#include "bench/BenchDesign.h"
#include "core/InstallerState.h"
#include "base/TextFile.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "core/DesignSettings.h"
#include "installer/SetupMainForm.h"

namespace {

// Copies depth first and gives up at the first file that fails, leaving what was already copied in
// place. QFile::copy refuses to overwrite, so `to` must not already hold files of the same names;
// a link to a folder counts as a folder here and its contents are copied.
bool CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString target = to + QLatin1Char('/') + e.fileName();
    if (e.isDir() ? !CopyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  // This and the platform choice below must come before the QApplication, whose constructor loads
  // the platform plugin. A QT_QPA_PLATFORM already set in the environment wins over offscreen.
  UseRuntimePlugins();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double appReady = clock.nsecsElapsed() / 1e6;

  QTemporaryDir dist;
  const QString example = QStringLiteral(KORVEX_EXAMPLE_DIR);
  if (!dist.isValid() || !CopyTree(example, dist.path())) {
    std::fprintf(stderr, "bench_startup: cannot lay out the example from %s\n", qPrintable(example));
    return 1;
  }
  QElapsedTimer windows;
  windows.start();
  // No exec() runs here, so the loop below delivers the events itself until the window is visible
  // and FirstActivation has been cleared.
  CreateProgramWindows(dist.filePath(QStringLiteral("Setup.exe")), {});
  while (SetupMainForm->state.FirstActivation || !SetupMainForm->isVisible()) QApplication::processEvents();
  const double shown = windows.nsecsElapsed() / 1e6;
  // Read before DestroyProgramWindows, while the form still exists; it decides the exit code at
  // the end.
  const bool ok = SetupMainForm->StartInstButton1->isEnabled();
  // The total is read from `clock` only now, so it also holds the copying of the example and
  // exceeds the sum of the two parts in brackets.
  std::printf("start-up to a shown installer window: %.1f ms (application object %.1f ms, windows and design %.1f ms; aim < 300)\n",
              clock.nsecsElapsed() / 1e6, appReady, shown);
  DestroyProgramWindows();

  // The same on a design of 100,000 lines: the settings are read once, whatever follows them.
  QTemporaryDir large;
  if (!large.isValid() || !WriteLargeDesign(large.path(), 100000)) return 1;
  // In milliseconds, set far above a real round so that the first one replaces them.
  double best = 1e9, bestSmall = 1e9, bestRead = 1e9;
  bool largeOk = true;
  // The example is timed again in the now warm process, so that it compares fairly with the large
  // design below.
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer t;
    t.start();
    CreateProgramWindows(dist.filePath(QStringLiteral("Setup.exe")), {});
    while (SetupMainForm->state.FirstActivation || !SetupMainForm->isVisible()) QApplication::processEvents();
    // Taken before the windows are destroyed, which keeps the teardown out of the figure.
    bestSmall = std::min(bestSmall, t.nsecsElapsed() / 1e6);
    DestroyProgramWindows();
  }
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer t;
    t.start();
    QStringList lines;
    if (!ReadTextFileLines(large.filePath(kSetupFileName), lines)) return 1;
    const DesignSettings settings = ReadDesignSettings(lines);
    // Covers reading the file and parsing it; the name check after it is not timed.
    bestRead = std::min(bestRead, t.nsecsElapsed() / 1e6);
    if (settings.applicName != QLatin1String("Application New")) return 1;
  }
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer t;
    t.start();
    CreateProgramWindows(large.filePath(QStringLiteral("Setup.exe")), {});
    while (SetupMainForm->state.FirstActivation || !SetupMainForm->isVisible()) QApplication::processEvents();
    best = std::min(best, t.nsecsElapsed() / 1e6);
    // One round with the button disabled is enough to make the whole run fail.
    largeOk = largeOk && SetupMainForm->StartInstButton1->isEnabled();
    DestroyProgramWindows();
  }
  std::printf("start-up again, best of 5: on the example %.1f ms, on a design of 100,000 lines %.1f ms; its settings read "
              "in %.1f ms (aim < 50)\n",
              bestSmall, best, bestRead);
  // The aims are only printed: a slow run still returns 0.
  return ok && largeOk ? 0 : 1;
}
