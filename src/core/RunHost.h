#pragma once
// What a run (installation, uninstall, group and shortcut work, the designer's long commands)
// needs from whoever started it: answers to its questions, its boxes shown, a place for its
// progress, its status line and cursor, its report log, its pauses and the user's stop request.
// A run reaches the user through its host only, by name: Ask for a question, Tell for a box. The
// installer and designer windows are hosts; tests, the unattended mode and the builder are others.
// A run never touches a widget itself, nor the program's dialogs: how a question is answered and a
// box shown is the front end's own (the windows through their dialogs, the unattended mode and the
// builder without any window). The report log, progress and waits have defaults.
#include <QString>
#include <QStringList>

#include "core/Dialogs.h"

class RunHost {
 public:
  virtual ~RunHost() = default;

  // Asks a question; returns the modal result of the answer.
  int Ask(const RunQuestion& question) { return Answer(question); }
  // Tells the user: a warning goes into the report log as "** " + text before its box, an error
  // after it. The host counts what it told, so a run knows whether it met an error.
  void Tell(const RunMessage& message);
  int WarningsTold() const { return warningsTold_; }
  int ErrorsTold() const { return errorsTold_; }

  // Writes a line (a text with line breaks: several) to the report log, as it stands.
  virtual void ReportLine(const QString& text);
  // Empties the report log, and asks for it to be shown.
  virtual void ClearReport();
  virtual void ShowReport();
  // Replaces the report log by a text file's lines (kept as it was when the file cannot be read).
  virtual void ReplaceReportWith(const QString& fileName);
  // The progress bar, 0 to 100.
  virtual void SetProgress(int) {}
  // The status line under the fields.
  virtual void SetStatus(const QString&) {}
  // The busy cursor while a run works.
  virtual void SetBusy(bool) {}
  // A wait during which the front end stays responsive.
  virtual void Wait(int ms);
  // Lets the front end handle what is pending (a repaint, the exit button) between two steps.
  virtual void KeepAlive();
  // True once the user asked the run to stop.
  virtual bool StopRequested() const { return false; }

 protected:
  // How the front end answers and shows.
  virtual int Answer(const RunQuestion& question) = 0;
  virtual void Show(const RunMessage& message) = 0;

 private:
  int warningsTold_ = 0;
  int errorsTold_ = 0;
};
