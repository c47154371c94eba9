#pragma once
// Fixture for tests of the installer's windows: the sandbox, the installer state as at program
// start, the design, and the five windows as the program makes them. Programs the windows would start are
// recorded in `launches` instead.
#include <vector>

#include "core/Design.h"
#include "platform/Process.h"
#include "support/Sandbox.h"

class InstallerWindowsTest : public SandboxTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces the installer window by a new one, as at a new program start.
  void newMainWindow();
  // Copies the bundled example into dist/ of the sandbox (permission bits kept), as a
  // distribution folder without its Setup.exe.
  void layOutExample();

  std::vector<LaunchRequest> launches;
  // The program's one design, which the windows show and the runs change.
  Design design;
};
