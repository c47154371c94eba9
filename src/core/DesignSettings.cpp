#include "core/DesignSettings.h"

#include <climits>
#include <vector>

#include "base/TextFile.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "platform/IniProfile.h"
#include "platform/SpecialFolders.h"

namespace {

namespace k = setup_key;

// The lenient keys, read in one pass: a design may hold many setup lines.
class MainValues {
 public:
  explicit MainValues(const QStringList& setupLines) {
    static const QStringList keys = {k::kDefPath,       k::kDefGroup,        k::kHeadText,        k::kSpaceNeed,
                                     k::kFileDla,       k::kApplicName,      k::kHomePage,        k::kVer,             k::kProducer,
                                     k::kVerDat,        k::kAskLicense,      k::kUninstallOldVer, k::kAskOverwrite,
                                     k::kAskDirOverwrite, k::kRunProgram,    k::kCheckDiskFree,   k::kUseRegRunOnce,
                                     k::kFullScreen,    k::kUninstallReport, k::kAskDeleteShared, k::kWelcomePanel,
                                     k::kLocked,        k::kAllUsers,        k::kFormColor};
    keys_ = keys;
    values_ = IniFindValues(JoinTextLines(setupLines), k::kMainSection, keys_);
  }

  std::optional<QString> value(const QString& key) const {
    const qsizetype i = keys_.indexOf(key);
    return i < 0 ? std::nullopt : values_[size_t(i)];
  }
  QString text(const QString& key, const QString& def) const { return value(key).value_or(def); }
  int integer(const QString& key, int def) const {
    const auto v = value(key);
    return v ? IniTextToInt(*v, def) : def;
  }
  bool boolean(const QString& key, bool def) const { return integer(key, def ? 1 : 0) != 0; }

 private:
  QStringList keys_;
  std::vector<std::optional<QString>> values_;
};

}  // namespace

DesignSettings ReadDesignSettings(const QStringList& setupLines) {
  DesignSettings s;
  const MainValues v(setupLines);
  s.defPath = v.text(k::kDefPath, s.defPath);
  s.defGroup = v.text(k::kDefGroup, s.defGroup);
  s.headText = v.text(k::kHeadText, s.headText);
  s.spaceNeed = v.integer(k::kSpaceNeed, s.spaceNeed);
  s.fileDla = v.integer(k::kFileDla, s.fileDla);
  s.applicName = v.text(k::kApplicName, s.applicName);
  s.homePage = v.text(k::kHomePage, s.homePage);
  s.ver = v.text(k::kVer, s.ver);
  s.producer = v.text(k::kProducer, s.producer);
  s.verDat = v.text(k::kVerDat, s.verDat);
  if (const auto color = v.value(k::kFormColor)) {
    constexpr int kNotANumber = INT_MIN;
    if (IniTextToInt(*color, kNotANumber) != kNotANumber) s.formColor = IniTextToInt(*color, 0);
  }
  s.askLicense = v.boolean(k::kAskLicense, s.askLicense);
  s.uninstallOldVer = v.boolean(k::kUninstallOldVer, s.uninstallOldVer);
  s.askOverwrite = v.integer(k::kAskOverwrite, s.askOverwrite);
  s.askDirOverwrite = v.boolean(k::kAskDirOverwrite, s.askDirOverwrite);
  s.runProgram = v.boolean(k::kRunProgram, s.runProgram);
  s.checkDiskFree = v.boolean(k::kCheckDiskFree, s.checkDiskFree);
  s.useRegRunOnce = v.integer(k::kUseRegRunOnce, s.useRegRunOnce);
  s.fullScreen = v.integer(k::kFullScreen, s.fullScreen);
  s.uninstallReport = v.boolean(k::kUninstallReport, s.uninstallReport);
  s.askDeleteShared = v.boolean(k::kAskDeleteShared, s.askDeleteShared);
  s.welcomePanel = v.boolean(k::kWelcomePanel, s.welcomePanel);
  s.locked = v.boolean(k::kLocked, s.locked);
  s.allUsers = v.integer(k::kAllUsers, s.allUsers);
  return s;
}

void ApplyDesignSettings(const DesignSettings& s, InstallerState& state) {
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

QString PathsReport(const InstallerState& state) {
  const QString sep = QStringLiteral("\r\n\r\n");
  return QStringLiteral("Par0=") + state.SourceDir + sep + QStringLiteral("Temp=") + GetTempDir() + sep +
         QStringLiteral("Win=") + state.WinDir + sep + QStringLiteral("WinSys=") + state.WinSysDir + sep +
         QStringLiteral("Progs=") + GetProgramFilesDir() + sep + QStringLiteral("Docs=") + GetDocumentsDir(state.AllUsersMode) + sep +
         QStringLiteral("AppData=") + GetAppDataDir(state.AllUsersMode) + sep + QStringLiteral("User=") + GetUserProfileDir();
}
