// Korvex: installer, uninstaller and setup designer in one program.
#include <csignal>
#include <cstring>

#include "app/Builder.h"
#include "app/KeyCommand.h"
#include "app/Unattended.h"
#include "app/WindowsLoader.h"
#include "core/RuntimeFiles.h"

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) fails the write that passes it (EFBIG), which the runs report
  // like a full disk, instead of killing the program in the middle of a run.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything of Qt loads a plugin: a portable copy takes its own.
  UseRuntimePlugins();
  // Decided before any window library is loaded: these modes need no display and no desktop.
  if (IsUnattendedStart(argc, argv)) return RunUnattended(argc, argv);
  if (IsBuildStart(argc, argv)) return RunBuilder(argc, argv);
  if (IsKeyStart(argc, argv)) return RunKeyCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) return PrintCommandLineHelp();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();

  // Only the unattended mode takes file names; nothing the windows start inherits the EXE's folder.
  TakeStartedIn();
  return RunWindows(argc, argv);
}
