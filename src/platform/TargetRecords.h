#pragma once
// What the runs keep about one installation target beside the uninstall store, out of reach of
// whoever can write the target: a folder per target folder, holding the lock that lets one run at
// a time work on that target and the run's journal (see engine/InstallJournal.h).
#include <QString>
#include <QStringList>

#include <optional>

#include "base/UniqueFd.h"
#include "platform/RootPlaces.h"

// The target as one name for it: absolute, cleaned, and with its nearest existing folder resolved
// through links, so "/opt/App/", "/opt/./App" and a link to /opt all name one target.
QString TargetIdentity(const QString& target);
// RegistryDir()/installs/<hex digest of TargetIdentity(target)>; empty when the store has no place.
QString TargetRecordDir(const QString& target);

// As root, the first folder on the way to the store's folder, or to `recordDir` (one of its record
// folders), that another user can change (the rule of platform/RootPlaces.h): the records hold the
// journals a run undoes and the design an uninstall takes up, so nothing is written there then.
// Nullopt when every folder is safe, or when the program does not run as root (unless `always`).
std::optional<UnsafePlace> UnsafeRecordsPlace(const QString& recordDir = {}, bool always = false);

// Takes the exclusive lock of `target` (a flock on the file "lock" in its record folder, made when
// missing) without waiting. The lock lasts as long as the returned descriptor is open, and ends with
// the process. Not ok when another process holds it (`busy` set), the folder cannot be made, or (as
// root) another user can change it or a folder on the way to it.
// Its holder may remove the lock file (the last step of dropping the records): a lock taken on a
// file that lost its name meanwhile is given up and taken again on the file the name holds.
UniqueFd LockTarget(const QString& target, bool* busy = nullptr);
// The same for a record folder found by listing them.
UniqueFd LockRecordDir(const QString& dir, bool* busy = nullptr);
// Every record folder there is.
QStringList TargetRecordDirs();
