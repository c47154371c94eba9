#pragma once
// The installer window as the front end of a run: questions go through Dialogs, progress to
// ProgressBar1, the status line to MsgLabel1, the stop request comes from the exit button; the
// fields, check boxes and the in-memory setup data are the window's and the designer window's.
#include "engine/InstallView.h"
#include "widgets/WidgetHelpers.h"

class TSetupMainForm;

class WindowRunHost : public InstallView {
 public:
  explicit WindowRunHost(TSetupMainForm& window) : window_(window) {}

  int Ask(const RunQuestion& question) override;
  void SetProgress(int percent) override;
  void SetStatus(const QString& text) override;
  void SetBusy(bool busy) override;
  bool StopRequested() const override;

  QString TargetText() const override;
  void SetTargetText(const QString& text) override;
  QString GroupText() const override;
  void SetGroupText(const QString& text) override;
  QStringList ListedGroups() const override;
  bool SkipGroupChecked() const override;
  bool RunProgramChecked() const override;
  bool OverwriteChecked() const override;
  void SetOverwriteChecked(bool checked) override;
  bool OverwriteEnabled() const override;
  void SetOverwriteEnabled(bool enabled) override;
  void SetExitCaption(const QString& caption) override;
  void HideWelcomeChoices() override;
  void HideWelcomePanel() override;
  void SetApplicationTitle(const QString& title) override;
  void Minimise() override;
  void Repaint() override;
  bool AcceptLicence() override;
  void ReloadDesign() override;
  QStringList OutputList() const override;
  void SetOutputLine(int index, const QString& line) override;
  QStringList SetupLines() const override;
  void SaveDesign() override;
  ProductFacts Product() const override;
  void Close() override;

 private:
  TSetupMainForm& window_;
  BusySwitch busy_;
};
