#pragma once
// The journal of an uninstall, in the target's record folder beside the list of what was made
// (engine/InstallJournal.h), so that an uninstall killed at any moment is finished by the next
// start of the program:
//   uninstall      its first line, on the disk before anything is removed:
//                    KORVEX-UNINSTALL 1 <target> <application name> <group> <shared folder>
//                    <shared library folder> <documents folder> <all users> <run once> <made list>
//                  then G once the files, folders, program group and registration are removed
//   uninstall.ezz  the installed design as the uninstall read it (the one in the target goes with
//                  the other files)
// Fields are escaped as the install journal's. The uninstall's records go with the list of what
// was made, after it (ForgetMadeList).
#include <QByteArray>
#include <QString>
#include <QStringList>

struct UninstallRecord {
  bool present = false;  // a readable first line
  QString target, appName, group;
  QString winDir, winSysDir, documentsDir;
  int allUsersMode = 0;
  int useRegRunOnce = 0;
  bool madeList = false;  // the installations had a list of what they made
  bool removed = false;   // G: only the end is left to do
};

// Writes the installed design and the first line, each on the disk. False when they could not be
// written: the uninstall then removes nothing.
bool BeginUninstallRecord(const QString& recordDir, const UninstallRecord& record, const QByteArray& design);
// Notes that the files, folders, program group and registration are gone.
bool MarkUninstallRemoved(const QString& recordDir);
UninstallRecord ReadUninstallRecord(const QString& recordDir);
// The installed design the uninstall read.
QString UninstallDesignFile(const QString& recordDir);
// The design copy first, the journal last.
void DropUninstallRecord(const QString& recordDir);
// Whether the record folder holds the journal of an uninstall.
bool HasUninstallRecord(const QString& recordDir);

// The record folders holding an uninstall that did not finish and that no process works on now,
// of the application `appName` (letter case ignored) or of the target `target`.
QStringList UnfinishedUninstalls(const QString& appName, const QString& target);
