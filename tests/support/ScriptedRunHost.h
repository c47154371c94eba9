#pragma once
// Run hosts for tests: questions are answered by name from `answers` (unscripted ones go to the
// scripted dialogs, as in the window), and every question, box, status text and progress value is
// recorded. A question or box whose name has no row in the question table fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "engine/PlainInstallView.h"
#include "engine/QuestionTable.h"

template <typename Host>
class Scripted : public Host {
 public:
  using Host::Host;
  std::map<QString, int> answers;    // by question name
  std::vector<RunQuestion> asked;    // every question, in order
  std::vector<RunMessage> told;      // every box, in order
  std::vector<QString> statusTexts;  // every status line, in order
  std::vector<int> progress;         // every progress value, in order
  bool stop = false;                 // what StopRequested answers

  int Answer(const RunQuestion& question) override {
    asked.push_back(question);
    const QuestionRow* row = FindQuestion(question.name);
    if (!row || row->form != QuestionForm::Question)
      ADD_FAILURE() << "a question without its row in the question table: " << qPrintable(question.name);
    const auto it = answers.find(question.name);
    return it != answers.end() ? it->second : dialogs().Ask(question);
  }
  void Show(const RunMessage& message) override {
    told.push_back(message);
    const QuestionRow* row = FindQuestion(message.name);
    if (!row || row->form != QuestionForm::Box)
      ADD_FAILURE() << "a box without its row in the question table: " << qPrintable(message.name);
    dialogs().Tell(message);
  }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void SetStatus(const QString& text) override { statusTexts.push_back(text); }
  void SetBusy(bool) override {}
  bool StopRequested() const override { return stop; }

  // The names of the questions asked, in order.
  QStringList askedNames() const {
    QStringList names;
    for (const RunQuestion& q : asked) names << q.name;
    return names;
  }
};

using ScriptedRunHost = Scripted<RunHost>;

// A host that answers and shows through the scripted dialogs and records nothing, as a window's
// one-off work does.
class DialogsRunHost : public RunHost {
 protected:
  int Answer(const RunQuestion& question) override { return dialogs().Ask(question); }
  void Show(const RunMessage& message) override { dialogs().Tell(message); }
};

// A front end held in plain fields, answering by name; `onStatus` runs after each status line
// (tests use it to press the exit button at a given moment).
class ScriptedInstallView : public Scripted<PlainInstallView> {
 public:
  explicit ScriptedInstallView(InstallerState& state) : Scripted<PlainInstallView>(state) { licenceAccepted = true; }
  std::function<void()> onStatus;

  bool StopRequested() const override { return stop || state.StopRequest; }
  void SetStatus(const QString& text) override {
    Scripted<PlainInstallView>::SetStatus(text);
    if (onStatus) onStatus();
  }
};
