#include "installer/StartupSettings.h"

#include "core/InstallerState.h"
#include "platform/SpecialFolders.h"

#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "platform/IniProfile.h"

namespace {

QString Text(const QByteArray& data, const QString& key, const QString& def) {
  return IniFindValue(data, setup_key::kMainSection, key).value_or(def);
}

int Integer(const QByteArray& data, const QString& key, int def) {
  const auto v = IniFindValue(data, setup_key::kMainSection, key);
  return v ? IniTextToInt(*v, def) : def;
}

bool Boolean(const QByteArray& data, const QString& key, bool def) { return Integer(data, key, def ? 1 : 0) != 0; }

}  // namespace

StartupSettings ReadStartupSettings(const QByteArray& d, bool readFormColor) {
  StartupSettings s;
  s.defPath = Text(d, setup_key::kDefPath, s.defPath);
  s.defGroup = Text(d, setup_key::kDefGroup, s.defGroup);
  s.headText = Text(d, setup_key::kHeadText, s.headText);
  s.spaceNeed = Integer(d, setup_key::kSpaceNeed, s.spaceNeed);
  s.fileDla = Integer(d, setup_key::kFileDla, s.fileDla);
  s.applicName = Text(d, setup_key::kApplicName, s.applicName);
  s.homePage = Text(d, setup_key::kHomePage, s.homePage);
  s.ver = Text(d, setup_key::kVer, s.ver);
  s.producer = Text(d, setup_key::kProducer, s.producer);
  s.verDat = Text(d, setup_key::kVerDat, s.verDat);
  if (readFormColor) {
    const auto v = IniFindValue(d, setup_key::kMainSection, setup_key::kFormColor);
    constexpr int kNotANumber = INT_MIN;
    if (v && IniTextToInt(*v, kNotANumber) != kNotANumber) s.formColor = IniTextToInt(*v, 0);
  }
  s.askLicense = Boolean(d, setup_key::kAskLicense, s.askLicense);
  s.uninstallOldVer = Boolean(d, setup_key::kUninstallOldVer, s.uninstallOldVer);
  s.askOverwrite = Integer(d, setup_key::kAskOverwrite, s.askOverwrite);
  s.askDirOverwrite = Boolean(d, setup_key::kAskDirOverwrite, s.askDirOverwrite);
  s.runProgram = Boolean(d, setup_key::kRunProgram, s.runProgram);
  s.checkDiskFree = Boolean(d, setup_key::kCheckDiskFree, s.checkDiskFree);
  s.useRegRunOnce = Integer(d, setup_key::kUseRegRunOnce, s.useRegRunOnce);
  s.fullScreen = Integer(d, setup_key::kFullScreen, s.fullScreen);
  s.uninstallReport = Boolean(d, setup_key::kUninstallReport, s.uninstallReport);
  s.askDeleteShared = Boolean(d, setup_key::kAskDeleteShared, s.askDeleteShared);
  s.welcomePanel = Boolean(d, setup_key::kWelcomePanel, s.welcomePanel);
  s.locked = Boolean(d, setup_key::kLocked, s.locked);
  s.allUsers = Integer(d, setup_key::kAllUsers, s.allUsers);
  return s;
}

void ApplyStartupState(const StartupSettings& s, InstallerState& state) {
  state.SpaceNeedKB = s.spaceNeed;
  if (s.fileDla != -1) {
    state.FileDelay = s.fileDla;
    state.FileDelayHalf = s.fileDla / 2;
  }
  state.AppName = s.applicName;
  state.AskLicense = s.askLicense;
  state.UninstallOldVer = s.uninstallOldVer;
  state.AskOverwriteMode = s.askOverwrite;
  state.AskDirOverwrite = s.askDirOverwrite;
  state.CheckDiskFree = s.checkDiskFree;
  state.UseRegRunOnce = s.useRegRunOnce;
  state.FullScreenMode = s.fullScreen;
  state.UninstallReport = s.uninstallReport;
  state.AskDeleteShared = s.askDeleteShared;
  state.AllUsersMode = s.allUsers;
}

bool OffersInstall(int spaceNeedKB, const QString& defaultTarget) {
  return spaceNeedKB >= 1 && defaultTarget != QLatin1String("?");
}

bool OffersUninstall(int spaceNeedKB, const QString& applicationTitle) {
  return spaceNeedKB <= 0 && applicationTitle != QLatin1String("?");
}

QColor ColorFromValue(int value, const QColor& fallback) {
  if (value < 0 || value > 0xFFFFFF) return fallback;
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

CaptionLineKind CaptionLineFor(const QString& verDat) {
  if (verDat.isEmpty()) return CaptionLineKind::StoredA;
  if (verDat == QLatin1String("?")) return CaptionLineKind::StoredB;
  if (verDat == QLatin1String(".")) return CaptionLineKind::Hidden;
  return CaptionLineKind::Custom;
}

QString CustomCaptionLine(const QString& verDat) {
  return QLatin1Char(' ') + UnmaskText(verDat) + QLatin1Char(' ');
}

StartMode ChooseStartMode(int spaceNeedKB, bool hasFirstParameter, const QString& firstParameter) {
  if (spaceNeedKB <= 0 && !hasFirstParameter) return StartMode::UninstallWithQuestion;
  if (firstParameter == QLatin1String("/u")) return StartMode::UninstallQuietly;
  if (firstParameter == QLatin1String("/x")) return StartMode::ShowDesignButton;
  return StartMode::Wait;
}

QString PathsReport(const InstallerState& state) {
  const QString sep = QStringLiteral("\r\n\r\n");
  return QStringLiteral("Par0=") + state.SourceDir + sep + QStringLiteral("Temp=") + GetTempDir() + sep +
         QStringLiteral("Win=") + state.WinDir + sep + QStringLiteral("WinSys=") + state.WinSysDir + sep +
         QStringLiteral("Progs=") + GetProgramFilesDir() + sep + QStringLiteral("Docs=") + GetDocumentsDir(state.AllUsersMode) + sep +
         QStringLiteral("AppData=") + GetAppDataDir(state.AllUsersMode) + sep + QStringLiteral("User=") + GetUserProfileDir();
}
