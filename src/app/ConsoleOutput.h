#pragma once
// The front ends without a display (the unattended mode, the command-line builder): the report
// log written to standard output (and an optional log file) line by line, and message boxes
// written out and closed as their safest button would close them.
#include <QString>

#include "core/Dialogs.h"
#include "core/ReportLog.h"

// A question or box text on one line.
QString OneLine(const QString& text);

// Standard output and the optional log file, a line at a time as it is written. A reader that
// went away (a closed pipe) or a full disk stops that one copy, never the run.
class ConsoleOutput : public ReportLogObserver {
 public:
  ~ConsoleOutput() override;
  ConsoleOutput() = default;
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Opens (creating or emptying) a regular file; anything else is refused, so a FIFO without a
  // reader cannot hang the run.
  bool openLog(const QString& path, QString& error);
  void line(const QString& text);

  void ReportLinesAdded(const QStringList& lines) override;
  void ReportCleared() override {}
  void ReportReplaced(const QStringList& lines) override { ReportLinesAdded(lines); }
  void ReportShowRequested() override {}

 private:
  int logFd_ = -1;
  QString logPath_;
  bool stdoutOk_ = true;
};

// Nobody to ask: every box and dialog is answered as core's unanswered dialogs answer it, and its
// text written out. Warning and error boxes are remembered for the exit status.
class ConsoleDialogs : public UnansweredDialogs {
 public:
  explicit ConsoleDialogs(ConsoleOutput& out) : out_(out) {}
  bool troubleShown = false;  // a warning or an error
  bool errorShown = false;    // an error

 protected:
  void Write(const QString& caption, const QString& text, BoxIcon icon) override;

 private:
  ConsoleOutput& out_;
};

// A line on standard error: `prefix` (the mode's name), ": " and the text.
void WriteConsoleError(const char* prefix, const QString& text);
