#pragma once
// The unattended mode ("Setup.exe /s [answer file] [/log=FILE]"): installs from a distribution
// folder or uninstalls an installed copy without any window or display. Questions are answered
// by name from an INI answer file, or with defaults that never do harm; the report log goes to
// standard output (and to the log file) line by line.
#include <QString>
#include <QStringList>

#include "app/AnswerFile.h"

// Exit statuses of the unattended mode.
enum UnattendedExit : int {
  kUnattendedDone = 0,
  kUnattendedEndedByAnswer = 1,  // the licence refused, a confirmation cancelled
  kUnattendedErrors = 2,         // done or ended with errors (an error or warning box, a disk change)
  kUnattendedBadInput = 3,       // no valid setup data, bad arguments or a bad answer file
};

// True when the first word of the command line is "/s".
bool IsUnattendedStart(int argc, char** argv);

// What follows "/s".
struct UnattendedArguments {
  QString answerFile;  // empty: every question takes its default
  QString logFile;     // empty: standard output only
  QString error;       // set when the words are not understood
};
UnattendedArguments ParseUnattendedArguments(const QStringList& words);
// Gives the relative answer and log file names of `arguments` the folder `startedIn` (where the
// self-extracting EXE that started this copy was started); nothing changes without one.
void ResolveStartedIn(UnattendedArguments& arguments, const QString& startedIn);
// The folder the self-extracting EXE was started in, taken out of the environment so that no
// program started later takes it for its own; empty when this copy was not started by the EXE.
QString TakeStartedIn();


// The whole mode; makes its own QCoreApplication. Returns the exit status.
int RunUnattended(int argc, char** argv);
