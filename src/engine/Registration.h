#pragma once
// The installer's uninstall entry in the machine's store (the Uninstall key).
#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// What the entry is written from: AppName, and the readme window's fields as start-up filled them.
struct UninstallEntryInput {
  QString appName;    // AppName
  QString version;    // the readme window's version field ("?" or "--" when there is none)
  QString publisher;  // the readme window's publisher field
  QString homePage;   // the readme window's home page address
  QString targetDir;  // PathEdit1 text
  QString publisherKey;  // the public key the distribution was signed with; empty: unsigned
};

// The key of the entry named `appName` below the Uninstall key.
QString UninstallEntryKey(const QString& appName);

// RegisterButton1Click: when the Uninstall key exists, creates the entry and writes, each with a
// NUL appended: DisplayName; DisplayVersion and Publisher when longer than 2 characters;
// URLInfoAbout and URLUpdateInfo when the address has 10 characters or more; UninstallString,
// the target directory + "/SETUP.EXE"; KorvexPublisherKey, the publisher's public key, when the
// distribution was signed (else that value goes). Nothing is written for a blank application name.
void RegisterUninstallEntry(const UninstallEntryInput& input);
// UnRegisterButton1Click: deletes the entry with all its values and subkeys.
void UnregisterUninstallEntry(const QString& appName);
// The entry's UninstallString as text; "?" when the Uninstall key or the entry does not exist,
// empty when the entry has no such value.
QString ReadUninstallEntry(const QString& appName);
// The publisher key the installation of `appName` recorded; empty when it was unsigned (or none).
QString ReadInstalledPublisherKey(const QString& appName);

// The entry's values as they stand, each name with its bytes exactly as stored, in the store's
// order; `present` false when there is no entry.
struct UninstallEntryValues {
  bool present = false;
  QList<std::pair<QString, QByteArray>> values;
  bool operator==(const UninstallEntryValues&) const = default;
};
UninstallEntryValues ReadUninstallEntryValues(const QString& appName);
// Puts the entry back as `before` holds it: the same values with the same bytes, the values it did
// not have gone (its subkeys stay); no entry at all when there was none. Doing it again changes
// nothing more.
void RestoreUninstallEntry(const QString& appName, const UninstallEntryValues& before);
