#pragma once
// An installation front end without any window: the fields are plain values; questions and boxes
// go to the dialogs the front end gives, or with none, every question takes its safe default from
// the question table and a box is only logged and counted. Tests, benchmarks and runs without a
// display use it.
#include <QString>
#include <QStringList>

#include "engine/InstallView.h"

class Dialogs;
struct InstallerState;

class PlainInstallView : public InstallView {
 public:
  explicit PlainInstallView(InstallerState& state) : state(state) {}

  InstallerState& state;
  QString target, group;
  QStringList listedGroups;
  bool skipGroup = false;
  bool runApplication = false, showLeftovers = false;
  bool askOverwrite = false, askOverwriteEnabled = true, askDeleteShared = false;
  QString exitCaption, status, applicationTitle;
  bool welcomeChoicesHidden = false, welcomePanelHidden = false;
  int progressValue = 0;
  bool licenceAccepted = false;
  int licenceShown = 0, minimised = 0, closed = 0;
  Dialogs* dialogs = nullptr;  // not owned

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
  bool RunApplicationChecked() const override { return runApplication; }
  bool ShowLeftoversChecked() const override { return showLeftovers; }
  bool AskOverwriteChecked() const override { return askOverwrite; }
  void SetAskOverwriteChecked(bool checked) override { askOverwrite = checked; }
  bool AskOverwriteEnabled() const override { return askOverwriteEnabled; }
  void SetAskOverwriteEnabled(bool enabled) override { askOverwriteEnabled = enabled; }
  bool AskDeleteSharedChecked() const override { return askDeleteShared; }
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
  void Close() override { ++closed; }

 protected:
  int Answer(const RunQuestion& question) override;
  void Show(const RunMessage& message) override;
};
