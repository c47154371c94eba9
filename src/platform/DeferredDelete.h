#pragma once
// Deleting what cannot be deleted while the installer runs (its own Setup.exe, the target folder):
// run-once commands at the next login, and a short-lived shell script that waits until the
// installer has ended.
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

#include "base/UniqueFd.h"

// The text in single quotes for /bin/sh, every "'" inside written as '\'' : no character of it is
// ever read by the shell.
QString ShellQuote(const QString& text);
// The commands of a deferred deletion, each ended by a line feed: `rm -f -- 'X'` and
// `rmdir -- 'X'` (tried up to five times a second apart, as the run-once entries that empty the
// folder start at the same time), X the absolute path resolved through HostPath (so "setup.exe"
// names the real "Setup.exe").
// A name that is not UTF-8 reaches a QString as U+FFFD (Qt decodes file names lossily), so the
// path's real bytes are looked up on the disk and the command rebuilds them with printf escapes:
// it names exactly that file. When they cannot be found (no such entry, or several entries that
// read alike), the command keeps the U+FFFD, and RunDeleteBatch and SetRunOnceValue refuse any
// command holding one: nothing is written, nothing started.
QString DeleteFileCommand(const QString& path);
QString RemoveDirCommand(const QString& path);
// `rmdir -- 'X'` once, quietly: for a folder whose files the same script has just removed.
QString RemoveEmptyDirCommand(const QString& path);

// One command, one process (find) for all, that removes the entries `names` of the folder `top`
// (relative to it, "/" between folders, resolved through HostPath now): each only while it is
// still the entry it is now (the same inode, kind and size of file at the same place on top's
// file system), so a file that a later run put there stays; a folder only when it is empty, after what it held. Nothing
// is reached through a link, not even one put in the place of a folder later. Entries that are
// not there now, and links, are left out. Empty when nothing is left to remove.
QString DeleteEntriesCommand(const QString& top, const QStringList& names);

// One command that removes the link `name` of the folder `top` only while it is still the link it
// is now (the same inode at the same place): a link or file a later run put there stays. What the
// link names is never touched. Empty when no link stands there now.
QString DeleteLinkCommand(const QString& top, const QString& name);

// Options of the delete script; tests shorten the delay and name the folder.
struct DeleteBatchOptions {
  bool testMode = false;  // the script stays after it ran (FullScreenMode 2)
  int delaySeconds = 4;   // the wait before the commands, so the installer has ended
  QString tempDir;        // empty: GetTempDir()
  // A descriptor the script holds open while it runs: the lock of the target it deletes from, so
  // no run starts on that target before the deletion has ended. -1: none.
  int lockFd = -1;
};
// The script's path: the temporary folder, the caller's letter and "Del_me.sh".
QString DeleteBatchPath(QChar letter, const QString& tempDir);
// The script: "#!/bin/sh", the sleep, "cd" to the temporary folder, the caller's commands, three
// empty lines, the removal of the script itself (not in test mode) and "exit". CR LF pairs
// outside quotes in `commands` become line feeds.
QString DeleteBatchScript(const QString& tempDir, const QString& scriptPath, const QString& commands,
                          bool testMode, int delaySeconds = 4);
// Writes the script for `letter` ("a" the uninstall run, "b" the source cleanup) atomically and
// starts it with /bin/sh, detached (own session, no terminal, output discarded), with the
// temporary folder as working directory; does not wait. False, and nothing started, when the
// script could not be written or started, or a command was refused (see above).
bool RunDeleteBatch(QChar letter, const QString& commands, const DeleteBatchOptions& options = {});

// The lock that a deferred deletion from `target` is to hold (DeleteBatchOptions::lockFd), with
// the target's record folder marked, so that a run finding the target locked knows to wait for
// the deletion's end: `held`, this run's own lock, while its file is still the target's lock;
// else the lock taken anew (an uninstall's records may have gone, lock file and all). Not ok, and
// nothing marked, when neither can be had.
UniqueFd LockForDeletion(const QString& target, int held);
// The commands that end such a deletion: the mark and the lock file go, and the record folder
// when nothing else is left in it.
QString EndOfDeletionCommands(const QString& target);
// LockTarget, except that while a deletion marked pending holds the lock, tries again every 100 ms
// for up to `waitSeconds`, calling `waiting` between tries (also once the mark has gone: the
// deletion removes it just before its end). Once the lock is taken the mark goes.
UniqueFd LockTargetAfterDeletion(const QString& target, int waitSeconds, bool* busy,
                                 const std::function<void()>& waiting = {});

// True when a run-once entry will ever run: an ordinary user (nobody logs into a desktop as root)
// in a desktop session (XDG_CURRENT_DESKTOP, DISPLAY or WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// x11, wayland or mir), who will log in again.
bool RunOnceRunsAtLogin();

// The run-once value `name` with the shell command `command`: the autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop, which at the next login runs /bin/sh on the script
// $XDG_DATA_HOME/korvex/runonce/<name>.sh (kept out of the autostart folder); the script first
// deletes the entry and itself (as Windows deletes a RunOnce value before running it) and then
// runs the command. The entry is named "Korvex: finish removing <what>" in the session's list of
// startup programs.
QString RunOnceEntryFile(const QString& name);
QString RunOnceScriptFile(const QString& name);
struct RunOnceOptions {
  QString what;  // what the command removes, as the user knows it ("/opt/Tool"); empty: "files"
  // When no login will run the entry (RunOnceRunsAtLogin false), the command runs instead from
  // the delete script <temporary folder>/<name>.sh, started at once with these options.
  DeleteBatchOptions fallback;
};
// With `set`, writes the script and the entry (or starts the delete script instead, see above;
// an entry of the same name that is ours goes then, so its older command cannot run later);
// otherwise deletes both when the entry exists and is ours. False when that failed, when a
// command was refused (see above), and when the script's path would need escapes in Exec.
bool SetRunOnceValue(const QString& name, const QString& command, bool set, const RunOnceOptions& options = {});
