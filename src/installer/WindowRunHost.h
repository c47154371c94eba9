#pragma once
// The installer window as the front end of a run: questions go through Dialogs, progress to
// ProgressBar1, the status line to MsgLabel1, the stop request comes from the exit button, and the
// choices a run changed go back into the window's fields and check boxes.
#include "engine/InstallView.h"
#include "widgets/WidgetHelpers.h"

class TSetupMainForm;

class WindowRunHost : public InstallView {
 public:
  explicit WindowRunHost(TSetupMainForm& window) : window_(window) {}

  void SetProgress(int percent) override;
  void SetStatus(const QString& text) override;
  void SetBusy(bool busy) override;
  bool StopRequested() const override;

  void ShowChoices(const InstallChoices& choices) override;
  void SetExitCaption(const QString& caption) override;
  void HideWelcomeChoices() override;
  void HideWelcomePanel() override;
  void SetApplicationTitle(const QString& title) override;
  void Minimise() override;
  void Repaint() override;
  bool AcceptLicence() override;
  void Close() override;

 protected:
  int Answer(const RunQuestion& question) override;
  void Show(const RunMessage& message) override;

 private:
  TSetupMainForm& window_;
  BusySwitch busy_;
};
