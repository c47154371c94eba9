// The installer window's start button: the installation run over the window.
#include "engine/InstallRun.h"
#include "installer/SetupMainForm.h"
#include "installer/WindowRunHost.h"

void TSetupMainForm::StartInstButton1Click() {
  WindowRunHost view(*this);
  RunInstallation(state, design, view);
}
