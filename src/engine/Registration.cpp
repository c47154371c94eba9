#include "engine/Registration.h"

#include "base/HostPath.h"
#include "platform/Registry.h"

namespace {

// A blank name, or one of backslashes only (the store ignores them at the ends of a key path),
// would make the entry the Uninstall key itself.
bool Blank(const QString& appName) { return QString(appName).remove(QLatin1Char('\\')).trimmed().isEmpty(); }

}  // namespace

QString UninstallEntryKey(const QString& appName) {
  return QString::fromLatin1(kRegUninstallKey) + QLatin1Char('\\') + appName;
}

void RegisterUninstallEntry(const UninstallEntryInput& input) {
  if (Blank(input.appName) || !RegKeyExists(QString::fromLatin1(kRegUninstallKey))) return;
  const QString key = UninstallEntryKey(input.appName);
  if (!RegCreateKey(key)) return;
  const auto write = [&](const char* name, const QString& text) {
    RegWriteString(key, QString::fromLatin1(name), text, true);
  };
  write("DisplayName", input.appName);
  if (input.version.size() > 2) write("DisplayVersion", input.version);
  if (input.publisher.size() > 2) write("Publisher", input.publisher);
  if (input.homePage.size() >= 10) {
    write("URLInfoAbout", input.homePage);
    write("URLUpdateInfo", input.homePage);
  }
  // The installer copy as it is named in the target (Setup.exe): names here are case-sensitive.
  write("UninstallString", HostPath(input.targetDir + QStringLiteral("/SETUP.EXE")));
}

void UnregisterUninstallEntry(const QString& appName) {
  if (Blank(appName)) return;
  RegDeleteTree(UninstallEntryKey(appName));
}

QString ReadUninstallEntry(const QString& appName) {
  if (Blank(appName) || !RegKeyExists(QString::fromLatin1(kRegUninstallKey))) return QStringLiteral("?");
  const QString key = UninstallEntryKey(appName);
  if (!RegKeyExists(key)) return QStringLiteral("?");
  return RegReadString(key, QStringLiteral("UninstallString")).value_or(QString());
}
