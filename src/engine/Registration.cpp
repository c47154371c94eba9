#include "engine/Registration.h"

#include <algorithm>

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

UninstallEntryValues ReadUninstallEntryValues(const QString& appName) {
  UninstallEntryValues entry;
  if (Blank(appName)) return entry;
  const QString key = UninstallEntryKey(appName);
  if (!RegKeyExists(key)) return entry;
  entry.present = true;
  for (const QString& name : RegValueNames(key))
    if (const std::optional<QByteArray> data = RegReadValue(key, name)) entry.values.append({name, *data});
  return entry;
}

void RestoreUninstallEntry(const QString& appName, const UninstallEntryValues& before) {
  if (Blank(appName)) return;
  if (!before.present) {
    UnregisterUninstallEntry(appName);
    return;
  }
  const QString key = UninstallEntryKey(appName);
  if (!RegCreateKey(key)) return;
  // Each change is a write of the whole store: only the values that differ are touched.
  for (const QString& name : RegValueNames(key)) {
    const bool kept = std::any_of(before.values.begin(), before.values.end(),
                                  [&](const auto& value) { return value.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!kept) RegDeleteValue(key, name);
  }
  for (const auto& [name, data] : before.values)
    if (RegReadValue(key, name) != data) RegWriteValue(key, name, data);
}
