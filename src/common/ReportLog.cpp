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

// The memo shows an empty log and a log of one empty line alike (one empty block), so the second
// is remembered here; the next line then goes below that empty line.
constexpr char kOneEmptyLine[] = "korvexOneEmptyLine";

bool HoldsOneEmptyLine(const QPlainTextEdit* memo) {
  return memo->document()->isEmpty() && memo->document()->property(kOneEmptyLine).toBool();
}

void SetOneEmptyLine(QPlainTextEdit* memo, bool on) { memo->document()->setProperty(kOneEmptyLine, on); }

}  // namespace

void Report(const QString& text) {
  TAboutCommForm* form = EnsureAboutCommForm();
  if (text == QLatin1String("s")) {
    form->show();
    form->raise();
    form->activateWindow();
    return;
  }
  QPlainTextEdit* memo = form->TestMemo1;
  if (text == QLatin1String("c")) {
    memo->clear();
    SetOneEmptyLine(memo, false);
    form->Panel1->hide();
    form->resize(form->width(), 400);
    form->resize(600, 400);
    return;
  }
  if (text.startsWith(QLatin1String("f="))) {
    const QString name = text.mid(2, 255);
    QStringList lines;
    if (!ReadTextFileLines(name, lines)) return;
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    SetOneEmptyLine(memo, lines.size() == 1 && lines.first().isEmpty());
    return;
  }
  // An empty memo takes the text into its one block, so a remembered empty line is put first.
  const QString line = ForMemo(text);
  memo->appendPlainText(HoldsOneEmptyLine(memo) ? QLatin1Char('\n') + line : line);
  SetOneEmptyLine(memo, memo->document()->isEmpty());
}

QStringList ReportLines() {
  const QPlainTextEdit* memo = EnsureAboutCommForm()->TestMemo1;
  if (memo->document()->isEmpty()) return HoldsOneEmptyLine(memo) ? QStringList{QString()} : QStringList{};
  return memo->toPlainText().split(QLatin1Char('\n'));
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
