/*
 * Carries the default behaviour behind the dialog interface and the tables that turn button sets
 * into results and captions. A run's question or message is routed to the system box or the
 * standard dialog, both virtual, so whichever implementation is installed receives it. With none
 * installed, a fallback writes the text to standard error and answers by the refusal rules. The
 * button helpers depend on nothing but their arguments, which keeps every implementation on the
 * same order and results.
 */
#include "core/Dialogs.h"

#include <cstdio>

int Dialogs::Ask(const RunQuestion& question) {
  // The relabelled captions reach only the standard dialog; the system box has fixed button texts.
  if (question.systemBox) return MessageBox(question.text, question.caption, question.icon, question.boxButtons);
  return MessageDlg(question.text, question.kind, question.buttons, question.captions);
}

void Dialogs::Tell(const RunMessage& message) {
  BoxIcon icon = BoxIcon::Information;
  QString caption = QStringLiteral("SETUP Info");
  if (message.kind == TellKind::Warning) {
    icon = BoxIcon::Warning;
    caption = QStringLiteral("SETUP Warning");
  } else if (message.kind == TellKind::Error) {
    icon = BoxIcon::Error;
    caption = QStringLiteral("SETUP Error");
  }
  // A message's own caption replaces only the title and the text's padding; the icon still follows
  // the kind.
  if (!message.caption.isEmpty()) {
    MessageBox(message.text, message.caption, icon, BoxButtons::Ok);
    return;
  }
  // Only a warning gets the substitute text; an empty information or error message shows just the
  // two blanks.
  const bool untold = message.kind == TellKind::Warning && message.text.isEmpty();
  MessageBox((untold ? QStringLiteral("Error !") : message.text) + QStringLiteral("  "), caption, icon, BoxButtons::Ok);
}

int UnansweredDialogs::MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) {
  Write(caption, text, icon);
  // The refusing results are looked for in a fixed order, whatever the button order: YesNo gives
  // mrNo, AbortRetryIgnore gives mrAbort, and Ok, which has none of them, falls to its first
  // result, mrOk.
  const QList<int> results = BoxButtonResults(buttons);
  if (results.contains(mrCancel)) return mrCancel;
  if (results.contains(mrNo)) return mrNo;
  if (results.contains(mrAbort)) return mrAbort;
  return results.value(0, mrOk);
}

int UnansweredDialogs::MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList&) {
  BoxIcon icon = BoxIcon::None;
  switch (kind) {
    case MsgKind::Warning: icon = BoxIcon::Warning; break;
    case MsgKind::Error: icon = BoxIcon::Error; break;
    case MsgKind::Information: icon = BoxIcon::Information; break;
    case MsgKind::Confirmation: icon = BoxIcon::Question; break;
    case MsgKind::Custom: break;
  }
  Write(MsgKindCaption(kind), text, icon);
  const int escape = MessageDlgEscapeResult(buttons);
  // mrNone would leave the caller without an answer, so it becomes mrCancel: Yes with No gives
  // mrNo, but Yes alone gives mrCancel although no such button was offered.
  return escape != mrNone ? escape : mrCancel;
}

namespace {

// Used until a front end installs its own: the texts go to standard error.
class StandardErrorDialogs : public UnansweredDialogs {
 protected:
  void Write(const QString&, const QString& text, BoxIcon) override {
    // The text is passed as an argument and not as the format, so percent signs in it print
    // literally.
    std::fprintf(stderr, "[dialog] %s\n", qUtf8Printable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
  }
};

Dialogs* g_dialogs = nullptr;

}  // namespace

Dialogs& dialogs() {
  if (g_dialogs) return *g_dialogs;
  // Built on first use, so it is ready even for a call made during static initialisation.
  static StandardErrorDialogs unanswered;
  return unanswered;
}

// Only the pointer is kept: the object must outlive its use, or be replaced or removed with
// nullptr before it is destroyed.
void SetDialogs(Dialogs* d) { g_dialogs = d; }

int ModalResultOf(MsgButton button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
  }
  return mrNone;
}

QString StandardButtonCaption(MsgButton button) {
  switch (button) {
    case mbYes: return QStringLiteral("&Yes");
    case mbNo: return QStringLiteral("&No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("&Abort");
    case mbRetry: return QStringLiteral("&Retry");
    case mbIgnore: return QStringLiteral("&Ignore");
    case mbAll: return QStringLiteral("&All");
    case mbNoToAll: return QStringLiteral("N&o to All");
    case mbYesToAll: return QStringLiteral("Yes to &All");
    case mbHelp: return QStringLiteral("&Help");
  }
  return {};
}

QString MsgKindCaption(MsgKind kind) {
  switch (kind) {
    case MsgKind::Warning: return QStringLiteral("Warning");
    case MsgKind::Error: return QStringLiteral("Error");
    case MsgKind::Information: return QStringLiteral("Information");
    case MsgKind::Confirmation: return QStringLiteral("Confirm");
    case MsgKind::Custom: break;
  }
  // Custom has no title of its own and leaves the switch to end up here.
  return QStringLiteral("Korvex");
}

QStringList ButtonCaptions(MsgButtons buttons, const QStringList& replacements) {
  QStringList captions;
  for (MsgButton b : kMsgButtonOrder) {
    if (!(buttons & b)) continue;
    // Replacements are matched to the buttons actually shown, not to their bit positions. Yes, No
    // and Cancel with {"Keep", "Replace"} give "Keep", "Replace", "Cancel".
    const qsizetype k = captions.size();
    captions << (k < replacements.size() ? replacements[k] : StandardButtonCaption(b));
  }
  return captions;
}

int MessageDlgDefaultResult(MsgButtons buttons) {
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbRetry) return mrRetry;
  return mrNone;
}

// The order of the tests is the priority. Yes with No gives mrNo here and mrYes as the default;
// Abort, Retry and Ignore give mrNone here but mrRetry as the default.
int MessageDlgEscapeResult(MsgButtons buttons) {
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  if (buttons & mbOK) return mrOk;
  return mrNone;
}

QList<int> BoxButtonResults(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok: return {mrOk};
    case BoxButtons::OkCancel: return {mrOk, mrCancel};
    case BoxButtons::YesNo:
    // The default button changes neither the results nor their order, so both variants share one
    // list.
    case BoxButtons::YesNoDefaultNo: return {mrYes, mrNo};
    case BoxButtons::YesNoCancel: return {mrYes, mrNo, mrCancel};
    case BoxButtons::RetryCancel: return {mrRetry, mrCancel};
    case BoxButtons::AbortRetryIgnore: return {mrAbort, mrRetry, mrIgnore};
  }
  return {mrOk};
}

QStringList BoxButtonCaptions(BoxButtons buttons) {
  QStringList captions;
  // Derived from the result list, so a caption and its result share the same index; a new result
  // needs a case below or the two lists drift apart.
  for (int r : BoxButtonResults(buttons)) {
    switch (r) {
      case mrOk: captions << QStringLiteral("OK"); break;
      case mrCancel: captions << QStringLiteral("Cancel"); break;
      case mrYes: captions << QStringLiteral("&Yes"); break;
      case mrNo: captions << QStringLiteral("&No"); break;
      case mrRetry: captions << QStringLiteral("&Retry"); break;
      case mrAbort: captions << QStringLiteral("&Abort"); break;
      case mrIgnore: captions << QStringLiteral("&Ignore"); break;
      default: break;
    }
  }
  return captions;
}

QStringList QtFilterList(const QString& barFilter) {
  const QStringList parts = barFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Steps over whole pairs; a last description without a pattern is dropped. "Text|*.txt;*.log"
  // gives "Text (*.txt *.log)", since Qt separates patterns with blanks.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    filters.append(description.contains(QLatin1Char('(')) ? description : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}
