#pragma once
// Starting programs and opening documents or folders the way the desktop does. Nothing here goes
// through a shell: texts become argument vectors, so no path or parameter can run a command.
#include <QString>
#include <QStringList>

#include <functional>

// One process to start, detached from ours (own session).
struct LaunchRequest {
  QStringList argv;    // argv[0]: a path, or a bare name looked up on PATH
  QString workingDir;  // empty: this process's current directory
  bool shown = true;   // false: the child's output goes to /dev/null
  // Waits up to kLaunchStatusWaitMs for the program to end and reports a failing exit status.
  // For helpers such as xdg-open that hand the work on and end at once: their status is the only
  // sign that nothing could open the document. A program still running after the wait counts as
  // started.
  bool waitForStatus = false;
  // A descriptor the program gets as kInheritedFd and holds as long as it runs (a lock that must
  // outlast this process); -1: none.
  int inheritFd = -1;
};

inline constexpr int kInheritedFd = 9;

inline constexpr int kLaunchStatusWaitMs = 3000;

// Starts `request` with posix_spawn. Returns 0 when the program started (and, when waited for,
// ended with status 0 or was still running); an errno value (above 0) when it could not be
// started; for a request that waits for its status, the negated exit status of a program that
// ended with a failure (a signal counts as 128 + its number). Launchers return the same.
int SpawnDetached(const LaunchRequest& request);
// Runs `request` to its end in this process's session with its standard output and error in
// `output` (the request's `shown` and `waitForStatus` are not used). Returns 0 when it ran, then
// `status` is its exit status (128 + the signal's number when a signal ended it); otherwise the
// errno value of the failed start. The words and folder reach the system as their bytes, so a
// name that is not UTF-8 starts as it is spelt.
int RunToEnd(const LaunchRequest& request, QByteArray& output, int& status);
// Replaces the function RunProgram and OpenDocument start processes through (tests record the
// requests instead); an empty function restores SpawnDetached.
using Launcher = std::function<int(const LaunchRequest&)>;
void SetLauncher(Launcher launcher);
// Starts `request` through the launcher in use.
int Launch(const LaunchRequest& request);

// Splits a command line into words at blanks and tabs; double quotes group (and are removed),
// everything else, backslashes and single quotes included, is taken literally. "" is an empty word.
// With QuoteInQuotes::Doubled, "" inside double quotes stands for one double quote.
enum class QuoteInQuotes { Plain, Doubled };
QStringList SplitCommandLine(const QString& line, QuoteInQuotes quoteInQuotes = QuoteInQuotes::Plain);
// A file the system can run by itself: executable and a binary or a "#!" script. Files copied
// from other systems often carry execute bits on documents; those are opened, not run.
bool IsRunnableProgram(const QString& path);
// Whether the file open at `fd` is a program by its content: a "#!" script, or an ELF executable
// (of type EXEC, or DYN naming an interpreter as position-independent programs do; a shared
// library names none). Reads with pread, so the file offset stays where it was.
bool IsProgramImage(int fd);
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
// itself and anything else goes to xdg-open, with the path's own folder as working directory, and
// its exit status is waited for (its output goes to /dev/null). Returns 0, or ENOENT for a missing path that is not a URL, or
// what Launch gives for a failed start or a failing xdg-open.
int StartOpenDocument(const QString& path, bool edit, const QString& editWorkingDir);
