#include "engine/JournalUndo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/AtomicWrite.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/FileHelpers.h"
#include "core/InstallerState.h"
#include "core/OutputLine.h"
#include "core/RuntimeStore.h"
#include "engine/DesktopShortcut.h"
#include "engine/ProgramGroups.h"
#include "engine/Registration.h"
#include "engine/RunPlaces.h"
#include "engine/UninstallJournal.h"
#include "engine/UninstallRun.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "platform/DesktopEntry.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"

namespace {

const QString kRun = QStringLiteral("/run");
const QString kMade = QStringLiteral("/made");

// Gives the file `place` back from the kept copy `savedPath`: written beside it and renamed over
// it, with the kept mode and dates. Its file system goes to `syncs`, synced before the records
// that kept the copy go.
bool Restore(const PlacePath& place, const QString& savedPath, BatchedSyncs& syncs) {
  const UniqueFd in(::open(EncodeText(savedPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const PlaceFolder folder = OpenPlaceFolder(place.folder());
  if (!folder.fd.ok()) return false;
  struct stat there {};
  if (EntryAt(folder.fd.get(), place.name(), there) && S_ISDIR(there.st_mode)) return false;
  // On the same file system it goes back by a rename: the very file it was (kept by a link), so an
  // earlier installation's list still knows it.
  syncs.add(folder.fd.get());
  if (::renameat(AT_FDCWD, EncodeText(savedPath).constData(), folder.fd.get(),
                 EncodeText(place.name()).constData()) == 0)
    return true;
  ReplaceOptions batched;
  batched.durability = Durability::Batched;
  return CopyFileAtomic(in.get(), folder.fd.get(), place.name(), int(st.st_mode & 07777), batched).ok();
}

void RemoveRecords(const QString& recordDir) {
  QDir(recordDir + QStringLiteral("/saved")).removeRecursively();
  // The machine's old files are kept for the uninstall as long as the list naming them stands.
  if (!ExistsAt(recordDir + kMade)) QDir(recordDir + QStringLiteral("/kept")).removeRecursively();
  // The design an uninstall kept, left alone by a kill after its journal went.
  if (!HasUninstallRecord(recordDir)) ::unlink(EncodeText(UninstallDesignFile(recordDir)).constData());
  ::unlink(EncodeText(recordDir + kRun).constData());
  // Nothing left to remember: the folder goes (its lock with it), unless the deletion after an
  // uninstall still holds that lock and marks it pending: a run started meanwhile waits on it.
  if (!ExistsAt(recordDir + kMade) && !ExistsAt(recordDir + QStringLiteral("/deleting"))) {
    ::unlink(EncodeText(recordDir + QStringLiteral("/lock")).constData());
    QDir().rmdir(recordDir);
    QDir().rmdir(QFileInfo(recordDir).path());  // the folder of all records, when it was the last
  }
}

}  // namespace

RemovalOutcome RemoveInPlace(const PlacePath& place, const FileIdentity* expected, bool folder, bool removeLink) {
  return RemoveInFolder(OpenPlaceFolder(place.folder()), place, expected, folder, removeLink);
}

RemovalOutcome RemoveInFolder(const PlaceFolder& dir, const PlacePath& place, const FileIdentity* expected, bool folder,
                              bool removeLink) {
  RemovalOutcome outcome;
  if (!dir.link.isEmpty()) {
    outcome.link = dir.link;
    if (!removeLink) return outcome;
    // A link planted on the way goes itself; what it points at is never touched.
    bool ok = false;
    const PlacePath link = SplitPlacePath(place.root, dir.link, &ok);
    const PlaceFolder parent = OpenPlaceFolder(link.folder());
    if (ok && parent.fd.ok()) RemoveAt(parent.fd.get(), link.name());
    return outcome;
  }
  if (!dir.fd.ok()) return outcome;
  struct stat st {};
  if (!EntryAt(dir.fd.get(), place.name(), st)) return outcome;
  if (folder) {
    outcome.removed = S_ISDIR(st.st_mode) && RemoveAt(dir.fd.get(), place.name(), true);
    return outcome;
  }
  if (S_ISDIR(st.st_mode)) return outcome;
  if (expected && (!S_ISREG(st.st_mode) || IdentityOf(st) != *expected)) {
    outcome.changed = true;
    return outcome;
  }
  // A read-only file is made writable first (as the file's owner would); most need no call.
  // Through the file opened without following a link, and only while it is the file looked at and
  // has no other name: a name swapped meanwhile (to a link or another file) is never changed.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
    const UniqueFd file(::openat(dir.fd.get(), EncodeText(place.name()).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (file.ok() && ::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == st.st_dev &&
        opened.st_ino == st.st_ino && opened.st_nlink == 1)
      ::fchmod(file.get(), (opened.st_mode & 07777) | S_IRUSR | S_IWUSR);
  }
  outcome.removed = RemoveAt(dir.fd.get(), place.name());
  return outcome;
}

namespace {

// A file the run wrote by name (the installed setup data, say) was being replaced through a
// temporary beside it when the run was killed: those temporaries go, each folder read once.
int RemoveWriterLeftovers(const QList<JournalEntry>& entries) {
  QHash<QString, std::pair<PlacePath, QSet<QString>>> folders;
  for (const JournalEntry& e : entries) {
    if (e.kind != 'F' && e.kind != 'R') continue;
    const PlacePath folder = e.place.folder();
    auto& [place, names] = folders[folder.full()];
    place = folder;
    names.insert(e.place.name());
  }
  int removed = 0;
  for (const auto& [place, names] : folders) {
    for (const QString& name : QDir(place.full()).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System)) {
      const QString of = AtomicWriteTargetName(name);
      if (of.isEmpty() || !names.contains(of)) continue;
      if (RemoveInPlace({place.root, place.parts + QStringList{name}}).removed) ++removed;
    }
  }
  return removed;
}

// A run killed after it took its target's lock but before its journal began leaves a record
// folder holding only the lock file; nobody holds that lock any more, so the folder goes.
void DropEmptyRecordDir(const QString& dir) {
  const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (entries != QStringList{QStringLiteral("lock")}) return;
  const UniqueFd lock = LockRecordDir(dir);
  if (!lock.ok()) return;
  if (QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) != entries) return;
  ::unlink(EncodeText(dir + QStringLiteral("/lock")).constData());
  ::rmdir(EncodeText(dir).constData());
}

}  // namespace

QStringList UnfinishedInstallations(const QString& appName, const QString& target) {
  const QString identity = target.isEmpty() ? QString() : TargetIdentity(target);
  QStringList found;
  for (const QString& dir : TargetRecordDirs()) {
    bool busy = false;
    UniqueFd lock = LockRecordDir(dir, &busy);
    if (!lock.ok()) continue;  // a run going on, or not ours to read
    // A run killed in its last step is the finished installation it was.
    CompleteFinishedRun(dir);
    if (!ExistsAt(dir + kRun)) {
      lock = UniqueFd();
      DropEmptyRecordDir(dir);
      continue;
    }
    const JournalContent run = ReadJournal(dir + kRun);
    if (run.opened && !run.readable) {
      // Stopped before its first line was written: it changed nothing, and its records go (its
      // empty folder of kept files with them).
      ::unlink(EncodeText(dir + kRun).constData());
      CompleteFinishedRun(dir);
      lock = UniqueFd();
      DropEmptyRecordDir(dir);
      continue;
    }
    if (!run.readable || run.finished) continue;
    if ((!appName.isEmpty() && run.appName.compare(appName, Qt::CaseInsensitive) == 0) ||
        (!identity.isEmpty() && run.target == identity))
      found << dir;
  }
  return found;
}

JournalContent UnfinishedRun(const QString& recordDir) { return ReadJournal(recordDir + kRun); }

JournalUndoResult UndoInstallation(const QString& recordDir, const QStringList& outputList, const InstallerState& state,
                                   RunHost& host) {
  JournalUndoResult result;
  const JournalContent run = ReadJournal(recordDir + kRun);
  bool leftoversGone = false;
  // An update of an earlier installation into the target: that one stays installed, with its
  // registration, program group and launchers.
  const bool earlier = ExistsAt(recordDir + kMade);
  if (run.readable) {
    // As root, only where no other user can swap a folder or plant a link meanwhile; the run stays
    // recorded and is offered again.
    QStringList folders{recordDir, run.target};
    for (const JournalEntry& e : run.entries)
      if (!e.place.parts.isEmpty()) folders << e.place.folder().full();
    if (const std::optional<UnsafePlace> unsafe = UnsafePlaceOfFolders(folders)) {
      host.Tell({box::kUnsafePlace, TellKind::Error,
                 QStringLiteral("The unfinished installation into ") + run.target + QStringLiteral(" is not undone: ") +
                     unsafe->text() + QStringLiteral(".\r\nRunning as root, the undo works only in folders no other user can change.")});
      result.refused = true;
      return result;
    }
  }
  BatchedSyncs restored;
  for (const QString& line : run.refused)
    host.ReportLine(QStringLiteral("** journal ") + recordDir + kRun + QStringLiteral(", ") + line +
                    QStringLiteral(": a name with a control character, left alone"));
  if (run.readable) {
    if (run.registering) {
      // The entry the run wrote over comes back as it was (an update's: the earlier version's).
      // One the run made goes, and one a journal does not know the earlier state of, only when it
      // names this target: an earlier installation elsewhere keeps its own. An entry without its
      // command is one the run was killed writing (the command comes last).
      const std::optional<UninstallEntryValues>& before = run.registrationBefore;
      if (before && before->present) {
        RestoreUninstallEntry(run.appName, *before);
      } else if (!earlier || before) {
        const QString command = ReadUninstallEntry(run.appName);
        if (command.isEmpty() || command.startsWith(run.target + QLatin1Char('/')))
          UnregisterUninstallEntry(run.appName);
      }
      if (!earlier) RemoveProgramGroup({outputList, run.target, run.group, state}, host);
    }
    if (!earlier)
      for (const QString& line : outputList)
        if (ParseOutputLine(line).desktop) MakeDesktopLink(line, false, host);
    // A launcher or menu file being written when the run was killed.
    const MenuPlaces menu = CurrentMenuPlaces();
    for (const QString& dir : {DesktopDir(), menu.applications, menu.directories, menu.mergedMenus})
      RemoveDesktopFileLeftovers(dir);

    for (auto it = run.entries.crbegin(); it != run.entries.crend(); ++it) {
      const JournalEntry& e = *it;
      const QString path = e.place.full();
      if (e.kind == 'F' || e.kind == 'T') {
        // The run made it: whatever stands there now came with the run.
        const RemovalOutcome out = RemoveInPlace(e.place);
        if (out.removed) {
          ++result.removed;
          if (e.kind == 'F') host.ReportLine(QStringLiteral("UN rf ") + path);
        } else if (out.changed || !out.link.isEmpty()) {
          result.kept << (out.link.isEmpty() ? path : out.link);
        }
      } else if (e.kind == 'R') {
        if (Restore(e.place, recordDir + QStringLiteral("/saved/") + e.saved, restored)) {
          ++result.restored;
          host.ReportLine(QStringLiteral("UN restored ") + path);
        } else {
          result.kept << path;
        }
      } else if (e.kind == 'L') {
        // The earlier installation's link into the runtime store, back as it was.
        if (RestoreRuntimeLink(e.place.folder().full(), e.linkText)) {
          ++result.restored;
          host.ReportLine(QStringLiteral("UN restored ") + path);
        } else {
          result.kept << path;
        }
      } else if (e.kind == 'S') {
        // After the link (undone above): the run's record as the entry's user goes, and the entry
        // when nobody else uses it, with what a fill killed halfway left.
        SettleRuntimeUse(e.place.root, e.place.name(), run.target);
      } else if (e.kind == 'D') {
        if (!leftoversGone) {
          // Before the first folder goes: a leftover would keep it.
          result.removed += RemoveWriterLeftovers(run.entries);
          leftoversGone = true;
        }
        if (RemoveInPlace(e.place, nullptr, true).removed) {
          ++result.folders;
          host.ReportLine(QStringLiteral("UN RD ") + path);
        }
      }
    }
  }
  if (run.readable && !leftoversGone) {
    // A run without folders of its own.
    result.removed += RemoveWriterLeftovers(run.entries);
  }
  // The files given back are on the disk before the copies kept of them go.
  restored.sync();
  RemoveRecords(recordDir);
  return result;
}

RecoveryOutcome RecoverUnfinishedInstallations(const InstallerState& state, const QStringList& outputList, RunHost& host,
                                               const std::function<bool(const QString&)>& confirm) {
  RecoveryOutcome outcome;
  const QString own = TargetIdentity(state.SourceDir);
  const QStringList unfinished = UnfinishedInstallations(state.AppName, state.SourceDir);
  // A run into this very folder, going on or ended unfinished (one that finished has no `run`
  // any more, even when it was killed in its last step).
  outcome.ownFolderUnfinished = ExistsAt(TargetRecordDir(state.SourceDir) + kRun);
  for (const QString& dir : unfinished) {
    ++outcome.found;
    // Held while undoing: a second start must not undo the same run at once.
    const UniqueFd lock = LockRecordDir(dir);
    if (!lock.ok()) continue;
    const JournalContent run = ReadJournal(dir + kRun);
    if (run.target == own) outcome.ownFolderUnfinished = true;
    const QString text = QStringLiteral("The installation of ") + run.appName + QStringLiteral(" into ") + run.target +
                         QStringLiteral(" did not finish (the program was ended or the machine stopped).\r\n\r\n") +
                         QStringLiteral("It is undone now: what it made is removed, what it replaced is given back.");
    if (confirm && !confirm(text)) continue;
    const JournalUndoResult undone = UndoInstallation(dir, outputList, state, host);
    if (undone.refused) continue;
    host.ReportLine(QStringLiteral("Unfinished installation into ") + run.target + QStringLiteral(" undone: ") +
                    QString::number(undone.removed) + QStringLiteral(" files removed, ") +
                    QString::number(undone.restored) + QStringLiteral(" restored, ") + QString::number(undone.folders) +
                    QStringLiteral(" folders removed"));
    for (const QString& kept : undone.kept) host.ReportLine(QStringLiteral("-- ") + kept);
    ++outcome.undone;
  }
  for (const QString& dir : UnfinishedUninstalls(state.AppName, state.SourceDir)) {
    const bool ownFolder = TargetIdentity(ReadUninstallRecord(dir).target) == own;
    const UninstallResult result = FinishUninstall(dir, state, host);
    if (result.outcome == UninstallOutcome::Busy || result.outcome == UninstallOutcome::NotStarted) continue;
    ++outcome.uninstallsFinished;
    outcome.ownFolderUninstalled = outcome.ownFolderUninstalled || ownFolder;
    outcome.uninstallErrors = outcome.uninstallErrors || result.errors;
  }
  return outcome;
}

MadeList ReadMadeList(const QString& target) {
  MadeList list;
  const QString dir = TargetRecordDir(target);
  if (dir.isEmpty()) return list;
  const JournalContent made = ReadJournal(dir + kMade);
  // A list that is there but cannot be read still bounds the uninstall: it removes nothing by name.
  list.present = made.opened;
  list.appName = made.appName;
  for (const JournalEntry& e : made.entries) {
    if (e.kind == 'K') {
      if (!list.files.contains(e.place.full())) list.filePlaces << e.place;
      list.files.insert(e.place.full(), e.identity);
    }
    if (e.kind == 'F') list.madeNew.insert(e.place.full());
    if (e.kind == 'O') list.originals.append({e.place, dir + QStringLiteral("/kept/") + e.saved});
    if (e.kind == 'U') list.uninstallOnly.insert(e.place.full().toLower());
    if (e.kind == 'D' && !list.madeFolder(e.place.full())) list.folders << e.place;
  }
  return list;
}

bool RestoreKeptFile(const PlacePath& place, const QString& keptPath) {
  BatchedSyncs syncs;
  const bool restored = Restore(place, keptPath, syncs);
  syncs.sync();
  return restored;
}

bool MadeList::madeFolder(const QString& path) const {
  return std::any_of(folders.begin(), folders.end(), [&](const PlacePath& f) { return f.full() == path; });
}

void ForgetMadeList(const QString& target) {
  const QString dir = TargetRecordDir(target);
  if (dir.isEmpty()) return;
  ::unlink(EncodeText(dir + kMade).constData());
  JournalKillPoint("uninstall-list-dropped");
  // The uninstall's own journal after the list: while it stands, the next start finishes the end.
  DropUninstallRecord(dir);
  RemoveRecords(dir);
}
