/*
 * Passes the windows' messages on: plain ones through a short-lived RunHost, and those that need
 * an answer straight to the Dialogs object, whose result is returned.
 */
#include "widgets/MessageBoxes.h"

#include "core/RunHost.h"

namespace {

// A window's box is told as a run's is, without a name.
void TellBox(TellKind kind, const QString& text) {
  RunHost host;
  host.Tell({QString(), kind, text});
}

}  // namespace

void InfoBox(const QString& text) { TellBox(TellKind::Information, text); }

void WarningBox(const QString& text) { TellBox(TellKind::Warning, text); }

void ErrorBox(const QString& text) { TellBox(TellKind::Error, text); }

int AskChoice(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  return dialogs().MessageDlg(text, kind, buttons, captions);
}

int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons) {
  // No captions are given, so none of the buttons is relabelled.
  return dialogs().MessageDlg(text, kind, buttons, {});
}
