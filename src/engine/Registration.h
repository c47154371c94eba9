#pragma once
// The installer's uninstall entry in the machine's store (the Uninstall key).
#include <QString>

// What the entry is written from: AppName, and the readme window's fields as start-up filled them.
struct UninstallEntryInput {
  QString appName;    // AppName
  QString version;    // the readme window's version field ("?" or "--" when there is none)
  QString publisher;  // the readme window's publisher field
  QString homePage;   // the readme window's home page address
  QString targetDir;  // PathEdit1 text
};

// The key of the entry named `appName` below the Uninstall key.
QString UninstallEntryKey(const QString& appName);

// RegisterButton1Click: when the Uninstall key exists, creates the entry and writes, each with a
// NUL appended: DisplayName; DisplayVersion and Publisher when longer than 2 characters;
// URLInfoAbout and URLUpdateInfo when the address has 10 characters or more; UninstallString,
// the target directory + "/SETUP.EXE". Nothing is written for a blank application name.
void RegisterUninstallEntry(const UninstallEntryInput& input);
// UnRegisterButton1Click: deletes the entry with all its values and subkeys.
void UnregisterUninstallEntry(const QString& appName);
// The entry's UninstallString as text; "?" when the Uninstall key or the entry does not exist,
// empty when the entry has no such value.
QString ReadUninstallEntry(const QString& appName);
