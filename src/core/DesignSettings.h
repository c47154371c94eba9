#pragma once
// The settings a design's setup lines give the installer, each read by one rule, and the
// decisions the start of a folder takes from them, as free functions over plain values.
#include <QString>
#include <QStringList>

#include <optional>

struct InstallerState;

// The settings of section "main", read with the lenient INI rules of the installer's start (blanks
// around keys and values ignored, integers decimal or hexadecimal after "$" or "0x"); a missing or
// unconvertible value keeps the default given here. A loaded design names its application by its
// own rule (Design::Settings).
struct DesignSettings {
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
  std::optional<int> formColor;          // a window uses it only on screens of more than 8 bits per pixel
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
// The settings of these setup lines, read in one pass over them.
DesignSettings ReadDesignSettings(const QStringList& setupLines);
// Puts the settings the runs consult into `state` (every front end starts from the same values).
void ApplyDesignSettings(const DesignSettings& settings, InstallerState& state);

// Which run the program's folder offers: a distribution keeps a positive space need and a default
// target; an installed copy has its space need stored negated and is named by the application.
bool OffersInstall(int spaceNeedKB, const QString& defaultTarget);
bool OffersUninstall(int spaceNeedKB, const QString& applicationTitle);

// The paths report: eight "name=value" lines separated by empty lines, for the current AllUsersMode.
QString PathsReport(const InstallerState& state);
