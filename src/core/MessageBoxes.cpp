/*
 * Shows messages and questions through the shared dialogs() object and copies errors and non-empty
 * warnings to the report as well. Information texts and questions leave no line there.
 */
#include "core/MessageBoxes.h"

#include "core/ReportLog.h"

void InfoBox(const QString& text) {
  dialogs().MessageBox(text + QStringLiteral("  "), QStringLiteral("SETUP Info"), BoxIcon::Information,
                       BoxButtons::Ok);
}

void WarningBox(const QString& text) {
  QString shown = text;
  if (shown.isEmpty())
    shown = QStringLiteral("Error !");
  else
    Report(QStringLiteral("** ") + text);
  dialogs().MessageBox(shown + QStringLiteral("  "), QStringLiteral("SETUP Warning"), BoxIcon::Warning,
                       BoxButtons::Ok);
}

void ErrorBox(const QString& text) {
  // The flag goes up before the box opens, so code that runs while it is shown already sees the
  // error.
  reportLog().ErrorsFound = true;
  dialogs().MessageBox(text + QStringLiteral("  "), QStringLiteral("SETUP Error"), BoxIcon::Error, BoxButtons::Ok);
  Report(QStringLiteral("** ") + text);
}

int AskChoice(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  return dialogs().MessageDlg(text, kind, buttons, captions);
}

int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons) {
  return dialogs().MessageDlg(text, kind, buttons, {});
}
