/*
 * Turns the message calls of the windows into requests to a WindowHost that lives for one call.
 * The information, warning and error boxes differ only in the TellKind they send; the questions
 * pass through AskChoice, which returns the host's answer unchanged.
 */
#include "widgets/MessageBoxes.h"

#include "widgets/WindowHost.h"

namespace {

// A window's box is told as a run's is: by name, through the window's host.
void TellBox(const QString& name, TellKind kind, const QString& text) {
  WindowHost host;
  host.Tell({name, kind, text});
}

}  // namespace

void InfoBox(const QString& name, const QString& text) { TellBox(name, TellKind::Information, text); }

void WarningBox(const QString& name, const QString& text) { TellBox(name, TellKind::Warning, text); }

void ErrorBox(const QString& name, const QString& text) { TellBox(name, TellKind::Error, text); }

int AskChoice(const QString& name, const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  WindowHost host;
  return host.Ask(RunQuestion(name, text, kind, buttons, captions));
}

// The plain case of AskChoice, with no captions to replace.
int MessageDlg(const QString& name, const QString& text, MsgKind kind, MsgButtons buttons) {
  return AskChoice(name, text, kind, buttons, {});
}
