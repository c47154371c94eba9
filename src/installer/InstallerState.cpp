/*
 * Holds the values that the installer's start-up, its runs and its choosers share, and puts them
 * back for a fresh start. ExecutablePath, FirstParameter and HasFirstParameter describe how the
 * program was called, so the reset leaves them as they are.
 */
#include "installer/InstallerState.h"

QString ExecutablePath;
QString FirstParameter;
bool HasFirstParameter = false;
QString WinDir;
QString WinSysDir;
QString DocumentsDir;
int SpaceNeedKB = 0;
int DiskReserveKB = 100;
int FullScreenMode = 0;
int FileDelay = 50;
int FileDelayHalf = 30;
int AskOverwriteMode = 0;
bool AskLicense = false;
bool UninstallOldVer = false;
bool AskDirOverwrite = false;
bool CheckDiskFree = false;
int UseRegRunOnce = 0;
bool UninstallReport = false;
bool AskDeleteShared = false;
bool InstallRunning = false;
bool UninstallRunning = false;
bool StopRequest = false;
bool FirstActivation = true;

// Start values stand twice, in the definitions above and here; change both together, as with
// DiskReserveKB at 100.
void ResetInstallerState() {
  WinDir.clear();
  WinSysDir.clear();
  DocumentsDir.clear();
  SpaceNeedKB = 0;
  DiskReserveKB = 100;
  FullScreenMode = 0;
  FileDelay = 50;
  FileDelayHalf = 30;
  AskOverwriteMode = 0;
  AskLicense = UninstallOldVer = AskDirOverwrite = CheckDiskFree = false;
  UseRegRunOnce = 0;
  UninstallReport = AskDeleteShared = false;
  InstallRunning = UninstallRunning = StopRequest = false;
  FirstActivation = true;
}
