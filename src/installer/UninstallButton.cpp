// The installer window's uninstall button and the source cleanup: the runs over the window.
#include "engine/SourceCleanup.h"
#include "engine/UninstallRun.h"
#include "installer/SetupMainForm.h"
#include "installer/WindowRunHost.h"

void TSetupMainForm::UninstallButton1Click(Sender sender) {
  WindowRunHost view(*this);
  // Started by the exit button ("/u"): the user asked already.
  RunUninstall(state, design, choices(), view, sender != Sender::ExitButton);
}

void TSetupMainForm::DelSrcFilesButton1Click() {
  WindowRunHost view(*this);
  // The files the distribution holds, as the start found them.
  CleanUpSource(state, started_.outputList, view);
}
