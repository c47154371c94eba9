#pragma once
// The installer window as the host of a run: questions go through Dialogs, progress to
// ProgressBar1, the status line to MsgLabel1, the stop request comes from the exit button.
#include "engine/RunHost.h"

class TSetupMainForm;

class WindowRunHost : public RunHost {
 public:
  explicit WindowRunHost(TSetupMainForm& window) : window_(window) {}

  int Ask(const RunQuestion& question) override;
  void SetProgress(int percent) override;
  void SetStatus(const QString& text) override;
  void SetBusy(bool busy) override;
  bool StopRequested() const override;

 private:
  TSetupMainForm& window_;
  bool busy_ = false;
};
