#pragma once
// Unit-wide state of the installer, shared by the start-up, the runs and the choosers. SourceDir,
// SaveDir, AppName, AllUsersMode and ErrorsFound live in common/AppState.h.
#include <QString>

// Path of the running executable; set by main (tests point it into their sandbox).
extern QString ExecutablePath;
// The first command-line parameter, empty when there is none. Only this one is ever looked at.
extern QString FirstParameter;
// True when a first parameter was given at all (even an empty one).
extern bool HasFirstParameter;

extern QString WinDir;        // shared files ("=" lines)
extern QString WinSysDir;     // shared libraries ("~" lines)
extern QString DocumentsDir;  // documents folder for the current AllUsersMode

extern int SpaceNeedKB;    // positive: install; zero or negative: an installed copy (uninstall)
extern int DiskReserveKB;  // added to SpaceNeedKB in the free space check
extern int FullScreenMode; // 0 normal, 1 full-screen background, 2 test mode
extern int FileDelay;      // pause after each copied file, ms
extern int FileDelayHalf;  // pause after each removed file, ms
extern int AskOverwriteMode;

// Settings that keep the value of their key.
extern bool AskLicense;
extern bool UninstallOldVer;
extern bool AskDirOverwrite;
extern bool CheckDiskFree;
extern int UseRegRunOnce;
extern bool UninstallReport;
extern bool AskDeleteShared;

extern bool InstallRunning;    // an installation run has begun and not yet ended without errors
extern bool UninstallRunning;  // an uninstall run is in progress
extern bool StopRequest;       // the user asked to stop a running installation or uninstall
extern bool FirstActivation;   // the start-up routine has not yet run

// Back to the values at program start (tests start every case from there).
void ResetInstallerState();
