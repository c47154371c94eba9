#pragma once
// The installer's state: one object, owned by the program (tests own their own) and handed by
// reference to the windows and runs that read or change it. The start-up routine fills it from the
// design's settings; nothing else keeps a copy. Fields keep the names the program has always used.
#include <QString>

#include "core/Publisher.h"

struct InstallerState {
  // Path of the running executable; set by main (tests point it into their sandbox).
  QString ExecutablePath;
  // The first command-line parameter, empty when there is none. Only this one is ever looked at.
  QString FirstParameter;
  // True when a first parameter was given at all (even an empty one).
  bool HasFirstParameter = false;

  // Folder of the running executable, without a trailing separator.
  QString SourceDir;
  // Folder prefix (empty, or ending in a separator) into which the setup data save writes.
  QString SaveDir;
  // The ApplicName value of the loaded design; "?" when there is no valid setup data.
  QString AppName = QStringLiteral("?");
  // -1 current user (local application data), 0 current user, 1 all users, 2 not yet decided.
  int AllUsersMode = 0;

  QString WinDir;        // shared files ("=" lines)
  QString WinSysDir;     // shared libraries ("~" lines)
  QString DocumentsDir;  // documents folder for the current AllUsersMode

  int SpaceNeedKB = 0;      // positive: install; zero or negative: an installed copy (uninstall)
  int DiskReserveKB = 100;  // added to SpaceNeedKB in the free space check
  int FullScreenMode = 0;   // 0 normal, 1 full-screen background, 2 test mode
  int FileDelay = 50;       // pause after each copied file, ms
  int FileDelayHalf = 30;   // pause after each removed file, ms
  int AskOverwriteMode = 0;

  // Settings that keep the value of their key.
  bool AskLicense = false;
  bool UninstallOldVer = false;
  bool AskDirOverwrite = false;
  bool CheckDiskFree = false;
  int UseRegRunOnce = 0;
  bool UninstallReport = false;
  bool AskDeleteShared = false;

  bool InstallRunning = false;    // an installation run has begun and not yet ended without errors
  bool UninstallRunning = false;  // an uninstall run is in progress
  bool StopRequest = false;       // the user asked to stop a running installation or uninstall
  bool FirstActivation = true;    // the start-up routine has not yet run
  // Who signed the distribution in SourceDir (found by the start-up).
  DistributionPublisher Publisher;

  bool testMode() const { return FullScreenMode == 2; }
};
