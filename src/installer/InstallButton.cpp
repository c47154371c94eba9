// The installer window's start button: the installation run over the window and its choices.
#include "engine/InstallRun.h"
#include "installer/SetupMainForm.h"
#include "installer/WindowRunHost.h"

void TSetupMainForm::StartInstButton1Click() {
  // Each run starts from the design as the folder's start loaded it: a run before corrected the
  // names of the lines it expanded, and the distribution still holds them under their own.
  if (started_.load == DesignLoad::Loaded && design.OutputList() != started_.outputList)
    design.SetOutputList(started_.outputList);
  WindowRunHost view(*this);
  // The run shows each choice it changes as it changes it (the close handler reads the target).
  InstallChoices taken = choices();
  RunInstallation(state, design, taken, view);
  showChoices(taken);
}
