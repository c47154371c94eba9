#include "engine/UninstallRun.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/OutputLine.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "core/RuntimeFiles.h"
#include "core/RuntimeStore.h"
#include "core/SetupData.h"
#include "engine/DesktopShortcut.h"
#include "engine/InstallView.h"
#include "engine/JournalUndo.h"
#include "engine/ProgramGroups.h"
#include "engine/Registration.h"
#include "engine/RunPlaces.h"
#include "engine/InstallRules.h"
#include "engine/PlainInstallView.h"
#include "engine/UninstallJournal.h"
#include "engine/UninstallRules.h"
#include "platform/DeferredDelete.h"
#include "platform/PlaceFiles.h"
#include "platform/Progman.h"
#include "platform/ShellLink.h"
#include "platform/TargetRecords.h"

namespace {

const QString kBreak = QStringLiteral("\r\n\r\n");

// Whether `path` is the file `program` names: the running uninstaller, which goes only after the
// program has ended.
bool IsRunningProgram(const QString& path, const QString& program) {
  struct stat a {}, b {};
  return !program.isEmpty() && ::stat(EncodeText(HostPath(path)).constData(), &a) == 0 &&
         ::stat(EncodeText(program).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class UninstallRun {
 public:
  UninstallRun(InstallerState& state, Design& design, const InstallChoices& choices, InstallView& view)
      : s(state), d(design), c(choices), v(view) {}
  UninstallResult run(bool ask);

 private:
  void filePass();
  // The files earlier versions made that the design as installed no longer names.
  void earlierFilesPass();
  // The machine's own files an installation replaced, given back where nothing stands now.
  void originalsPass();
  void removeLauncher(const QString& line);
  // Whether a launcher or menu file may go: while it is still the file an installation left,
  // when the list of what was made knows it (an older installation's is known by its keys only).
  bool stillAsLeft(const QString& file) const;
  // Whether an installation of the product made the file where there was none.
  bool madeByProduct(const QString& file) const;
  void directoryPass();
  void madeFolderPass();  // after the program group: the menu's folders are empty only then
  void scheduleDeletion();
  // Settles the target's records before anything is removed: a finished installation killed in
  // its last step is brought to its end, an unfinished one undone, and an uninstall killed before
  // is taken up (its design, group and places). False when the run must not go on.
  bool settleRecords();
  bool removeAll();  // the passes, the program group, the registration: false when stopped
  UninstallResult ended(UninstallOutcome outcome) {
    // An early end leaves nothing running: the exit button exits again, the run can be repeated.
    s.UninstallRunning = false;
    v.SetBusy(false);
    return {outcome, errors()};
  }
  bool errors() const { return v.ErrorsTold() > errorsBefore; }

  InstallerState& s;
  Design& d;
  const InstallChoices& c;
  InstallView& v;
  QString target;
  LinePlaces places;  // where the lines lie, taken once the design is loaded
  QStringList lines;
  SharedFileMode sharedMode = SharedFileMode::Ask;
  int removed = 0;
  int errorsBefore = 0;
  UniqueFd targetLock;  // held to the end of the run
  // What the installations into the target made; without it (older installations) the design's
  // lines alone say what goes.
  MadeList made;
  QString records;        // the target's record folder (empty when the store has no place)
  UninstallRecord record;  // this uninstall's journal, or the one of a killed uninstall taken up
  QString group;
  QSet<QString> named;  // the places the design's lines name (full paths), as the file pass met them
};

bool UninstallRun::stillAsLeft(const QString& file) const {
  bool placed = false;
  const PlacePath place = PlaceBelow(QFileInfo(file).path(), file, &placed);
  const auto known = placed ? made.files.constFind(place.full()) : made.files.cend();
  if (known == made.files.cend()) return true;
  struct stat st {};
  return ::lstat(EncodeText(file).constData(), &st) == 0 && S_ISREG(st.st_mode) && IdentityOf(st) == *known;
}

bool UninstallRun::madeByProduct(const QString& file) const {
  bool placed = false;
  const PlacePath place = PlaceBelow(QFileInfo(file).path(), file, &placed);
  return placed && made.madeNew.contains(place.full());
}

void UninstallRun::removeLauncher(const QString& line) {
  const QString name = ParseOutputLine(line).linkName;
  const QString file = DesktopLinkFile(name);
  // Written by an installation of this product that noted it: only while it is still that one.
  if (!stillAsLeft(file)) {
    v.ReportLine(QStringLiteral("-- ") + file);
    return;
  }
  MakeDesktopLink(DesktopLink{{}, name, {}}, false, v, line);
}

void UninstallRun::filePass() {
  const qsizetype count = lines.size();
  // Looked at once for the whole pass: the places' roots, the running program, the design file.
  QHash<QString, QString> rootsOnDisk;
  const auto placeOf = [&rootsOnDisk](const LineDestination& destination, bool* placed) {
    auto root = rootsOnDisk.constFind(destination.root);
    if (root == rootsOnDisk.cend()) root = rootsOnDisk.insert(destination.root, PlaceRootOf(destination.root));
    return SplitPlacePath(*root, HostPath(destination.path), placed);
  };
  struct stat program {};
  const bool programKnown =
      !s.ExecutablePath.isEmpty() && ::stat(EncodeText(s.ExecutablePath).constData(), &program) == 0;
  const auto isRunningProgram = [&](const PlacePath& place) {
    struct stat st {};
    return programKnown && ::stat(EncodeText(place.full()).constData(), &st) == 0 &&
           st.st_dev == program.st_dev && st.st_ino == program.st_ino;
  };
  const QString targetOnDisk = HostPath(target);
  const QString ownDesign = HostPath(target + QLatin1Char('/') + kSetupFileName);
  // The folder of the last file, open: the lines of one folder mostly come together.
  PlacePath openFolder;
  PlaceFolder open;
  for (qsizetype i = count - 1; i >= 0 && !v.StopRequested(); --i) {
    const QString& line = lines[i];
    const OutputLine parsed = ParseOutputLine(line);
    if (parsed.desktop) removeLauncher(line);
    if (!parsed.namesFile()) {
      v.KeepAlive();
      continue;
    }
    const LineDestination destination = DestinationOf(parsed, places);
    const QString& file = destination.path;
    bool placed = false;
    const PlacePath place = placeOf(destination, &placed);
    if (placed) named.insert(place.full());
    if (parsed.code == QLatin1Char('=') || parsed.code == QLatin1Char('~')) {
      int answer = mrYes;
      if (sharedMode == SharedFileMode::Ask)
        answer = v.Ask({question::kRemoveSharedFile,
                        QStringLiteral("Remove possibly shared file ?\r\n(Cancel = Remove None)") + kBreak + file,
                        MsgKind::Warning, mbYes | mbNo | mbCancel | mbAll});
      const SharedFileStep step = DecideSharedFile(sharedMode, answer);
      sharedMode = step.next;
      if (!step.remove) {
        v.ReportLine(QStringLiteral("-- ") + file);
        v.KeepAlive();
        continue;
      }
    }
    if (placed ? isRunningProgram(place) : IsRunningProgram(file, s.ExecutablePath)) {
      // Kept for the deletion after the program has ended, or for the user with the leftovers.
      v.ReportLine(QStringLiteral("-- ") + file);
      v.KeepAlive();
      continue;
    }
    const bool inTarget = place.root == targetOnDisk;
    if (parsed.kind == LineKind::UninstallOnly && made.present) {
      // A file the application made: removed when an installation's design named it, and only a
      // regular file inside the target, reached without a link.
      if (!placed || !inTarget || !made.uninstallOnly.contains(place.full().toLower())) {
        v.ReportLine(QStringLiteral("-- ") + file);
        v.KeepAlive();
        continue;
      }
      const PlaceFolder folder = OpenPlaceFolder(place.folder());
      struct stat st {};
      if (folder.link.isEmpty() && (!folder.fd.ok() || !EntryAt(folder.fd.get(), place.name(), st))) {
        v.ReportLine(QStringLiteral("rf ") + file);  // not there: nothing to remove
        v.KeepAlive();
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        v.ReportLine(QStringLiteral("-- ") + file);
        v.KeepAlive();
        continue;
      }
      if (RemoveInFolder(folder, place).removed) ++removed;
      v.ReportLine(QStringLiteral("rf ") + file);
      v.Wait(s.FileDelayHalf);
      continue;
    }
    // Only what an installation made, and only while it is still that file: an edited design
    // cannot widen the uninstall, and a file the user changed is theirs.
    const auto madeFile = made.files.constFind(place.full());
    if (!placed || (made.present && madeFile == made.files.cend())) {
      v.ReportLine(QStringLiteral("-- ") + file);
      v.KeepAlive();
      continue;
    }
    // A link planted in the target goes itself; elsewhere links are the user's or the system's.
    // The installed design is the uninstaller's own file, settings changed in it or not.
    if (const PlacePath folder = place.folder(); !open.fd.ok() || folder.root != openFolder.root || folder.parts != openFolder.parts) {
      openFolder = folder;
      open = OpenPlaceFolder(folder);
    }
    const RemovalOutcome outcome =
        RemoveInFolder(open, place, made.present && place.full() != ownDesign ? &*madeFile : nullptr, false, inTarget);
    // A link on the way was taken away: the next file of that folder looks again.
    if (!outcome.link.isEmpty()) open = PlaceFolder();
    if (!outcome.link.isEmpty() && inTarget) v.ReportLine(QStringLiteral("rf ") + outcome.link);
    if (outcome.changed) {
      v.ReportLine(QStringLiteral("-- ") + file);
      v.KeepAlive();
      continue;
    }
    if (outcome.removed) {
      if (++removed == 1) JournalKillPoint("uninstall-file-removed");
      v.Wait(s.FileDelayHalf);
    } else {
      v.KeepAlive();
    }
    v.ReportLine(QStringLiteral("rf ") + file);
    v.SetStatus(QString::number(i));
    v.SetProgress(int(i * 100 / count));
  }
}

void UninstallRun::earlierFilesPass() {
  if (!made.present) return;
  const QString targetOnDisk = HostPath(target);
  const QString ownDesign = HostPath(target + QLatin1Char('/') + kSetupFileName);
  // The menu's files go with the program group, which knows what other products keep in it.
  const MenuPlaces menu = CurrentMenuPlaces();
  QStringList menuFolders;
  for (const QString& folder : {menu.applications, menu.directories, menu.mergedMenus})
    menuFolders << HostPath(folder) + QLatin1Char('/');
  for (auto it = made.filePlaces.crbegin(); it != made.filePlaces.crend() && !v.StopRequested(); ++it) {
    const PlacePath& place = *it;
    const QString file = place.full();
    if (named.contains(file) || file == ownDesign || IsRunningProgram(file, s.ExecutablePath) ||
        std::any_of(menuFolders.cbegin(), menuFolders.cend(), [&](const QString& f) { return file.startsWith(f); }))
      continue;
    struct stat st {};
    if (::lstat(EncodeText(file).constData(), &st) != 0) continue;  // gone already
    const RemovalOutcome outcome = RemoveInPlace(place, &made.files[file], false, place.root == targetOnDisk);
    if (outcome.changed) {
      v.ReportLine(QStringLiteral("-- ") + file);
    } else if (outcome.removed) {
      ++removed;
      v.ReportLine(QStringLiteral("rf ") + file);
    }
    v.KeepAlive();
  }
}

void UninstallRun::originalsPass() {
  for (const auto& [place, kept] : made.originals) {
    struct stat st {};
    if (::lstat(EncodeText(kept).constData(), &st) != 0) continue;  // put back before a kill
    const PlaceFolder folder = OpenPlaceFolder(place.folder());
    if (!folder.fd.ok() || !folder.link.isEmpty()) continue;
    // Only where nothing stands now: a file the user changed since the installation is theirs too.
    if (EntryAt(folder.fd.get(), place.name(), st)) {
      v.ReportLine(QStringLiteral("-- ") + place.full());
      continue;
    }
    if (RestoreKeptFile(place, kept)) v.ReportLine(QStringLiteral("restored ") + place.full());
    v.KeepAlive();
  }
}

void UninstallRun::directoryPass() {
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const std::optional<LineDestination> dir = UninstallDirectory(ParseOutputLine(lines[i]), places);
    if (!dir) continue;
    bool placed = false;
    const PlacePath place = PlaceBelow(dir->root, dir->path, &placed);
    // Only an empty folder goes; one that still holds anything stays. With the list of what was
    // made, only a folder an installation made.
    if (placed && (!made.present || made.madeFolder(place.full()))) RemoveInPlace(place, nullptr, true);
    v.ReportLine(QStringLiteral("RD ") + dir->path);
    v.SetStatus(QString::number(i));
    v.Wait(50);
  }
}

void UninstallRun::madeFolderPass() {
  // The other folders the installations made (for files in sub-folders, the menu's), deepest
  // first, when empty.
  for (auto it = made.folders.crbegin(); it != made.folders.crend(); ++it)
    if (RemoveInPlace(*it, nullptr, true).removed) v.ReportLine(QStringLiteral("RD ") + it->full());
}

void UninstallRun::scheduleDeletion() {
  // A runtime in the store counts one user less; the last one's entry is set aside for the
  // deletion below.
  LetGoOfRuntime(target);
  // The installer's runtime goes with it after the installer has ended, each file only while it
  // is still the one there now (a link into the store: the link itself).
  const QString installerFiles = InstallerDeleteCommand(target);
  DeleteBatchOptions batch;
  batch.testMode = s.testMode();
  batch.delaySeconds = DeferredDeleteDelay();
  // A script started now holds the target's lock until it has ended: an installation started at
  // once waits for it instead of losing its files to it.
  const bool startsNow = s.UseRegRunOnce == 0 || s.UseRegRunOnce == 2 ||
                         ((s.UseRegRunOnce == 1 || s.UseRegRunOnce == 3) && !RunOnceRunsAtLogin());
  const UniqueFd lock = startsNow ? LockForDeletion(target, targetLock.get()) : UniqueFd();
  batch.lockFd = lock.get();
  const QString end = lock.ok() ? EndOfDeletionCommands(target) : QString();
  switch (s.UseRegRunOnce) {
    case 0:
    case 2: RunDeleteBatch(QLatin1Char('a'), installerFiles + RemoveDirCommand(target) + end, batch); break;
    case 1:
    case 3: {
      const RunOnceOptions options{target, batch};
      SetRunOnceValue(QStringLiteral("Korv_Del01"), installerFiles, true, options);
      SetRunOnceValue(QStringLiteral("Korv_Del02"), RemoveDirCommand(target) + end, true, options);
      break;
    }
    default: break;
  }
}

bool UninstallRun::settleRecords() {
  records = TargetRecordDir(target);
  if (records.isEmpty()) return true;
  const QString dir = records + QLatin1Char('/');
  const bool journaled = ExistsAt(dir + QStringLiteral("made")) || ExistsAt(dir + QStringLiteral("run")) ||
                         ExistsAt(dir + QStringLiteral("made.new")) || HasUninstallRecord(records);
  CompleteFinishedRun(records);
  if (UnfinishedRun(records).readable) {
    const JournalUndoResult undone = UndoInstallation(records, d.OutputList(), s, v);
    v.ReportLine(QStringLiteral("Unfinished installation into ") + target + QStringLiteral(" undone: ") +
                 QString::number(undone.removed) + QStringLiteral(" files removed, ") +
                 QString::number(undone.restored) + QStringLiteral(" restored"));
  }
  record = ReadUninstallRecord(records);
  made = ReadMadeList(target);
  if (record.present) {
    // Taken up where it was killed: with the design, group and places it started with (the
    // design in the target may be gone already).
    if (d.Load(UninstallDesignFile(records)) != DesignLoad::Loaded) {
      v.Tell({box::kBadSetupData, TellKind::Error, QStringLiteral("ERROR in Setup Configuration !")});
      return false;
    }
    s.AppName = d.AppName();
    s.WinDir = record.winDir;
    s.WinSysDir = record.winSysDir;
    s.DocumentsDir = record.documentsDir;
    s.AllUsersMode = record.allUsersMode;
    s.UseRegRunOnce = record.useRegRunOnce;
    group = record.group;
    if (!record.madeList) made = MadeList();
    return true;
  }
  // With a journal in any state the list of what was made bounds the uninstall: without one left
  // (the only installation was undone just now) nothing is removed by name.
  if (journaled && !made.present) {
    v.Tell({box::kNothingToUninstall, TellKind::Warning, QStringLiteral("Nothing to uninstall !")});
    return false;
  }
  return true;
}

bool UninstallRun::removeAll() {
  places = PlacesOf(target, s);
  v.SetBusy(true);
  filePass();
  if (v.StopRequested()) return false;
  earlierFilesPass();
  if (v.StopRequested()) return false;
  originalsPass();
  JournalKillPoint("uninstall-files-removed");

  // Out of the folders about to be removed.
  SetCurrentFolder(QStringLiteral("/"));
  v.Wait(100);
  directoryPass();
  JournalKillPoint("uninstall-folders-removed");
  v.SetProgress(0);
  v.Wait(1000);
  SetCurrentFolder(s.SourceDir);

  v.HideWelcomePanel();
  v.SetStatus(QStringLiteral("REMOVED FILES: ") + QString::number(removed));
  v.Repaint();
  RemoveProgramGroup({lines, record.present ? record.target : c.target, group, s, nullptr,
                      [this](const QString& file) { return stillAsLeft(file); },
                      [this](const QString& file) { return madeByProduct(file); }},
                     v);
  JournalKillPoint("uninstall-group-removed");
  madeFolderPass();
  v.SetBusy(false);
  UnregisterUninstallEntry(s.AppName);
  JournalKillPoint("uninstall-unregistered");
  if (!records.isEmpty()) MarkUninstallRemoved(records);
  JournalKillPoint("uninstall-marked");
  return true;
}

UninstallResult UninstallRun::run(bool ask) {
  v.HideWelcomeChoices();
  if (s.UninstallRunning) return {UninstallOutcome::NotStarted, false};
  v.SetApplicationTitle(QStringLiteral("Uninstall"));
  if (ask && v.Ask({question::kUninstallApplication,
                    s.AppName + kBreak + QStringLiteral("Do you want to UNINSTALL this application ?   "),
                    MsgKind::Confirmation, mbYes | mbNo}) != mrYes)
    return {UninstallOutcome::NotStarted, false};

  s.UninstallRunning = true;
  v.Repaint();
  s.StopRequest = false;
  errorsBefore = v.ErrorsTold();
  v.ClearReport();

  const bool showLeftovers = c.showLeftovers;
  sharedMode = c.askDeleteShared ? SharedFileMode::Ask : SharedFileMode::RemoveAll;
  target = c.target.trimmed();
  group = c.group;
  const bool takenUp = HasUninstallRecord(TargetRecordDir(target));
  if ((!takenUp && !IsRegularFileAt(HostPath(QDir(s.SourceDir).filePath(kSetupFileName)))) || !DirExists(target)) {
    v.Tell({box::kNothingToUninstall, TellKind::Warning, QStringLiteral("Nothing to uninstall !")});
    return ended(UninstallOutcome::NothingToUninstall);
  }
  const auto refuseUnsafe = [this](const UnsafePlace& unsafe) {
    v.Tell({box::kUnsafePlace, TellKind::Error,
            QStringLiteral("Nothing uninstalled: ") + unsafe.text() +
                QStringLiteral(".\r\nRunning as root, the uninstall works only in folders no other user can change.")});
    return ended(UninstallOutcome::Unsafe);
  };
  // The lock and the records are written before the lines are known.
  if (const std::optional<UnsafePlace> unsafe = UnsafeRecordsPlace(TargetRecordDir(target))) return refuseUnsafe(*unsafe);
  bool busy = false;
  targetLock = LockTargetAfterDeletion(target, DeferredDeleteWait(), &busy, [this] { v.KeepAlive(); });
  if (busy) {
    v.Tell({box::kTargetBusy, TellKind::Error, QStringLiteral("Another installation into ") + target + QStringLiteral(" is running.")});
    return ended(UninstallOutcome::Busy);
  }
  // The design in memory is the one the start found; a folder without a good one is said so.
  if (!takenUp) RunHasDesign(s, v);
  if (!settleRecords()) return ended(record.present ? UninstallOutcome::NoDesign : UninstallOutcome::NothingToUninstall);
  lines = d.OutputList();
  if (s.AppName == QLatin1String("?") || lines.isEmpty()) return ended(UninstallOutcome::NoDesign);
  // Such lines are not acted on: an edited design must not reach outside the places.
  if (const QString climbing = ClimbingLinesText(lines); !climbing.isEmpty()) {
    v.Tell({box::kClimbingLines, TellKind::Warning, QStringLiteral("Line(s) with \"..\" not allowed, left alone:") + climbing});
    lines.erase(std::remove_if(lines.begin(), lines.end(), OutputLineClimbs), lines.end());
  }
  if (const QString controls = ControlLinesText(lines); !controls.isEmpty()) {
    v.Tell({box::kControlLines, TellKind::Warning,
            QStringLiteral("Line(s) with a control character not allowed, left alone:") + controls});
    lines.erase(std::remove_if(lines.begin(), lines.end(), OutputLineHasControl), lines.end());
  }
  if (const std::optional<UnsafePlace> unsafe = UnsafePlaceOfRun(target, lines, s)) return refuseUnsafe(*unsafe);

  // Before anything is removed, what the uninstall needs to be finished by the next start.
  if (!record.present && !records.isEmpty()) {
    record = {true, target, s.AppName, group, s.WinDir, s.WinSysDir, s.DocumentsDir, s.AllUsersMode, s.UseRegRunOnce,
              made.present, false};
    if (!BeginUninstallRecord(records, record, d.CopyBytes())) {
      DropUninstallRecord(records);
      v.Tell({box::kJournalNotWritten, TellKind::Error, QStringLiteral("Unable to write the uninstall journal: ") + records});
      return ended(UninstallOutcome::NotStarted);
    }
    JournalKillPoint("uninstall-begun");
  }
  if (!record.removed && !removeAll()) {
    // Stopped by the user, not killed: the uninstall ends here, and is not taken up by itself.
    if (!records.isEmpty()) DropUninstallRecord(records);
    return ended(UninstallOutcome::Stopped);
  }

  v.Wait(1500);
  v.Minimise();
  v.KeepAlive();
  const QString leftover = LeftoverNames(target);
  UninstallOutcome outcome = UninstallOutcome::Removed;
  if (!leftover.isEmpty() && showLeftovers) {
    outcome = UninstallOutcome::LeftOver;
  } else {
    scheduleDeletion();
    JournalKillPoint("uninstall-scheduled");
  }
  // The records go last: until then the next start finishes the uninstall.
  ForgetMadeList(target);
  JournalKillPoint("uninstall-records-dropped");
  v.Tell({box::kUninstallDone, TellKind::Information, QStringLiteral("Uninstall finished OK.")});
  v.Repaint();

  if (outcome == UninstallOutcome::LeftOver) {
    if (v.Ask({question::kRemoveLeftoversManually,
               QStringLiteral("Some user created files are not removed:") + kBreak + leftover + kBreak +
                   QStringLiteral("Remove manually?"),
               MsgKind::Confirmation, mbYes | mbNo}) == mrYes)
      OpenDocument(target, false, v);
    v.Wait(100);
  }

  s.UninstallRunning = false;
  if (s.testMode())
    v.ShowReport();
  else
    v.Close();
  return {outcome, errors()};
}

// A front end for an uninstall taken up at the start of the program: questions, boxes and the
// report go to the host that starts it.
class TakeUpView : public PlainInstallView {
 public:
  TakeUpView(InstallerState& state, RunHost& host) : PlainInstallView(state), host_(host) {}
  void ReportLine(const QString& text) override { host_.ReportLine(text); }
  void ClearReport() override {}
  void ShowReport() override {}
  void Wait(int) override { host_.KeepAlive(); }
  void KeepAlive() override { host_.KeepAlive(); }

 protected:
  int Answer(const RunQuestion& question) override { return host_.Ask(question); }
  void Show(const RunMessage& message) override { host_.Tell(message); }

 private:
  RunHost& host_;
};

}  // namespace

int DeferredDeleteDelay() {
  bool ok = false;
  const int seconds = qEnvironmentVariable("KORVEX_DELETE_DELAY").trimmed().toInt(&ok);
  return ok && seconds >= 0 && seconds <= 60 ? seconds : 4;
}

int DeferredDeleteWait() { return DeferredDeleteDelay() + 30; }

UninstallResult RunUninstall(InstallerState& state, Design& design, const InstallChoices& choices, InstallView& view,
                             bool ask) {
  return UninstallRun(state, design, choices, view).run(ask);
}

UninstallResult FinishUninstall(const QString& recordDir, const InstallerState& state, RunHost& host) {
  const UninstallRecord record = ReadUninstallRecord(recordDir);
  if (!record.present) return {};
  InstallerState s = state;
  s.UninstallRunning = false;
  s.FileDelay = s.FileDelayHalf = 0;
  TakeUpView view(s, host);
  InstallChoices choices;
  choices.target = record.target;
  choices.group = record.group;
  // Shared files still there are asked about again (kept unless the answer is yes).
  choices.askDeleteShared = true;
  host.ReportLine(QStringLiteral("Unfinished uninstall of ") + record.appName + QStringLiteral(" from ") + record.target +
                  QStringLiteral(" taken up"));
  Design design;
  return UninstallRun(s, design, choices, view).run(false);
}
