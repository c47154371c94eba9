// Start-up of the installer on the bundled example: from the start of main to the installer
// window shown with the design read (the five windows created, the start-up routine run).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/Program.h"
#include "core/InstallerState.h"
#include "core/RuntimeFiles.h"
#include "installer/SetupMainForm.h"

namespace {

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
  CreateProgramWindows(dist.filePath(QStringLiteral("Setup.exe")), {});
  while (SetupMainForm->state.FirstActivation || !SetupMainForm->isVisible()) QApplication::processEvents();
  const double shown = windows.nsecsElapsed() / 1e6;
  const bool ok = SetupMainForm->StartInstButton1->isEnabled();
  std::printf("start-up to a shown installer window: %.1f ms (application object %.1f ms, windows and design %.1f ms; aim < 300)\n",
              clock.nsecsElapsed() / 1e6, appReady, shown);
  DestroyProgramWindows();
  return ok ? 0 : 1;
}
