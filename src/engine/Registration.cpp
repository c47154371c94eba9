#include "engine/Registration.h"

#include "base/HostPath.h"
#include "platform/Registry.h"

namespace {

// A blank name, or one of backslashes only (the store ignores them at the ends of a key path),
// would make the entry the Uninstall key itself.
const char* const kPublisherKeyValue = "KorvexPublisherKey";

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
  // The key an update must be signed with to install without a question.
  if (!input.publisherKey.isEmpty())
    write(kPublisherKeyValue, input.publisherKey);
  else
    RegDeleteValue(key, QString::fromLatin1(kPublisherKeyValue));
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

QString ReadInstalledPublisherKey(const QString& appName) {
  if (Blank(appName)) return {};
  // Stored with a NUL appended, as every value of the entry.
  QString key = RegReadString(UninstallEntryKey(appName), QString::fromLatin1(kPublisherKeyValue)).value_or(QString());
  while (key.endsWith(QChar(0))) key.chop(1);
  return key.trimmed();
}
