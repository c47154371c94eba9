#pragma once
// A Dialogs implementation for tests: records every box, dialog and modal window shown and
// answers from a script: a run's questions and boxes by their names (an answer by name holds for
// every showing), everything else in order. A box or dialog nobody scripted fails the test (it
// takes its default, Enter, button or is cancelled), and so does an answer nobody asked for: a
// test states everything the user sees. A run's question or box whose name has no row in the
// question table fails it too.
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/Dialogs.h"

struct ShownDialog {
  QString kind;     // "MessageBox", "MessageDlg", "InputQuery", "OpenFile", "SaveFile", "BrowseFolder", "Color", "ShowModal"
  QString caption;  // window caption (for MessageDlg the kind's caption; for ShowModal the window title)
  QString text;     // message text or prompt
  QStringList buttons;  // button captions as shown, in order (BrowseFolder: "Make New Folder" when offered)
  QString objectName = {};  // ShowModal: the window's object name
  FileDialogRequest file = {};  // OpenFile, SaveFile: the request as made
  QList<QColor> customColors = {};  // Color: the custom colours offered
  QString name = {};  // a run's question or box: its name
};

// One scripted answer. For message boxes and dialogs: a modal result, or a key (Esc, close box).
struct Answer {
  enum class Kind { Result, Escape, CloseBox, Enter, Text, Cancel, Color, Window } kind = Kind::Result;
  int result = 0;
  QString text;
  QColor color;
  std::function<int(QWidget*)> window;  // ShowModal: acts on the window, returns its modal result

  static Answer Result(int r) { return {Kind::Result, r, {}, {}, {}}; }
  static Answer Escape() { return {Kind::Escape, 0, {}, {}, {}}; }
  static Answer CloseBox() { return {Kind::CloseBox, 0, {}, {}, {}}; }
  static Answer Enter() { return {Kind::Enter, 0, {}, {}, {}}; }
  static Answer Text(const QString& t) { return {Kind::Text, 0, t, {}, {}}; }
  static Answer Cancel() { return {Kind::Cancel, 0, {}, {}, {}}; }
  static Answer PickColor(const QColor& c) { return {Kind::Color, 0, {}, c, {}}; }
  static Answer Window(std::function<int(QWidget*)> f) { return {Kind::Window, 0, {}, {}, std::move(f)}; }
};

class ScriptedDialogs : public Dialogs {
 public:
  std::vector<ShownDialog> shown;
  std::deque<Answer> script;
  // A run's questions and boxes, by name, and whether each was asked.
  std::map<QString, std::pair<Answer, bool>> named;
  // Called while each box or dialog is up, after it was recorded.
  std::function<void(const ShownDialog&)> onShow;
  // Off only where a test shows boxes it does not care about (a loop over many cases).
  bool strict = true;

  // A modal window's title and object name, for the record.
  static std::function<std::pair<QString, QString>(QWidget*)> describeWindow;

  void answer(Answer a) { script.push_back(std::move(a)); }
  void answer(int modalResult) { script.push_back(Answer::Result(modalResult)); }
  // The answer to every question or box of that name from now on; a box is closed with its OK.
  void answer(const QString& name, Answer a) { named[name] = {std::move(a), false}; }
  void answer(const QString& name, int modalResult) { answer(name, Answer::Result(modalResult)); }
  void expect(const QString& box) { answer(box, Answer::Result(mrOk)); }
  const ShownDialog& last() const { return shown.back(); }
  // Fails the test for every answer left over; clears the script.
  void checkUsedUp();

  int MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) override;
  int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
  QString OpenFileName(const FileDialogRequest& request) override;
  QString SaveFileName(const FileDialogRequest& request) override;
  QString BrowseFolder(const QString& caption, const QString& startDir, bool newFolderButton) override;
  QColor PickColor(const QColor& initial, const QList<QColor>& customColors) override;
  int ShowModal(QWidget* window) override;
  int Ask(const RunQuestion& question) override;
  void Tell(const RunMessage& message) override;

 private:
  void record(ShownDialog d);
  bool next(Answer& a);
  QString textAnswer(ShownDialog d);
  QString currentName_;  // the run's question or box being shown
};
