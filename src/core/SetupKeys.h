/*
 * Gives the keys of the setup lines one spelling, shared by the built-in defaults and the code
 * that reads and writes designs. FindKeyLine compares a whole key with the text before a line's
 * first "=", so a key must not contain "=", and after a change of spelling here the lines in saved
 * files are no longer found.
 */
#pragma once
// The names of the setup lines ("key=value" in section [main] of setdata.ezz), spelled once.
// Keys compare without regard to letter case wherever they are read.
#include <QString>

namespace setup_key {
inline const QString kApplicName = QStringLiteral("ApplicName");
inline const QString kDefPath = QStringLiteral("Def_Path");
inline const QString kDefGroup = QStringLiteral("Def_Group");
// AutoDesignSetupLines builds this value from the name and the Ver line: "Tool" with Ver "1.00"
// gives "Tool, ver. 1.00".
inline const QString kHeadText = QStringLiteral("Head_Text");
inline const QString kVer = QStringLiteral("Ver");
inline const QString kProducer = QStringLiteral("Producer");
inline const QString kHomePage = QStringLiteral("Homepage");
inline const QString kFormColor = QStringLiteral("Form_Color");
inline const QString kSpaceNeed = QStringLiteral("SpaceNeed");
inline const QString kFileDla = QStringLiteral("FileDla");
inline const QString kLocked = QStringLiteral("Locked");
inline const QString kAskLicense = QStringLiteral("Ask_License");
inline const QString kUninstallOldVer = QStringLiteral("UninstallOldVer");
inline const QString kAskOverwrite = QStringLiteral("Ask_Overwrite");
inline const QString kAskDirOverwrite = QStringLiteral("Ask_Dir_Overwrite");
inline const QString kWelcomePanel = QStringLiteral("WelcomePanel");
inline const QString kFullScreen = QStringLiteral("FullScreen");
inline const QString kCheckDiskFree = QStringLiteral("Check_DiskFree");
inline const QString kRunProgram = QStringLiteral("Run_Program");
inline const QString kUseRegRunOnce = QStringLiteral("UseRegRunOnce");
inline const QString kSourceSize = QStringLiteral("Source_Size");
inline const QString kUninstallReport = QStringLiteral("UninstallReport");
inline const QString kAllUsers = QStringLiteral("All_Users");
inline const QString kAskDeleteShared = QStringLiteral("AskDeleteShared");
// AutoMakeListsFrom reads this key and the next two together.
inline const QString kAutoGroupIcons = QStringLiteral("AutoGroupIcons");
inline const QString kAutoExcludeFiles = QStringLiteral("AutoExcludeFiles");
inline const QString kAutoExcludeDirs = QStringLiteral("AutoExcludeDirs");
// Not among BuiltInSetupLines, so filling in missing keys from those defaults does not add it.
inline const QString kVerDat = QStringLiteral("Ver_Dat");
// The section of the setup lines.
inline const QString kMainSection = QStringLiteral("main");
}  // namespace setup_key
