#pragma once
// An installation front end without any window: what it shows is kept in plain fields; questions
// and boxes go to the dialogs the front end gives, or with none, every question takes its safe
// default from the question table and a box is only logged and counted; the choices are the
// caller's InstallChoices value. Tests, benchmarks and runs without a display use it.
#include <QString>

#include "engine/InstallView.h"

class Dialogs;
struct InstallerState;

class PlainInstallView : public InstallView {
 public:
  explicit PlainInstallView(InstallerState& state) : state(state) {}

  InstallerState& state;
  QString exitCaption, status, applicationTitle;
  bool welcomeChoicesHidden = false, welcomePanelHidden = false;
  int progressValue = 0;
  bool licenceAccepted = false;
  int licenceShown = 0, minimised = 0, closed = 0;
  Dialogs* dialogs = nullptr;  // not owned

  // Keeps the last value as given, without limiting it to a range.
  void SetProgress(int percent) override { progressValue = percent; }
  void SetStatus(const QString& text) override { status = text; }
  void SetBusy(bool) override {}
  bool StopRequested() const override;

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
