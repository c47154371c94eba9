#pragma once
// Fixture for tests of the installer's windows: the sandbox, the installer state as at program
// start, and the windows the start-up routine works with (the installer, readme, designer and
// background windows; the report window is made on first use).
#include "support/Sandbox.h"

class InstallerWindowsTest : public SandboxTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces the installer window by a new one, as at a new program start.
  void newMainWindow();
};
