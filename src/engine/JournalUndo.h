#pragma once
// Undoing an installation from its journal (engine/InstallJournal.h), finding the installations a
// crash left unfinished, and what the finished installations into a target made, for the uninstall.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include "engine/InstallJournal.h"

struct InstallerState;
class RunHost;

// What an undo did, for the report log and the closing message.
struct JournalUndoResult {
  int removed = 0;   // files made, removed
  int restored = 0;  // replaced files given back
  int folders = 0;   // folders made, removed (empty ones only)
  QStringList kept;  // what was left: reached only through a link, or not restorable
  bool refused = false;  // nothing done: as root, a place of the run is a folder another user can change
};

// The record folders holding a run that did not finish and that no process works on now (its
// lock is free), of the application `appName` (letter case ignored) or into the target `target`.
QStringList UnfinishedInstallations(const QString& appName, const QString& target);
// The header of the unfinished run in `recordDir` (its target, application and group).
JournalContent UnfinishedRun(const QString& recordDir);

// Undoes the run in `recordDir`: the registration, program group and desktop shortcuts of
// `outputList` when the run had come to them (not for an update: the earlier installation into the
// target keeps its own), then in reverse order the files it made, the files
// it replaced (their old content, mode and dates back), its temporary files and the folders it
// made (when empty). Nothing below a place is reached through a link. The run's journal and kept
// files go afterwards, and the record folder when nothing else is in it. Writes "UN " lines to
// the report log through `host`.
JournalUndoResult UndoInstallation(const QString& recordDir, const QStringList& outputList, const InstallerState& state,
                                   RunHost& host);

// At the start of the program after a crash: undoes every unfinished installation of
// `state.AppName` or into `state.SourceDir` (the program may be the copy a killed run left in its
// target), after `confirm(text)` said yes when it is given (the window asks; the unattended mode
// does not). Each undo is said in the report log. A declined undo is offered again at the next
// start. An uninstall a kill left (of the application, or from the program's own folder) is then
// finished, without a question: it had been confirmed.
struct RecoveryOutcome {
  int found = 0;
  int undone = 0;
  // The program's own folder is a target a run did not finish: its Setup.exe must not install.
  bool ownFolderUnfinished = false;
  // Uninstalls a kill left, finished now (of `state.AppName` or from `state.SourceDir`).
  int uninstallsFinished = 0;
  bool ownFolderUninstalled = false;  // the program's own folder was one of them
  bool uninstallErrors = false;       // one of them told an error
};
RecoveryOutcome RecoverUnfinishedInstallations(const InstallerState& state, const QStringList& outputList, RunHost& host,
                                               const std::function<bool(const QString& text)>& confirm);

// What the finished installations into a target made: their files by full path, with the
// identity each had when its installation left it, and their folders in the order made.
// `present` is false for an installation made before there were journals.
struct MadeList {
  bool present = false;
  QString appName;  // the application the last installation into the target installed
  QHash<QString, FileIdentity> files;
  QList<PlacePath> filePlaces;  // the places of `files`, in the order first made
  QSet<QString> madeNew;        // files an installation made where none was (by full path)
  QList<PlacePath> folders;
  // The files the machine held before an installation replaced them, each with its kept copy's
  // full path: the uninstall puts them back.
  QList<std::pair<PlacePath, QString>> originals;
  // The files of the uninstall-only lines as the installations knew them, by full path in lower
  // case (the names the application gives them may differ in case from the lines').
  QSet<QString> uninstallOnly;
  bool madeFolder(const QString& path) const;
};
MadeList ReadMadeList(const QString& target);
// Gives the file `place` back from the kept file `keptPath` (its old content, mode and dates):
// by a rename on the same file system, else by a copy written beside it and renamed over it.
bool RestoreKeptFile(const PlacePath& place, const QString& keptPath);
// The uninstall is over: the target's records go.
void ForgetMadeList(const QString& target);

// Removes the entry the place path names from its folder, reached without following a link. A
// link met on the way is left, or with `removeLink` (a link planted in the target) removed itself;
// `link` names it, and the entry is left. With
// `expected`, a file is removed only while it is still that file (`changed` set otherwise). A
// regular file gets owner read and write first ("archive only"). With `folder`, only an empty
// folder is removed.
struct RemovalOutcome {
  bool removed = false;
  bool changed = false;
  QString link;
};
RemovalOutcome RemoveInPlace(const PlacePath& place, const FileIdentity* expected = nullptr, bool folder = false,
                             bool removeLink = false);
// The same with the folder of `place` opened already (OpenPlaceFolder), as a run removing many
// entries of one folder keeps it.
RemovalOutcome RemoveInFolder(const PlaceFolder& dir, const PlacePath& place, const FileIdentity* expected = nullptr,
                              bool folder = false, bool removeLink = false);
