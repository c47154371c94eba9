#pragma once
// Run hosts for tests: questions are answered by name from a script (unscripted ones go to the
// scripted dialogs, as in the window), and every question, status text and progress value is
// recorded. ScriptedInstallView adds an installer front end held in plain fields, with the design
// loaded from and saved to setdata.ezz as the designer window does.
#include <functional>
#include <map>
#include <vector>

#include "core/InstallerState.h"
#include "engine/InstallView.h"
#include "engine/RunHost.h"

template <typename Host>
class Scripted : public Host {
 public:
  std::map<QString, int> answers;    // by question name
  std::vector<RunQuestion> asked;    // every question, in order
  std::vector<QString> statusTexts;  // every status line, in order
  std::vector<int> progress;         // every progress value, in order
  bool stop = false;                 // what StopRequested answers

  int Ask(const RunQuestion& question) override {
    asked.push_back(question);
    const auto it = answers.find(question.name);
    return it != answers.end() ? it->second : AskThroughDialogs(question);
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

class ScriptedInstallView : public Scripted<InstallView> {
 public:
  explicit ScriptedInstallView(InstallerState& state) : state(state) {}

  InstallerState& state;
  QString target, group;
  QStringList listedGroups;
  bool skipGroup = false, runProgram = false;
  bool overwriteChecked = false, overwriteEnabled = true;
  QString exitCaption;
  bool licenceAccepted = true;
  int licenceShown = 0, minimised = 0, closed = 0;
  QStringList setupLines, outputList;
  ProductFacts product;
  // Called before each line of the copy pass asks for its status; tests use it to stop a run.
  std::function<void()> onStatus;

  QString TargetText() const override { return target; }
  void SetTargetText(const QString& text) override { target = text; }
  QString GroupText() const override { return group; }
  void SetGroupText(const QString& text) override { group = text; }
  QStringList ListedGroups() const override { return listedGroups; }
  bool SkipGroupChecked() const override { return skipGroup; }
  bool RunProgramChecked() const override { return runProgram; }
  bool OverwriteChecked() const override { return overwriteChecked; }
  void SetOverwriteChecked(bool checked) override { overwriteChecked = checked; }
  bool OverwriteEnabled() const override { return overwriteEnabled; }
  void SetOverwriteEnabled(bool enabled) override { overwriteEnabled = enabled; }
  void SetExitCaption(const QString& caption) override { exitCaption = caption; }
  void Minimise() override { ++minimised; }
  void Repaint() override {}
  bool AcceptLicence() override {
    ++licenceShown;
    return licenceAccepted;
  }
  void ReloadDesign() override;
  QStringList OutputList() const override { return outputList; }
  void SetOutputLine(int index, const QString& line) override { outputList[index] = line; }
  QStringList SetupLines() const override { return setupLines; }
  void SaveDesign() override;
  ProductFacts Product() const override { return product; }
  void Close() override { ++closed; }
  void SetStatus(const QString& text) override {
    Scripted<InstallView>::SetStatus(text);
    if (onStatus) onStatus();
  }
};
