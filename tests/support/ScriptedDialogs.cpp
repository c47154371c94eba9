/*
 * Stands in for the user: each dialog method records what would be shown, fetches an answer
 * through next() and turns it into the value a real dialog would return. Ask and Tell set
 * currentName_ around the base class's work, which lets boxes shown meanwhile be answered by name;
 * with no name set, answers come from the front of `script`. Record must precede next(), whose
 * failure message describes the latest entry of `shown`.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include "engine/QuestionTable.h"

// Window suites set this so that a modal window is recorded by its title and object name; the
// suites below the windows have no windows to show.
std::function<std::pair<QString, QString>(QWidget*)> ScriptedDialogs::describeWindow;

void ScriptedDialogs::record(ShownDialog d) {
  d.name = currentName_;
  shown.push_back(std::move(d));
  if (onShow) onShow(shown.back());
}

bool ScriptedDialogs::next(Answer& a) {
  if (!currentName_.isEmpty()) {
    const auto it = named.find(currentName_);
    if (it != named.end()) {
      // Copied and left in the map, so the same answer serves every later showing; the flag tells
      // checkUsedUp that it was asked for. A name without an entry falls through to the ordered
      // script.
      a = it->second.first;
      it->second.second = true;
      return true;
    }
  }
  if (script.empty()) {
    const ShownDialog& d = shown.back();
    if (strict)
      ADD_FAILURE() << "nobody scripted this " << qPrintable(d.kind) << " (" << qPrintable(d.name) << "): "
                    << qPrintable(d.caption) << " | " << qPrintable(d.text);
    return false;
  }
  a = std::move(script.front());
  script.pop_front();
  return true;
}

void ScriptedDialogs::checkUsedUp() {
  if (strict)
    for (const Answer& a : script)
      ADD_FAILURE() << "a scripted answer nobody asked for: " << a.result << " " << qPrintable(a.text);
  for (const auto& [name, answer] : named)
    if (strict && !answer.second) ADD_FAILURE() << "a scripted answer to " << qPrintable(name) << " nobody asked for";
  // Cleared even when not strict, so leftovers cannot answer a later dialog.
  script.clear();
  named.clear();
}

int ScriptedDialogs::Ask(const RunQuestion& question) {
  if (!FindQuestion(question.name)) ADD_FAILURE() << "a question without a row in the question table: " << qPrintable(question.name);
  // Holds only for the duration of the base call; once cleared, the next box shown directly takes
  // its answer from `script` again.
  currentName_ = question.name;
  const int result = Dialogs::Ask(question);
  currentName_.clear();
  return result;
}

void ScriptedDialogs::Tell(const RunMessage& message) {
  // Every box has its name and row, a window's own as a run's.
  if (!FindQuestion(message.name))
    ADD_FAILURE() << "a box without a row in the question table: " << qPrintable(message.name);
  currentName_ = message.name;
  Dialogs::Tell(message);
  currentName_.clear();
}

int ScriptedDialogs::MessageBox(const QString& text, const QString& caption, BoxIcon, BoxButtons buttons) {
  record({QStringLiteral("MessageBox"), caption, text, BoxButtonCaptions(buttons), {}});
  const QList<int> results = BoxButtonResults(buttons);
  Answer a;
  // Without an answer the first button's result stands in, as it does for Enter.
  if (!next(a)) return results.first();
  switch (a.kind) {
    case Answer::Kind::Result: return a.result;
    case Answer::Kind::Escape:
    case Answer::Kind::CloseBox:
      // Escape and the close box give Cancel where it is offered. A box with a single button
      // returns that button's result instead, as there is nothing else to choose; any other set
      // still yields mrCancel.
      return results.contains(int(mrCancel)) ? int(mrCancel) : (results.size() == 1 ? results.first() : int(mrCancel));
    default: return results.first();
  }
}

int ScriptedDialogs::MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  record({QStringLiteral("MessageDlg"), MsgKindCaption(kind), text, ButtonCaptions(buttons, captions), {}});
  // The dialog stays up until an answer closes it: Esc without a Cancel, No or OK button does nothing.
  Answer a;
  // A key that closes nothing is spent and the next answer is tried: with Escape and then
  // Result(mrYes) scripted, a dialog without an escape result ignores the first and returns mrYes.
  while (next(a)) {
    switch (a.kind) {
      case Answer::Kind::Result: return a.result;
      case Answer::Kind::CloseBox: return mrCancel;
      case Answer::Kind::Enter:
        if (MessageDlgDefaultResult(buttons) != mrNone) return MessageDlgDefaultResult(buttons);
        break;
      case Answer::Kind::Escape:
        if (MessageDlgEscapeResult(buttons) != mrNone) return MessageDlgEscapeResult(buttons);
        break;
      default: break;
    }
  }
  // Reached once no answer is left: the default button, else the first offered button in
  // kMsgButtonOrder, else mrCancel for a dialog without buttons.
  const int def = MessageDlgDefaultResult(buttons);
  if (def != mrNone) return def;
  for (MsgButton b : kMsgButtonOrder)
    if (buttons & b) return ModalResultOf(b);
  return mrCancel;
}

QString ScriptedDialogs::textAnswer(ShownDialog d) {
  record(std::move(d));
  Answer a;
  // An answer of another kind is used up all the same and counts as cancelling, which callers see
  // as an empty string.
  if (next(a) && a.kind == Answer::Kind::Text) return a.text;
  return {};
}

bool ScriptedDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  record({QStringLiteral("InputQuery"), caption, prompt, {QStringLiteral("OK"), QStringLiteral("Cancel")}, {}});
  Answer a;
  // `value` is written only on a Text answer; a cancelled query leaves the caller's text
  // untouched.
  if (next(a) && a.kind == Answer::Kind::Text) {
    value = a.text;
    return true;
  }
  return false;
}

QString ScriptedDialogs::OpenFileName(const FileDialogRequest& request) {
  ShownDialog d{QStringLiteral("OpenFile"), request.caption, request.dir, {}, {}};
  d.file = request;
  return textAnswer(std::move(d));
}

QString ScriptedDialogs::SaveFileName(const FileDialogRequest& request) {
  ShownDialog d{QStringLiteral("SaveFile"), request.caption, request.dir, {}, {}};
  d.file = request;
  return textAnswer(std::move(d));
}

QString ScriptedDialogs::BrowseFolder(const QString& caption, const QString& startDir, bool newFolderButton) {
  QStringList buttons;
  if (newFolderButton) buttons << QStringLiteral("Make New Folder");
  buttons << QStringLiteral("OK") << QStringLiteral("Cancel");
  record({QStringLiteral("BrowseFolder"), caption, startDir, buttons, {}});
  Answer a;
  if (next(a) && a.kind == Answer::Kind::Text) return a.text;
  return {};
}

QColor ScriptedDialogs::PickColor(const QColor& initial, const QList<QColor>& customColors) {
  ShownDialog d{QStringLiteral("Color"), {}, initial.name(), {}, {}};
  d.customColors = customColors;
  record(std::move(d));
  Answer a;
  if (next(a) && a.kind == Answer::Kind::Color) return a.color;
  // A default QColor is invalid, which marks the choice as cancelled.
  return {};
}

int ScriptedDialogs::ShowModal(QWidget* window) {
  const auto [title, name] = describeWindow ? describeWindow(window) : std::pair<QString, QString>();
  record({QStringLiteral("ShowModal"), title, {}, {}, name});
  Answer a;
  if (next(a)) {
    // The scripted function gets the real window and can drive its controls; what it returns
    // becomes the modal result. Any answer other than this or a plain result closes the window
    // with mrCancel.
    if (a.kind == Answer::Kind::Window && a.window) return a.window(window);
    if (a.kind == Answer::Kind::Result) return a.result;
  }
  return mrCancel;
}
