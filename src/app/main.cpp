// Korvex: installer, uninstaller and setup designer in one program.
#include <cstring>

#include "app/Builder.h"
#include "app/Unattended.h"
#include "app/WindowsLoader.h"
#include "core/RuntimeFiles.h"

int main(int argc, char** argv) {
  // Before anything of Qt loads a plugin: a portable copy takes its own.
  UseRuntimePlugins();
  // Decided before any window library is loaded: these modes need no display and no desktop.
  if (IsUnattendedStart(argc, argv)) return RunUnattended(argc, argv);
  if (IsBuildStart(argc, argv)) return RunBuilder(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) return PrintCommandLineHelp();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();
  return RunWindows(argc, argv);
}
