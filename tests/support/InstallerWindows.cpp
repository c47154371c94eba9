#include "support/InstallerWindows.h"

#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/InstallerState.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"

void InstallerWindowsTest::SetUp() {
  SandboxTest::SetUp();
  ResetInstallerState();
  FirstParameter.clear();
  HasFirstParameter = false;
  SetupMainForm = new TSetupMainForm;
  ReadmeForm = new TReadmeForm;
  DesignForm = new TDesignForm;
  BackgroundForm = new TBackgroundForm;
}

void InstallerWindowsTest::TearDown() {
  delete BackgroundForm;
  delete DesignForm;
  delete ReadmeForm;
  delete SetupMainForm;
  BackgroundForm = nullptr;
  DesignForm = nullptr;
  ReadmeForm = nullptr;
  SetupMainForm = nullptr;
  SandboxTest::TearDown();
}

void InstallerWindowsTest::newMainWindow() {
  delete SetupMainForm;
  SetupMainForm = new TSetupMainForm;
  FirstActivation = true;
}
