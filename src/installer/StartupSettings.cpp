#include "installer/StartupSettings.h"

#include "core/InstallerState.h"
#include "platform/SpecialFolders.h"

#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/SetupData.h"
#include "platform/IniProfile.h"

namespace {

const QString kMain = QStringLiteral("main");

// The start-up keys, read from the file in one pass: a design may hold a hundred thousand list
// lines behind them.
class MainValues {
 public:
  MainValues(const QByteArray& data, bool withFormColor) {
    static const QStringList keys = {
        QStringLiteral("Def_Path"),      QStringLiteral("Def_Group"),       QStringLiteral("Head_Text"),
        QStringLiteral("SpaceNeed"),     QStringLiteral("FileDla"),         QStringLiteral("ApplicName"),
        QStringLiteral("HomePage"),      QStringLiteral("Ver"),             QStringLiteral("Producer"),
        QStringLiteral("Ver_Dat"),       QStringLiteral("Ask_License"),     QStringLiteral("UninstallOldVer"),
        QStringLiteral("Ask_Overwrite"), QStringLiteral("Ask_Dir_Overwrite"), QStringLiteral("Run_Program"),
        QStringLiteral("Check_DiskFree"), QStringLiteral("UseRegRunOnce"),  QStringLiteral("FullScreen"),
        QStringLiteral("UninstallReport"), QStringLiteral("AskDeleteShared"), QStringLiteral("WelcomePanel"),
        QStringLiteral("Locked"),        QStringLiteral("All_Users"),       QStringLiteral("Form_Color")};
    keys_ = withFormColor ? keys : keys.mid(0, keys.size() - 1);
    values_ = IniFindValues(data, kMain, keys_);
  }

  std::optional<QString> value(const char* key) const {
    const qsizetype i = keys_.indexOf(QLatin1String(key));
    return i < 0 ? std::nullopt : values_[size_t(i)];
  }
  QString text(const char* key, const QString& def) const { return value(key).value_or(def); }
  int integer(const char* key, int def) const {
    const auto v = value(key);
    return v ? IniTextToInt(*v, def) : def;
  }
  bool boolean(const char* key, bool def) const { return integer(key, def ? 1 : 0) != 0; }

 private:
  QStringList keys_;
  std::vector<std::optional<QString>> values_;
};

}  // namespace

StartupSettings ReadStartupSettings(const QByteArray& d, bool readFormColor) {
  StartupSettings s;
  const MainValues v(d, readFormColor);
  s.defPath = v.text("Def_Path", s.defPath);
  s.defGroup = v.text("Def_Group", s.defGroup);
  s.headText = v.text("Head_Text", s.headText);
  s.spaceNeed = v.integer("SpaceNeed", s.spaceNeed);
  s.fileDla = v.integer("FileDla", s.fileDla);
  s.applicName = v.text("ApplicName", s.applicName);
  s.homePage = v.text("HomePage", s.homePage);
  s.ver = v.text("Ver", s.ver);
  s.producer = v.text("Producer", s.producer);
  s.verDat = v.text("Ver_Dat", s.verDat);
  if (readFormColor) {
    const auto color = v.value("Form_Color");
    constexpr int kNotANumber = INT_MIN;
    if (color && IniTextToInt(*color, kNotANumber) != kNotANumber) s.formColor = IniTextToInt(*color, 0);
  }
  s.askLicense = v.boolean("Ask_License", s.askLicense);
  s.uninstallOldVer = v.boolean("UninstallOldVer", s.uninstallOldVer);
  s.askOverwrite = v.integer("Ask_Overwrite", s.askOverwrite);
  s.askDirOverwrite = v.boolean("Ask_Dir_Overwrite", s.askDirOverwrite);
  s.runProgram = v.boolean("Run_Program", s.runProgram);
  s.checkDiskFree = v.boolean("Check_DiskFree", s.checkDiskFree);
  s.useRegRunOnce = v.integer("UseRegRunOnce", s.useRegRunOnce);
  s.fullScreen = v.integer("FullScreen", s.fullScreen);
  s.uninstallReport = v.boolean("UninstallReport", s.uninstallReport);
  s.askDeleteShared = v.boolean("AskDeleteShared", s.askDeleteShared);
  s.welcomePanel = v.boolean("WelcomePanel", s.welcomePanel);
  s.locked = v.boolean("Locked", s.locked);
  s.allUsers = v.integer("All_Users", s.allUsers);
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
