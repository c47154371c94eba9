#pragma once
// A run host for tests: answers questions by name from a script (unscripted questions go to the
// scripted dialogs, as in the window), and records every question, status text and progress value.
#include <map>
#include <vector>

#include "engine/RunHost.h"

class ScriptedRunHost : public RunHost {
 public:
  std::map<QString, int> answers;        // by question name
  std::vector<RunQuestion> asked;        // every question, in order
  std::vector<QString> statusTexts;      // every status line, in order
  std::vector<int> progress;             // every progress value, in order
  bool stop = false;                     // what StopRequested answers

  int Ask(const RunQuestion& question) override {
    asked.push_back(question);
    const auto it = answers.find(question.name);
    return it != answers.end() ? it->second : AskThroughDialogs(question);
  }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void SetStatus(const QString& text) override { statusTexts.push_back(text); }
  void SetBusy(bool) override {}
  bool StopRequested() const override { return stop; }
};
