#pragma once
// What the installer's start-up reads from setdata.ezz, and the decisions it takes from it, as
// free functions over plain values.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <optional>

struct InstallerState;

// The settings of section "main", read with the lenient INI rules (blanks around keys and values
// ignored, integers decimal or hexadecimal after "$" or "0x"); a missing or unconvertible value
// keeps the default given here.
struct StartupSettings {
  QString defPath = QStringLiteral("?");
  QString defGroup = QStringLiteral("?");
  QString headText = QStringLiteral("?");
  int spaceNeed = 999;
  int fileDla = -1;  // -1: keep the built-in pause
  QString applicName = QStringLiteral("?");
  QString homePage = QStringLiteral("?");
  QString ver = QStringLiteral("?");
  QString producer = QStringLiteral("?");
  QString verDat = QStringLiteral("?");  // as stored (scrambled)
  std::optional<int> formColor;          // read only on screens of more than 8 bits per pixel
  bool askLicense = false;
  bool uninstallOldVer = false;
  int askOverwrite = 0;
  bool askDirOverwrite = false;
  bool runProgram = false;
  bool checkDiskFree = false;
  int useRegRunOnce = 0;
  int fullScreen = 0;
  bool uninstallReport = false;
  bool askDeleteShared = false;
  bool welcomePanel = false;
  bool locked = false;
  int allUsers = 0;
};
StartupSettings ReadStartupSettings(const QByteArray& iniData, bool readFormColor);
// Puts the settings the runs consult into `state` (every front end starts from the same values).
void ApplyStartupState(const StartupSettings& settings, InstallerState& state);

// Which run the program's folder offers: a distribution keeps a positive space need and a default
// target; an installed copy has its space need stored negated and is named by the application.
bool OffersInstall(int spaceNeedKB, const QString& defaultTarget);
bool OffersUninstall(int spaceNeedKB, const QString& applicationTitle);

// A stored colour value ($00BBGGRR); system colour references and out-of-range values give
// `fallback`.
QColor ColorFromValue(int value, const QColor& fallback);

// What the caption line under the fields shows, chosen by the stored Ver_Dat value.
enum class CaptionLineKind { StoredA, StoredB, Hidden, Custom };
CaptionLineKind CaptionLineFor(const QString& verDat);
// The text of a custom caption line: the unscrambled value with one blank on each side.
QString CustomCaptionLine(const QString& verDat);

// What the start-up does last.
enum class StartMode { UninstallWithQuestion, UninstallQuietly, ShowDesignButton, Wait };
StartMode ChooseStartMode(int spaceNeedKB, bool hasFirstParameter, const QString& firstParameter);

// The paths report: eight "name=value" lines separated by empty lines, for the current AllUsersMode.
QString PathsReport(const InstallerState& state);
