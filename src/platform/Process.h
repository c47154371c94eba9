#pragma once
// Starting programs and opening documents or folders the way the desktop does. Nothing here goes
// through a shell: texts become argument vectors, so no path or parameter can run a command.
#include <QString>
#include <QStringList>

#include <functional>

// One process to start, detached from ours (own session, not waited for).
struct LaunchRequest {
  QStringList argv;    // argv[0]: a path, or a bare name looked up on PATH
  QString workingDir;  // empty: this process's current directory
  bool shown = true;   // false: the child's output goes to /dev/null
};

// Starts `request` with posix_spawn; returns 0 or the errno value of the failure.
int SpawnDetached(const LaunchRequest& request);
// Replaces the function RunProgram and OpenDocument start processes through (tests record the
// requests instead); an empty function restores SpawnDetached.
using Launcher = std::function<int(const LaunchRequest&)>;
void SetLauncher(Launcher launcher);
// Starts `request` through the launcher in use; 0 or the errno value of the failure.
int Launch(const LaunchRequest& request);

// Splits a command line into words at blanks and tabs; double quotes group (and are removed),
// everything else, backslashes and single quotes included, is taken literally. "" is an empty word.
QStringList SplitCommandLine(const QString& line);
// A file the system can run by itself: executable and a binary or a "#!" script. Files copied
// from other systems often carry execute bits on documents; those are opened, not run.
bool IsRunnableProgram(const QString& path);
// The code below 32 that stands for a failed start: 2 not found, 5 access denied, 8 other.
int StartFailureCode(int error);

// The argument vector RunProgram starts. When `program` (without surrounding double quotes) names
// an existing file, it is argv[0] as a whole, blanks and all; otherwise the command line
// program + " " + parameters is split. An existing name is looked up without regard to case and,
// without an extension, with ".exe" added. A .sh or .bat script runs through /bin/sh.
QStringList RunProgramArgv(const QString& program, const QString& parameters);
// Starts a program without waiting for it. An absolute program path first makes its folder the
// current directory of this process. Returns 0 or the errno value of the failure.
int StartProgram(const QString& program, const QString& parameters, bool shown);

// Opens a file, folder or URL. With `edit`, a text file goes to $VISUAL or $EDITOR (working
// directory `editWorkingDir`); otherwise, or when that is unavailable, an executable program runs
// itself and anything else goes to xdg-open, with the path's own folder as working directory.
// Returns 0, or ENOENT for a missing path that is not a URL, or the errno value of a failed start.
int StartOpenDocument(const QString& path, bool edit, const QString& editWorkingDir);
