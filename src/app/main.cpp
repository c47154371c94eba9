// Korvex: installer, uninstaller and setup designer in one program.
#include <QApplication>

#include <csignal>
#include <cstring>

#include "app/Builder.h"
#include "app/KeyCommand.h"
#include "app/Program.h"
#include "app/Unattended.h"
#include "core/Dialogs.h"
#include "core/RuntimeFiles.h"

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) fails the write that passes it (EFBIG), which the runs report
  // like a full disk, instead of killing the program in the middle of a run.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything of Qt loads a plugin: a portable copy takes its own.
  UseRuntimePlugins();
  // Decided before any QApplication exists: these modes need no display.
  if (IsUnattendedStart(argc, argv)) return RunUnattended(argc, argv);
  if (IsBuildStart(argc, argv)) return RunBuilder(argc, argv);
  if (IsKeyStart(argc, argv)) return RunKeyCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) return PrintCommandLineHelp();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();

  // Only the unattended mode takes file names; nothing the windows start inherits the EXE's folder.
  TakeStartedIn();
  const bool platformChosen = PreferWaylandSession();
  const QtMessageHandler previous = ExplainMissingDisplay();
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  if (platformChosen) qunsetenv("QT_QPA_PLATFORM");
  QApplication::setApplicationName(QStringLiteral("Korvex"));
  CreateProgramWindows(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
  const int rc = QApplication::exec();
  DestroyProgramWindows();
  SetDialogs(nullptr);
  return rc;
}
