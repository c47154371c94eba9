#include "support/InstallerWindows.h"

#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "widgets/AboutCommForm.h"

void InstallerWindowsTest::SetUp() {
  SandboxTest::SetUp();
  SetupMainForm = new TSetupMainForm(state);
  ReadmeForm = new TReadmeForm(state);
  DesignForm = new TDesignForm(state);
  AboutCommForm = new TAboutCommForm;
  BackgroundForm = new TBackgroundForm;
}

void InstallerWindowsTest::TearDown() {
  delete BackgroundForm;
  delete AboutCommForm;
  delete DesignForm;
  delete ReadmeForm;
  delete SetupMainForm;
  BackgroundForm = nullptr;
  AboutCommForm = nullptr;
  DesignForm = nullptr;
  ReadmeForm = nullptr;
  SetupMainForm = nullptr;
  SandboxTest::TearDown();
}

void InstallerWindowsTest::newMainWindow() {
  delete SetupMainForm;
  SetupMainForm = new TSetupMainForm(state);
  state.FirstActivation = true;
}
