#include "support/InstallerWindows.h"

#include "app/Program.h"
#include "installer/SetupMainForm.h"

void InstallerWindowsTest::SetUp() {
  SandboxTest::SetUp();
  CreateWindows(state);
}

void InstallerWindowsTest::TearDown() {
  DestroyProgramWindows();
  SandboxTest::TearDown();
}

void InstallerWindowsTest::newMainWindow() {
  delete SetupMainForm;
  SetupMainForm = new TSetupMainForm(state);
  state.FirstActivation = true;
}
