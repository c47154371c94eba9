#pragma once
// The program's way to its windows: the windows library (core/RuntimeFiles) is loaded only when a
// window is to be shown, so that the unattended mode, the builder, --help and --version run where
// the desktop's libraries are missing.

// The name of the library's one entry point, which takes the command line and returns the exit
// status: int KorvexWindowsMain(int argc, char** argv).
inline constexpr const char* kWindowsEntry = "KorvexWindowsMain";

// Exit status when the windows cannot be loaded (the same as for a missing display).
inline constexpr int kNoWindowsStatus = 1;

// Loads the windows library of the running program and runs its entry point. When the library
// or one of the libraries it needs cannot be loaded, says on standard error which, in words, and
// returns kNoWindowsStatus.
int RunWindows(int argc, char** argv);
