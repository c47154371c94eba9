#pragma once
// What a run (installation, uninstall, group and shortcut work, the designer's long commands)
// needs from whoever started it: answers to its questions, a place for its progress, its status
// line and cursor, its pauses and the user's stop request. The installer window is one such host;
// tests and the unattended mode are others. A run never touches a widget itself.
#include <QString>
#include <QStringList>

#include "core/Dialogs.h"

// One question of a run. `name` is stable across versions: answer files and tests answer by it.
struct RunQuestion {
  RunQuestion(QString name, QString text, MsgKind kind, MsgButtons buttons, QStringList captions = {})
      : name(std::move(name)), text(std::move(text)), kind(kind), buttons(buttons), captions(std::move(captions)) {}

  QString name;
  QString text;
  MsgKind kind = MsgKind::Confirmation;
  MsgButtons buttons = mbYes | mbNo;
  QStringList captions;  // relabelled push buttons, in order; empty keeps the standard ones
  // Asked in the system message box (caption, icon, buttons) instead of the standard dialog.
  bool systemBox = false;
  QString caption;
  BoxIcon icon = BoxIcon::Question;
  BoxButtons boxButtons = BoxButtons::YesNo;
};

// The questions of the runs, by name.
namespace question {
inline const QString kRemoveChosenGroup = QStringLiteral("remove-chosen-group");
}

class RunHost {
 public:
  virtual ~RunHost() = default;

  // Asks a question; returns the modal result of the answer.
  virtual int Ask(const RunQuestion& question) = 0;
  // Writes a line (or command) to the report log.
  virtual void ReportLine(const QString& text);
  // The progress bar, 0 to 100.
  virtual void SetProgress(int percent) = 0;
  // The status line under the fields.
  virtual void SetStatus(const QString& text) = 0;
  // The busy cursor while a run works.
  virtual void SetBusy(bool busy) = 0;
  // A wait during which the front end stays responsive.
  virtual void Wait(int ms);
  // Lets the front end handle what is pending (a repaint, the exit button) between two steps.
  virtual void KeepAlive();
  // True once the user asked the run to stop.
  virtual bool StopRequested() const = 0;
};

// Asks through Dialogs: the standard message dialog with the question's buttons and captions, or
// the system message box.
int AskThroughDialogs(const RunQuestion& question);
