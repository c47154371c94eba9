#include "common/ReportLog.h"

#include <QFile>

#include "common/AboutCommForm.h"
#include "common/AppState.h"
#include "common/TextFile.h"

namespace {

// A log line may carry CR LF pairs (or lone CR or LF); the memo shows them as separate lines.
QString ForMemo(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

}  // namespace

void Report(const QString& text) {
  TAboutCommForm* form = EnsureAboutCommForm();
  if (text == QLatin1String("s")) {
    form->show();
    form->raise();
    form->activateWindow();
    return;
  }
  if (text == QLatin1String("c")) {
    form->TestMemo1->clear();
    form->Panel1->hide();
    form->resize(form->width(), 400);
    form->resize(600, 400);
    return;
  }
  if (text.startsWith(QLatin1String("f="))) {
    const QString name = text.mid(2, 255);
    QStringList lines;
    if (!ReadTextFileLines(name, lines)) return;
    form->TestMemo1->setPlainText(lines.join(QLatin1Char('\n')));
    return;
  }
  form->TestMemo1->appendPlainText(ForMemo(text));
}

QStringList ReportLines() {
  TAboutCommForm* form = EnsureAboutCommForm();
  const QString all = form->TestMemo1->toPlainText();
  if (all.isEmpty() && form->TestMemo1->document()->blockCount() <= 1) return {};
  return all.split(QLatin1Char('\n'));
}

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
  ErrorsFound = true;
  dialogs().MessageBox(text + QStringLiteral("  "), QStringLiteral("SETUP Error"), BoxIcon::Error, BoxButtons::Ok);
  Report(QStringLiteral("** ") + text);
}

int AskChoice(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  return dialogs().MessageDlg(text, kind, buttons, captions);
}

int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons) {
  return dialogs().MessageDlg(text, kind, buttons, {});
}
