#pragma once
// An installation front end without any window: the fields are plain values, the setup data is
// read from and saved to setdata.ezz directly, questions go through Dialogs. Tests, benchmarks
// and runs without a display use it.
#include <QString>
#include <QStringList>

#include "engine/InstallView.h"

struct InstallerState;

class PlainInstallView : public InstallView {
 public:
  explicit PlainInstallView(InstallerState& state) : state(state) {}

  InstallerState& state;
  QString target, group;
  QStringList listedGroups;
  bool skipGroup = false, runProgram = false;
  bool overwriteChecked = false, overwriteEnabled = true;
  QString exitCaption, status, applicationTitle;
  bool welcomeChoicesHidden = false, welcomePanelHidden = false;
  int progressValue = 0;
  bool licenceAccepted = false;
  int licenceShown = 0, minimised = 0, closed = 0;
  QStringList setupLines, outputList;
  ProductFacts product;

  int Ask(const RunQuestion& question) override { return AskThroughDialogs(question); }
  void SetProgress(int percent) override { progressValue = percent; }
  void SetStatus(const QString& text) override { status = text; }
  void SetBusy(bool) override {}
  bool StopRequested() const override;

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
  void HideWelcomeChoices() override { welcomeChoicesHidden = true; }
  void HideWelcomePanel() override { welcomePanelHidden = true; }
  void SetApplicationTitle(const QString& title) override { applicationTitle = title; }
  void Minimise() override { ++minimised; }
  void Repaint() override {}
  bool AcceptLicence() override {
    ++licenceShown;
    return licenceAccepted;
  }
  // Reads SourceDir's setdata.ezz as the designer window's load does: AppName from it, or "?"
  // after the error box "ERROR in Setup Configuration !".
  void ReloadDesign() override;
  QStringList OutputList() const override { return outputList; }
  void SetOutputLine(int index, const QString& line) override { outputList[index] = line; }
  QStringList SetupLines() const override { return setupLines; }
  // Writes SaveDir + setdata.ezz; a failure shows "Unable to write file: " with the reason.
  void SaveDesign() override;
  ProductFacts Product() const override { return product; }
  void Close() override { ++closed; }
};
