#include "engine/InstallRun.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include "base/AtomicWrite.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/DiskHuge.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/OutputLine.h"
#include "core/SourceFolder.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "core/RuntimeFiles.h"
#include "core/RuntimeStore.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "engine/DesktopShortcut.h"
#include "engine/InstallJournal.h"
#include "engine/InstallRules.h"
#include "engine/InstallView.h"
#include "engine/ItemIcons.h"
#include "engine/JournalUndo.h"
#include "engine/ProgramGroups.h"
#include "engine/Registration.h"
#include "engine/UninstallRun.h"
#include "engine/RunPlaces.h"
#include "platform/DeferredDelete.h"
#include "platform/IniProfile.h"
#include "platform/LzExpand.h"
#include "platform/PlaceFiles.h"
#include "platform/ShellLink.h"
#include "platform/SpecialFolders.h"
#include "platform/Progman.h"
#include "platform/TargetRecords.h"

namespace {

const QString kBreak = QStringLiteral("\r\n\r\n");
// The result code after the user cancelled at a disk change: the run ends at once.
constexpr int kDiskCancelled = -1000000;

// A link stood where the run was to write: the run stops (the code ends the copy pass).
constexpr int kLinkMet = -1000001;
// The target folder held an entry its names read earlier did not show: the line is handled again,
// so the overwrite rule sees it.
constexpr int kLookAgain = -1000002;
// Something other than a regular file (a folder, a named pipe, a device, a socket) stands where
// the line's file goes: it is never written into, and never kept as if it were the file.
constexpr int kNotRegularFile = -1000003;

// What the entry of mode `mode` is, for a message: "a folder", "a named pipe (FIFO)", ...
QString KindOfEntry(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a file");
}

class InstallRun {
 public:
  InstallRun(InstallerState& state, Design& design, InstallChoices& choices, InstallView& view)
      : s(state), d(design), c(choices), v(view) {}
  InstallResult run();

 private:
  int ask(const QString& name, const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions = {}) {
    return v.Ask({name, text, kind, buttons, captions});
  }
  void tell(const QString& name, TellKind kind, const QString& text) { v.Tell({name, kind, text}); }
  // An error box told since the run began, or a copy that failed.
  bool errors() const { return v.ErrorsTold() > errorsBefore || copyFailed; }
  // A missing folder is made through the journal; the question about an existing one goes
  // through the front end like the others.
  void makeTargetDir(const QString& root, const QString& dir) {
    const bool existed = DirExists(dir);
    // Walked also when it is there: a link standing for it stops the run.
    if (!makeFolder(root, dir)) {
      if (!stopped)
        tell(box::kFolderNotMade, TellKind::Error,
             QStringLiteral("Unable to create directory : ") + dir + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("Invalid name or no privilege?"));
      code = kDirFailed;
      return;
    }
    code = existed ? MakeTargetDir(dir, s.AskDirOverwrite, v) : kDirReady;
  }
  bool checks();                  // everything asked and checked before the target is touched
  // The folder of `place` opened with every missing folder made (each in the journal first);
  // a link on the way stops the run.
  UniqueFd openFolder(const PlacePath& folder);
  bool makeFolder(const QString& root, const QString& dir);  // false: the run stops
  void linkMet(const QString& link);
  // Writes `from` (expanded with `expand`) to `destination` below `root`: a new file exclusively,
  // an existing one beside it and renamed over it after the old one is kept. A copy code.
  // `opened`, when given, is `from` opened already (OpenSourceFile).
  using OpenedSource = SourceFolder::Opened;
  int writeFile(const QString& root, const QString& destination, const QString& from, bool expand,
                OpenedSource* opened = nullptr);
  // The folder of `path` below `root` as the copy pass keeps it open; with `make`, made when
  // missing (each in the journal first). Null when it cannot be reached (a link met stops the run).
  PlaceFolders::Folder* targetFolder(const QString& root, const QString& path, bool make);
  // Whether a file (not a folder; a link counts by what it leads to) stands at `path` below
  // `root`, its name matched without regard to case: the overwrite check.
  bool targetFileExists(const QString& root, const QString& path);
  bool removeOldFile(const QString& root, const QString& path);  // a "!" line
  bool recordBeforeWrite(const QString& root, const QString& path);  // a file the run writes by name
  void recordAsLeft(const QString& root, const QString& path);
  // The launcher a shortcut text made, as the run left it: the uninstall removes it only while it
  // is still that one (another product's launcher of the same name stays).
  void recordLauncher(const QString& name) {
    const QString file = DesktopLinkFile(name);
    recordAsLeft(QFileInfo(file).path(), file);
  }
  // A file written by name in a folder of its own (a menu file, a launcher) about to be written:
  // made, or kept first when it replaces a file (so an undo of an update puts the earlier
  // installation's back). False when the journal could not take it.
  bool recordWriteAt(const QString& file);
  bool recordBeforeLauncher(const QString& name) { return recordWriteAt(DesktopLinkFile(name)); }
  // Makes the launcher `link` (its report line `shown`), in the journal before and after.
  void makeLauncher(const DesktopLink& link, const QString& shown) {
    if (!recordBeforeLauncher(link.name)) {
      stopped = true;
      return;
    }
    MakeDesktopLink(link, true, v, shown);
    recordLauncher(link.name);
  }
  // The program group's menu files, in the journal like the run's own files.
  class MenuJournal : public MenuFileRecorder {
   public:
    explicit MenuJournal(InstallRun& run) : run_(run) {}
    bool aboutToWrite(const QString& path) override { return run_.recordWriteAt(path); }
    void written(const QString& path) override { run_.recordAsLeft(QFileInfo(path).path(), path); }

   private:
    InstallRun& run_;
  };
  void undo();
  // Folders that code outside this run makes as it needs them (the menu's, the desktop): those
  // missing now are recorded as made by the run, so an undo takes them away again when empty.
  void recordFoldersToBeMade(const QStringList& folders);
  // Puts the installer's runtime into the runtime store and makes the target's korvex-runtime a
  // link to it, each step in the journal first. False when the runtime is to be copied instead
  // (or the run stopped); true also when nothing more is to be done about it.
  bool shareRuntime(const QString& installerFolder);
  // The store entry an update's link named before: let go of once the update has finished.
  std::optional<RuntimeStoreLink> replacedRuntime;
  bool earlierVersionQuestions(const QString& oldCommand);
  // An update of an installation signed with another key than this distribution's (or unsigned
  // over a signed one) installs only when the user says so.
  bool samePublisher();
  // A signed disk distribution's setup data is the publisher's.
  bool setupDataSigned();
  bool directoryPass();
  bool copyPass();                // false when the user cancelled at a disk change
  bool copyLine(qsizetype index); // false: the line is to be handled again (retry)
  InstallResult afterPass();
  void finish();
  QString installerSource() const;

  InstallerState& s;
  Design& d;
  InstallChoices& c;
  InstallView& v;
  QString target;
  QString autoRunFile;
  QStringList lines;
  int fileCounter = 0;
  int code = 0;
  QString sourceFolder;
  // The files the list installs: a launcher is made as its program is copied, so the files after
  // it are read at the source.
  QList<ShippedFile> shippedFiles() const { return ShippedFiles(lines, PlacesOf(target, s), s.SourceDir); }
  QString inTheWay;  // KindOfEntry of what stood where the last file was to go (kNotRegularFile)
  int multiDisk = 0;
  bool diskFolderNaming = false;
  std::unique_ptr<SourceFolder> sourceNames;  // the names of sourceFolder, read once
  int diskNumber = 1;
  QHash<qsizetype, QString> diskNames;  // line index -> its file's place below a disk folder
  qint64 copiedBytes = 0;
  // What the progress bar counts against: SpaceNeedKB without the installer's runtime, which is
  // copied after the pass.
  int progressKB = 1;
  bool waited = false; // the line ended with a pause, which already let the front end catch up
  int errorsBefore = 0;
  bool copyFailed = false;
  UniqueFd targetLock;  // held to the end of the run
  PlaceFolders folders;  // the folders the copy pass writes into, open while it runs
  InstallJournal journal;
  bool stopped = false;  // a link met, or the journal could not be written
  // The files the run writes again after the copy pass (the installer, the setup data), when the
  // pass made them: rewriting such a file needs no kept copy, undoing the run removes it anyway.
  QSet<QString> madeForRewrite;  // their places' full paths
  // The installer as the copy pass left it, when the design lists it: its source and the copy.
  struct {
    PlacePath place;
    dev_t fromDevice = 0;
    ino_t fromInode = 0;
    FileIdentity left;
  } installerCopy;
  bool installerCopied(const QString& installer) const;
};

void InstallRun::recordFoldersToBeMade(const QStringList& folders) {
  for (const QString& folder : folders) {
    bool ok = false;
    const PlacePath missing = PlaceBelow(folder, folder, &ok);
    for (qsizetype n = 1; ok && n <= missing.parts.size(); ++n) journal.folderMayBeMade({missing.root, missing.parts.mid(0, n)});
  }
}

void InstallRun::linkMet(const QString& link) {
  tell(box::kLinkInTheWay, TellKind::Error, QStringLiteral("A link stands in the way, the installation stops:") + kBreak + link);
  stopped = true;
  code = kLinkMet;
}

UniqueFd InstallRun::openFolder(const PlacePath& folder) {
  PlaceFolder open = OpenPlaceFolder(folder, true, [this](const PlacePath& made) { return journal.folderMade(made); });
  if (!open.link.isEmpty()) linkMet(open.link);
  if (open.error == ECANCELED) stopped = true;
  return std::move(open.fd);
}

bool InstallRun::makeFolder(const QString& root, const QString& dir) {
  bool ok = false;
  const PlacePath place = PlaceBelow(root, dir, &ok);
  if (!ok) return false;
  const bool made = openFolder(place).ok();
  if (made) HostPathNoteCreated(place.full());
  return made && !stopped;
}

bool InstallRun::recordBeforeWrite(const QString& root, const QString& path) {
  bool ok = false;
  const PlacePath place = PlaceBelow(root, path, &ok);
  const UniqueFd dir = ok ? openFolder(place.folder()) : UniqueFd();
  if (!dir.ok()) return false;
  if (madeForRewrite.contains(place.full())) return true;
  struct stat st {};
  if (!EntryAt(dir.get(), place.name(), st)) return journal.fileMade(place);
  if (S_ISLNK(st.st_mode)) {
    linkMet(place.full());
    return false;
  }
  return S_ISREG(st.st_mode) && journal.replacing(dir.get(), place);
}

bool InstallRun::recordWriteAt(const QString& file) {
  bool ok = false;
  const PlacePath place = PlaceBelow(QFileInfo(file).path(), file, &ok);
  if (!ok) return false;
  const PlaceFolder dir =
      OpenPlaceFolder(place.folder(), true, [this](const PlacePath& made) { return journal.folderMade(made); });
  if (!dir.fd.ok()) return false;
  struct stat st {};
  if (EntryAt(dir.fd.get(), place.name(), st) && S_ISREG(st.st_mode)) return journal.replacing(dir.fd.get(), place);
  // A link planted at the name is replaced by the new file, never written through.
  return journal.fileMade(place);
}

void InstallRun::recordAsLeft(const QString& root, const QString& path) {
  bool ok = false;
  const PlacePath place = PlaceBelow(root, path, &ok);
  const PlaceFolder dir = OpenPlaceFolder(place.folder());
  struct stat st {};
  if (ok && dir.fd.ok() && EntryAt(dir.fd.get(), place.name(), st) && S_ISREG(st.st_mode)) journal.madeAs(place, st);
}

bool InstallRun::removeOldFile(const QString& root, const QString& path) {
  bool ok = false;
  const PlacePath place = PlaceBelow(root, path, &ok);
  if (!ok) return true;
  const PlaceFolder dir = OpenPlaceFolder(place.folder());
  if (!dir.link.isEmpty()) {
    linkMet(dir.link);
    return false;
  }
  struct stat st {};
  if (!dir.fd.ok() || !EntryAt(dir.fd.get(), place.name(), st)) return true;
  if (S_ISLNK(st.st_mode)) {
    linkMet(place.full());
    return false;
  }
  if (!S_ISREG(st.st_mode)) return true;
  if (!journal.replacing(dir.fd.get(), place)) {
    stopped = true;
    return false;
  }
  RemoveAt(dir.fd.get(), place.name());
  return true;
}

PlaceFolders::Folder* InstallRun::targetFolder(const QString& root, const QString& path, bool make) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  PlaceFolder failure;
  PlaceFolders::Folder* folder =
      folders.open(root, slash <= 0 ? QStringLiteral("/") : path.left(slash), make,
                   [this](const PlacePath& made) { return journal.folderMade(made); }, &failure);
  if (!folder && make) {
    if (!failure.link.isEmpty()) linkMet(failure.link);
    if (failure.error == ECANCELED) stopped = true;
  }
  return folder;
}

bool InstallRun::targetFileExists(const QString& root, const QString& path) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const PlaceFolders::Folder* folder = HasWildcard(name) || name.isEmpty()
                                           ? nullptr
                                           : targetFolder(root, path, false);
  // Wildcards, and a folder that is not there yet or lies outside the place: as the lookup by path.
  if (!folder) return PathExists(path);
  const QString there = folder->resolve(name);
  struct stat st {};
  // Only a regular file is an existing file the overwrite rule may keep; anything else in the way
  // is refused when the copy comes to it.
  return folder->names.contains(there) && ::fstatat(folder->fd.get(), EncodeText(there).constData(), &st, 0) == 0 &&
         S_ISREG(st.st_mode);
}

int InstallRun::writeFile(const QString& root, const QString& destination, const QString& from, bool expand,
                          OpenedSource* opened) {
  OpenedSource own;
  if (!opened) {
    own.fd = OpenSourceFile(from, own.path, own.st);
    opened = &own;
  }
  const QString& source = opened->path;
  const struct stat& fromStat = opened->st;
  const UniqueFd& in = opened->fd;
  if (!in.ok()) return kCopyReadError;
  // A signed disk distribution's file is copied only when its signature is the publisher's, over
  // the very bytes about to be copied.
  if (const Outcome checked = s.Publisher.signedDisks ? CheckSignedSource(s.Publisher, in.get(), source) : Outcome();
      !checked) {
    v.ReportLine(QStringLiteral("** Signature check failed: ") + checked.message());
    return kCopyReadError;
  }

  // An expanded file takes the name its line gives; a copy the source's own (see CopyTargetName).
  const QString wanted = expand ? destination : CopyTargetName(source, destination);
  PlaceFolders::Folder* folder = targetFolder(root, wanted, true);
  if (!folder) return stopped ? kLinkMet : kCopyCreateError;
  const int dirFd = folder->fd.get();
  const QString name = folder->resolve(wanted.mid(wanted.lastIndexOf(QLatin1Char('/')) + 1));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return kCopyCreateError;
  const PlacePath place{folder->place.root, folder->place.parts + QStringList{name}};
  const bool listed = folder->names.contains(name);
  // Looked at even when the names do not show it: the journal must not claim a file it did not make.
  struct stat there {};
  const bool existed = EntryAt(dirFd, name, there);
  if (existed && !listed) {
    // Came in since the names were read: the overwrite rule has not seen it yet.
    PlaceFolders::reread(*folder);
    return kLookAgain;
  }
  if (existed && S_ISLNK(there.st_mode)) {
    linkMet(place.full());
    return kLinkMet;
  }
  if (existed && !S_ISREG(there.st_mode)) {
    inTheWay = KindOfEntry(there.st_mode);
    return kNotRegularFile;
  }
  // Two names of one file: copying would truncate it.
  if (existed && there.st_dev == fromStat.st_dev && there.st_ino == fromStat.st_ino) return kCopySameFile;
  // What the run leaves, as the journal and the uninstaller's copy know it.
  const auto leftAs = [&](const struct stat& left, int result) {
    journal.madeAs(place, left);
    const bool installer = name.compare(QLatin1String("setup.exe"), Qt::CaseInsensitive) == 0;
    if (installer || name.compare(kSetupFileName, Qt::CaseInsensitive) == 0) {
      if (!existed || folder->names.added(name)) madeForRewrite.insert(place.full());
      if (installer) installerCopy = {place, fromStat.st_dev, fromStat.st_ino, IdentityOf(left)};
    }
    return result;
  };
  // A file that already is what the copy would make (bytes, mode and date, as after a reinstall)
  // is left as it is: no write, no kept copy, no trip to the disk. Reported as copied all the same.
  if (existed && !expand) {
    const UniqueFd current = OpenRegularAt(dirFd, name);
    struct stat now {};
    if (current.ok() && ::fstat(current.get(), &now) == 0 && now.st_dev == there.st_dev && now.st_ino == there.st_ino &&
        CopyIsCurrent(in.get(), fromStat, current.get(), now))
      return leftAs(now, int(std::min<qint64>(now.st_size, INT_MAX)));
  }

  // A new file is made under its name; an existing one stays whole until its successor is.
  const mode_t mode = expand ? 0 : ModeAtCreate(fromStat);
  const bool modeAtCreate = mode != 0;
  int result = kCopyCreateError;
  struct stat left {};
  // Writes the line's bytes into `out` (its bits already given, or given by the caller when
  // `modeSet`) and reads back what it left; false ends the copy.
  const auto fill = [&](int out, bool modeSet) {
    result = expand ? (ExpandLzToFd(source, out) == 0 ? 0 : kCopyWriteError) : CopyOpenFile(in.get(), fromStat, out, modeSet);
    if (result >= 0 && ::fstat(out, &left) != 0) result = kCopyCloseError;
    return result >= 0;
  };
  if (existed) {
    // A file this run made itself (an installer the design also lists) needs no keeping: undoing
    // the run removes it anyway.
    const bool madeByRun = folder->names.added(name);
    if (!madeByRun && !journal.replacing(dirFd, place)) {
      stopped = true;
      return kCopyCreateError;
    }
    ReplaceOptions how;
    // The journal's batches put the files on the disk, not each file on its own.
    how.durability = Durability::Batched;
    bool journalled = true;
    how.beforeCreate = [&](const QString& temporary) {
      journalled = journal.temporaryMade({place.root, place.folder().parts << temporary});
      return journalled;
    };
    // The source's bits, given once the copy is whole.
    const FileResult replaced =
        ReplaceAt(dirFd, name, int(fromStat.st_mode & 0777), [&fill](int out) { return fill(out, true); }, how);
    if (!journalled) {
      stopped = true;
      return kCopyCreateError;
    }
    // Not made, not written whole, or not put in place (a full disk shows at the close too).
    if (!replaced.ok()) return result < 0 ? result : kCopyCreateError;
    // Read before the rename: the same file after it.
    return leftAs(left, result);
  }
  if (!journal.fileMade(place)) {
    stopped = true;
    return kCopyCreateError;
  }
  UniqueFd out = CreateAt(dirFd, name, modeAtCreate ? mode : 0600);
  if (!out.ok()) return kCopyCreateError;
  folder->names.add(name);
  HostPathNoteCreated(place.full());
  if (!fill(out.get(), modeAtCreate) || !out.close()) {
    // Nothing half-written stays.
    RemoveAt(dirFd, name);
    return result < 0 ? result : kCopyCloseError;
  }
  return leftAs(left, result);
}

bool InstallRun::shareRuntime(const QString& installerFolder) {
  const RuntimeStorePlan plan = PlanRuntimeStore(installerFolder, target);
  if (!plan.usable()) return false;
  bool placed = false;
  const PlacePath link = PlaceBelow(target, HostPath(target) + QLatin1Char('/') + kRuntimeFolder, &placed);
  if (!placed) return false;
  const std::optional<RuntimeStoreLink> before = RuntimeStoreLinkOf(target);
  QString hash;
  bool recorded = true;
  const QString failure =
      PutRuntimeInStore(plan, installerFolder, target, [&](const QString& entry, const QString& linkTemp) {
        const bool same = before && before->text == plan.storeDir + QLatin1Char('/') + entry;
        recorded = journal.runtimeStoreUsed({plan.storeDir, {entry}}) &&
                   (same || (before ? journal.linkReplaced(link, before->text) : journal.fileMade(link))) &&
                   journal.temporaryMade({link.root, link.folder().parts << linkTemp});
        return recorded;
      }, &hash);
  if (!recorded) {
    stopped = true;
    return false;
  }
  if (failure.isEmpty()) {
    if (before && before->text != plan.storeDir + QLatin1Char('/') + hash) replacedRuntime = before;
    return true;
  }
  // An update keeps the link of the installation it updates; otherwise the copy as before.
  if (!before) return false;
  tell(box::kRuntimeNotCopied, TellKind::Error, failure);
  return true;
}

bool InstallRun::installerCopied(const QString& installer) const {
  if (installerCopy.place.parts.isEmpty()) return false;
  struct stat from {};
  if (::stat(EncodeText(HostPath(installer)).constData(), &from) != 0 || from.st_dev != installerCopy.fromDevice ||
      from.st_ino != installerCopy.fromInode)
    return false;
  // Still the copy the pass left, where the uninstaller is to stand.
  bool ok = false;
  const PlacePath wanted = PlaceBelow(target, HostPath(target + QStringLiteral("/setup.exe")), &ok);
  const PlaceFolder dir = OpenPlaceFolder(installerCopy.place.folder());
  struct stat there {};
  return ok && wanted.full() == installerCopy.place.full() && dir.fd.ok() &&
         EntryAt(dir.fd.get(), installerCopy.place.name(), there) && S_ISREG(there.st_mode) &&
         IdentityOf(there) == installerCopy.left;
}


bool InstallRun::earlierVersionQuestions(const QString& oldCommand) {
  const QString oldFolder = oldCommand.left(std::max<qsizetype>(oldCommand.lastIndexOf(QLatin1Char('/')), 0));
  if (s.UninstallOldVer) {
    RunQuestion uninstall{question::kUninstallOldVersion,
                          s.AppName + QStringLiteral(" is already installed in:") + kBreak + QStringLiteral("    ") +
                              oldFolder + kBreak + QStringLiteral("Do you want to UNINSTALL old version before install ?   "),
                          MsgKind::Confirmation, mbYes | mbNo};
    uninstall.systemBox = true;
    uninstall.caption = QStringLiteral("Korvex");
    uninstall.icon = BoxIcon::Question;
    uninstall.boxButtons = BoxButtons::YesNoDefaultNo;
    if (v.Ask(uninstall) == mrYes) RunProgram(oldCommand, QStringLiteral("/u"), true, v);
  }
  int answer;
  if (c.target != oldFolder) {
    answer = ask(question::kOldOrNewFolder,
                 QStringLiteral("Do you want to INSTALL NEW version in OLD directory:   ") + kBreak + QStringLiteral("    ") +
                     oldFolder + QLatin1Char('/') + kBreak + QStringLiteral("Or in the NEW directory:") + kBreak +
                     QStringLiteral("    ") + c.target,
                 MsgKind::Confirmation, mbYes | mbNo | mbCancel,
                 {QStringLiteral("&Old Dir."), QStringLiteral("&New Dir."), QStringLiteral("&Cancel")});
  } else {
    answer = ask(question::kInstallUpdate, s.AppName + kBreak + QStringLiteral("Do you want to INSTALL UPDATE now ?   "),
                 MsgKind::Confirmation, mbYes | mbCancel);
  }
  if (answer == mrYes) {
    c.target = oldFolder;
    v.ShowChoices(c);
  } else if (answer != mrNo)
    return false;
  if (s.UninstallOldVer) v.Wait(2000);
  return true;
}

bool InstallRun::samePublisher() {
  const QString installed = ReadInstalledPublisherKey(s.AppName);
  if (installed.isEmpty() || installed == s.Publisher.publicKey) return true;
  const QString now = s.Publisher.isSigned()
                          ? QStringLiteral("this update is signed with ANOTHER publisher key: ") + s.Publisher.keyId
                          : QStringLiteral("this update is NOT SIGNED.");
  if (ask(question::kPublisherKeyChanged,
          s.AppName + QStringLiteral(" was installed signed with the publisher key: ") + KeyIdOfPublicKey(installed) +
              kBreak + now + kBreak + QStringLiteral("Install it anyway ?   "),
          MsgKind::Warning, mbYes | mbCancel) == mrYes)
    return true;
  tell(box::kPublisherKeyRefused, TellKind::Warning,
       QStringLiteral("Nothing installed: the update is not signed with the installed publisher key ") +
           KeyIdOfPublicKey(installed));
  return false;
}

// The signature must cover the bytes the design being installed was loaded from, not whatever the
// source folder holds under that name by now.
bool InstallRun::setupDataSigned() {
  if (!s.Publisher.signedDisks) return true;
  QString why;
  if (!d.LoadedFile().isEmpty()) {
    const Outcome checked = CheckSignedBytes(s.Publisher, d.LoadedBytes(), d.LoadedFile());
    if (checked) return true;
    why = checked.message();
  }
  tell(box::kSignatureCheckFailed, TellKind::Error,
       QStringLiteral("Signature check failed, nothing installed: ") + (why.isEmpty() ? kSetupFileName : why));
  return false;
}

bool InstallRun::checks() {
  if (!setupDataSigned()) return false;
  if (s.AskLicense) {
    if (!v.AcceptLicence()) return false;
    v.Repaint();
  }
  v.SetProgress(2);

  const QString oldCommand = ReadUninstallEntry(s.AppName);
  if (oldCommand != QLatin1String("?") && IsRegularFileAt(HostPath(oldCommand))) {
    if (!samePublisher() || !earlierVersionQuestions(oldCommand)) return false;
  } else {
    if (ask(question::kInstallApplication, s.AppName + kBreak + QStringLiteral("Do you want to INSTALL this application ?   "),
            MsgKind::Confirmation, mbYes | mbCancel) != mrYes)
      return false;
    const QString& group = c.group;
    if (IsListedGroup(c.listedGroups, group) &&
        ask(question::kUseExistingGroup, group + kBreak + QStringLiteral("Do you want to use existing group ?   "),
            MsgKind::Confirmation, mbYes | mbCancel) != mrYes)
      return false;
  }

  if (s.AllUsersMode == 2)
    s.AllUsersMode = ask(question::kInstallForAllUsers, QStringLiteral("Do you want to INSTALL for all users ?   "),
                         MsgKind::Confirmation, mbYes | mbNo) == mrYes
                         ? 1
                         : 0;
  s.DocumentsDir = GetDocumentsDir(s.AllUsersMode);
  v.Repaint();

  if (!RunHasDesign(s, v)) return false;

  errorsBefore = v.ErrorsTold();
  copyFailed = false;
  v.ClearReport();
  autoRunFile.clear();
  fileCounter = 0;

  target = c.target.trimmed();
  if (target.size() < 4) {
    tell(box::kWrongTarget, TellKind::Warning, QStringLiteral("Wrong drive and directory !"));
    return false;
  }
  // Compared as folders, so a trailing separator or a "." step cannot slip the source folder past.
  if (QDir::cleanPath(target).toUpper() == QDir::cleanPath(s.SourceDir).toUpper()) {
    tell(box::kAlreadyInstalled, TellKind::Warning, QStringLiteral("Already installed to: ") + target);
    return false;
  }
  lines = d.OutputList();
  // Refused before anything is changed: such a line would write or delete outside its place.
  if (const QString climbing = ClimbingLinesText(lines); !climbing.isEmpty()) {
    tell(box::kClimbingLines, TellKind::Error, QStringLiteral("Line(s) with \"..\" not allowed, nothing installed:") + climbing);
    return false;
  }
  if (const QString controls = ControlLinesText(lines); !controls.isEmpty()) {
    tell(box::kControlLines, TellKind::Error,
         QStringLiteral("Line(s) with a control character not allowed, nothing installed:") + controls);
    return false;
  }
  if (const QString nameless = NamelessFolderLinesText(lines); !nameless.isEmpty()) {
    tell(box::kBadLines, TellKind::Error, QStringLiteral("Bad line(s): a folder line without a folder name, nothing installed:") + nameless);
    return false;
  }
  // As root, only where no other user can swap a folder or plant a link meanwhile.
  if (const std::optional<UnsafePlace> unsafe = UnsafePlaceOfRun(target, lines, s)) {
    tell(box::kUnsafePlace, TellKind::Error,
         QStringLiteral("Nothing installed: ") + unsafe->text() +
             QStringLiteral(".\r\nRunning as root, the installation works only in folders no other user can change."));
    return false;
  }

  const double freeBytes = DiskFreeBytes(target);
  if (freeBytes < 0) {
    tell(box::kTargetDriveNotReady, TellKind::Error, QStringLiteral("Target drive not in function"));
  } else if (s.CheckDiskFree && double(s.SpaceNeedKB) + s.DiskReserveKB > freeBytes / 1024) {
    // The drive letter of the message is the target here: a host path has no drive.
    if (ask(question::kLowDiskSpace,
            QStringLiteral("It appears that there is not enough disk space on: ") + target + QStringLiteral(":  ") + kBreak +
                QStringLiteral("Try to install anyway ?"),
            MsgKind::Confirmation, mbYes | mbCancel) != mrYes)
      return false;
  }
  if (errors() || lines.isEmpty()) return false;

  // One run per target: a second one would write into the same files.
  bool busy = false;
  // A deletion still pending from an uninstall just before is waited for: it would take files of this one.
  targetLock = LockTargetAfterDeletion(target, DeferredDeleteWait(), &busy, [this] { v.KeepAlive(); });
  if (busy) {
    tell(box::kTargetBusy, TellKind::Error, QStringLiteral("Another installation into ") + target + QStringLiteral(" is running."));
    return false;
  }
  // An earlier run into this target that never finished is undone before a new journal starts;
  // one killed in its last step had finished, and is brought to its end.
  CompleteFinishedRun(TargetRecordDir(target));
  if (UnfinishedRun(TargetRecordDir(target)).readable) {
    const JournalUndoResult undone = UndoInstallation(TargetRecordDir(target), lines, s, v);
    v.ReportLine(QStringLiteral("Unfinished installation into ") + target + QStringLiteral(" undone: ") +
                 QString::number(undone.removed) + QStringLiteral(" files removed, ") +
                 QString::number(undone.restored) + QStringLiteral(" restored"));
  }
  // Another product's installation there would be written over, its registration and menu items
  // left pointing at files of this one, and one uninstall would take both: asked first.
  if (const QString other = ReadMadeList(target).appName;
      !other.isEmpty() && other.compare(s.AppName, Qt::CaseInsensitive) != 0 &&
      ask(question::kInstallOverOtherProduct,
          target + kBreak + QStringLiteral("holds an installation of ") + other + QStringLiteral(".") + kBreak +
              QStringLiteral("Do you want to INSTALL ") + s.AppName + QStringLiteral(" into it anyway ?   "),
          MsgKind::Warning, mbYes | mbCancel) != mrYes) {
    tell(box::kOtherProductInTarget, TellKind::Warning,
         QStringLiteral("Nothing installed: ") + target + QStringLiteral(" holds an installation of ") + other + QStringLiteral("."));
    return false;
  }
  // Every change from here on is in the journal first, so an unfinished run can be undone.
  if (!journal.begin(target, s.AppName, c.group)) {
    tell(box::kJournalNotWritten, TellKind::Error,
         QStringLiteral("Unable to write the installation journal: ") + TargetRecordDir(target));
    return false;
  }
  s.InstallRunning = true;
  recordFoldersToBeMade({DesktopDir()});
  v.SetExitCaption(QStringLiteral("&ABORT Setup"));
  // The target is its own place: it and the folders above it may be links.
  makeTargetDir(target, target);
  if (code != 0) return false;
  v.Repaint();
  return true;
}

bool InstallRun::directoryPass() {
  for (qsizetype i = 0; i < lines.size() && code == 0 && !v.StopRequested(); ++i) {
    const QString& line = lines[i];
    const OutputLine parsed = ParseOutputLine(line);
    if (parsed.kind == LineKind::AutoRun) {
      autoRunFile = parsed.body;
    } else if (parsed.kind == LineKind::DeleteOld) {
      if (!removeOldFile(target, target + QLatin1Char('/') + ToHostSeparators(parsed.body))) return false;
    } else if (parsed.kind == LineKind::UninstallOnly) {
      // Known to the uninstall from the journal, as the design stands now: an edit of the
      // installed design later cannot add to them. Only files inside the target.
      const LineDestination file = DestinationOf(parsed, PlacesOf(target, s));
      bool placed = false;
      const PlacePath place = PlaceBelow(file.root, file.path, &placed);
      if (placed && file.root == target && !journal.removedAtUninstall(place)) {
        stopped = true;
        return false;
      }
    } else if (parsed.kind == LineKind::Folder) {
      // The same folder the uninstall removes; a launcher's name after the comma is kept as typed.
      const LineDestination folder = DestinationOf(parsed, PlacesOf(target, s));
      const QString& dir = folder.path;
      if (parsed.desktop) {
        // Without a comma there is no name, and no launcher.
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const DesktopLink link{comma < 0 ? QString() : dir, parsed.linkName, {}};
        const QString shown = comma < 0 ? dir : dir + line.mid(comma);
        if (comma < 0) {
          MakeDesktopLink(link, true, v, shown);
        } else {
          makeLauncher(link, shown);
          if (stopped) return false;
        }
      }
      const QString& root = folder.root;
      makeTargetDir(root, QDir(root).absoluteFilePath(dir));
      if (stopped) return false;
      v.ReportLine(QStringLiteral("MD ") + dir);
      v.Wait(50);
      v.SetStatus(QFileInfo(dir).fileName());
      if (!DirExists(dir)) code = 100;
    }
  }
  if (code != 0 || v.StopRequested()) return false;
  v.Wait(100);
  return true;
}

bool InstallRun::copyLine(qsizetype index) {
  QString line = lines[index];
  const OutputLine parsed = ParseOutputLine(line);
  const LineDestination place = DestinationOf(parsed, PlacesOf(target, s));
  const QString& root = place.root;
  QString destination = place.path;
  // The line's file in the source folder (SourceOf), opened with the one look the copy needs;
  // on disks, when this disk does not hold it, on the next disk the user prepares.
  const auto stored = diskNames.constFind(index);
  const QString diskName = stored != diskNames.cend() ? *stored : QString();
  OpenedSource opened;
  const auto find = [&] {
    if (!sourceNames || sourceNames->dir() != sourceFolder) sourceNames = std::make_unique<SourceFolder>(sourceFolder);
    return SourceOf(parsed, [&](const QString& name) { return sourceNames->open(name, opened); }, diskName);
  };
  LineSource found = find();
  if (multiDisk > 0) {
    while (!found.found()) {
      ++diskNumber;
      sourceFolder = DiskFolder(s.SourceDir, diskNumber, diskFolderNaming);
      if (ask(question::kNextDisk, QStringLiteral("Prepare next disk in ") + kBreak + sourceFolder, MsgKind::Information,
              mbOK | mbCancel) != mrOk) {
        code = kDiskCancelled;
        return true;
      }
      // The disk was prepared just now: its folder is read again.
      sourceNames.reset();
      found = find();
      if (!found.found()) {
        tell(box::kFileNotOnDisk, TellKind::Warning, QStringLiteral("File not found on this disk!") + found.name);
        --diskNumber;
      }
    }
  }
  const QString name = found.name;
  const QString from = sourceFolder + QLatin1Char('/') + ToHostSeparators(name);

  if (c.askOverwrite && targetFileExists(root, destination) && (opened.fd.ok() || PathExists(from))) {
    int answer = mrYes;
    const qint64 difference = PackedFileAge(from) - PackedFileAge(destination);
    if (c.askOverwriteEnabled) {
      switch (DecideOverwrite(difference, s.AskOverwriteMode, true)) {
        case OverwriteStep::Overwrite: break;
        case OverwriteStep::Skip: answer = mrNo; break;
        case OverwriteStep::AskOlder:
          answer = ask(question::kOverwriteOlder,
                       QStringLiteral("OVERWRITE existing file (existing is older)?  ") + kBreak + destination,
                       MsgKind::Confirmation, mbYes | mbNo | mbAll);
          break;
        case OverwriteStep::AskNewer:
          answer = ask(question::kOverwriteNewer,
                       QStringLiteral("OVERWRITE existing file (existing file is NEWER !)?  \r\n(Cancel = Overwrite none Newer)") +
                           kBreak + destination,
                       MsgKind::Warning, mbYes | mbNo | mbCancel | mbAll);
          break;
      }
    }
    if (answer == mrAll || answer == mrCancel) {
      if (answer == mrAll) c.askOverwrite = false;
      if (answer == mrCancel) c.askOverwriteEnabled = false;
      v.ShowChoices(c);
    }
    if (answer == mrNo || (!c.askOverwriteEnabled && DestinationIsNewer(difference))) {
      v.ReportLine(QStringLiteral("-- ") + from + QStringLiteral(" --> ") + destination);
      return true;
    }
  }

  v.ReportLine(QStringLiteral("cp ") + from + QStringLiteral(" --> ") + destination);
  qint64 copied = 0;
  if (name.endsWith(QLatin1Char('_'))) {
    bool named = false;
    const QString expanded = GetExpandedName(from, &named);
    if (named) destination = ReplaceExtension(destination, expanded);
    code = writeFile(root, destination, from, true, opened.fd.ok() ? &opened : nullptr);
    line = LineWithExpandedName(line, destination);
    lines[index] = line;
    d.SetOutputLine(index, line);
  } else {
    code = writeFile(root, destination, from, false, opened.fd.ok() ? &opened : nullptr);
    copied = code;
  }
  if (code == kLookAgain) {
    code = 0;
    return false;
  }
  if (code == kLinkMet || stopped) {
    code = kLinkMet;
    return true;
  }

  if (code < 0) {
    QString text;
    if (code == kCopyReadError)
      text = QStringLiteral("ERROR file read:  ") + kBreak + from;
    else if (code == kNotRegularFile)
      text = QStringLiteral("ERROR file write: ") + kBreak + from + kBreak + destination +
             QStringLiteral(" is not a regular file (") + inTheWay + QStringLiteral("), nothing is written to it!  ");
    else if (code == kCopyCreateError || code == kCopyWriteError)
      text = QStringLiteral("ERROR file write: ") + kBreak + from + kBreak + destination + kBreak +
             QStringLiteral("Target drive might be full or no write privilege!  ");
    else
      text = QStringLiteral("ERROR file copy:  ") + kBreak + from + QStringLiteral("-->") + kBreak + destination;
    const int answer = ask(question::kCopyError, text, MsgKind::Error, mbAbort | mbRetry | mbIgnore);
    if (answer == mrRetry) {
      // The user may have put the file in place meanwhile: the source folder is read again.
      sourceNames.reset();
      code = 0;
      return false;
    }
    copyFailed = true;
    // Ignore goes on with the next line; abort (or closing the box) ends the pass.
    if (answer == mrIgnore) code = 0;
  }
  if (code >= 0) {
    ++fileCounter;
    copiedBytes += copied;
    v.SetStatus(QString::number(fileCounter) + QStringLiteral(" - ") + StoredFileName(name).toLower());
    if (parsed.desktop)
    {
      const DesktopLink link{destination, parsed.linkName, ProgramIcon(destination, shippedFiles())};
      makeLauncher(link, destination + QLatin1Char(',') + line.mid(line.indexOf(QLatin1Char(',')) + 1));
      if (stopped) code = kLinkMet;
    }
  }
  v.SetProgress(CopyProgress(copiedBytes, progressKB));
  v.Wait(s.FileDelay);
  waited = true;
  return true;
}

bool InstallRun::copyPass() {
  // Read as the disk command reads it, so "$5A0" counts here too.
  multiDisk = IniTextToInt(d.Key(setup_key::kSourceSize).trimmed(), 0);
  diskFolderNaming = multiDisk > 0 && IsFirstDiskFolder(s.SourceDir);
  // Disks of the default size (Source_Size 0) need no disk change but may still carry the names.
  diskNames = ReadDiskNames(d.SetupLines());
  sourceFolder = s.SourceDir;
  v.SetBusy(true);

  c.askOverwriteEnabled = true;
  v.ShowChoices(c);
  if (c.askOverwrite && s.AskOverwriteMode == 0) s.AskOverwriteMode = 1;
  if (!c.askOverwrite) s.AskOverwriteMode = 0;
  code = 0;
  diskNumber = 1;
  s.StopRequest = false;
  copiedBytes = 0;
  progressKB = int(std::max<qint64>(1, s.SpaceNeedKB - RuntimeBytes(s.SourceDir) / 1024));

  for (qsizetype i = 0; i < lines.size() && code >= 0 && !v.StopRequested();) {
    const QString& line = lines[i];
    waited = false;
    if (IsCopyLine(line)) {
      if (!copyLine(i)) continue;  // retry: the same line from the start
      if (code == kDiskCancelled) {
        v.SetBusy(false);
        return false;
      }
    }
    ++i;
    if (!waited) v.KeepAlive();
  }
  // An abort or a stop ends the run here: what it did is undone, so nothing more is written.
  if (stopped || code < 0 || v.StopRequested()) {
    v.SetBusy(false);
    return false;
  }
  return journal.sync();
}

QString InstallRun::installerSource() const {
  // After a multi-disk run the source folder is the last disk, which holds no installer: take
  // the one of the folder the program runs from first.
  for (const QString& folder : {s.SourceDir, sourceFolder}) {
    const QString candidate = folder + QStringLiteral("/setup.exe");
    if (IsRegularFileAt(HostPath(candidate))) return candidate;
  }
  return s.ExecutablePath;
}

InstallResult InstallRun::afterPass() {
  const QString installer = installerSource();
  // The pass copied it already when the design lists it (the usual case): not twice.
  if (!installerCopied(installer)) writeFile(target, target + QStringLiteral("/setup.exe"), installer, false);
  folders.clear();  // what follows writes by name; the folders go back to the system
  if (stopped) return {InstallOutcome::Ended, errors()};
  // The copy left as the uninstaller starts on a desktop without Qt only with its runtime: the
  // machine's shared one where it can, else a copy of its own.
  const QString installerFolder = QFileInfo(installer).absolutePath();
  if (!shareRuntime(installerFolder)) {
    if (stopped) return {InstallOutcome::Ended, errors()};
    for (const QString& file : RuntimeFilePaths(installerFolder)) {
      if (recordBeforeWrite(target, target + QLatin1Char('/') + file)) continue;
      if (stopped) return {InstallOutcome::Ended, errors()};
      break;  // something else is in the way: the copy below says what
    }
    const QString runtimeFailure = CopyRuntime(installerFolder, target);
    if (!runtimeFailure.isEmpty()) tell(box::kRuntimeNotCopied, TellKind::Error, runtimeFailure);
  }
  v.SetBusy(false);
  if (c.skipGroup) {
    c.group.clear();
    v.ShowChoices(c);
  }

  const QString installedSetup = HostPath(target + QLatin1Char('/') + kSetupFileName);
  if (!recordBeforeWrite(target, installedSetup)) return {InstallOutcome::Ended, errors()};
  // The installed design: the design with the facts of this installation, written once. It keeps
  // the design's own name (none, when it has none), the one the installation is registered by.
  QByteArray installedDesign = d.CopyBytes();
  const QString& main = setup_key::kMainSection;
  const auto set = [&](const QString& key, const QString& value) {
    if (const auto changed = IniSetValue(installedDesign, main, key, value)) installedDesign = *changed;
  };
  set(setup_key::kSpaceNeed, QString::number(-s.SpaceNeedKB));
  set(setup_key::kDefPath, target);
  set(setup_key::kAllUsers, QString::number(s.AllUsersMode));
  const QString designGroup = IniFindValue(installedDesign, main, setup_key::kDefGroup).value_or(QStringLiteral("?"));
  const QString group = InstalledDefGroup(designGroup, c.group);
  if (group != designGroup) set(setup_key::kDefGroup, group);
  if (QString error; !WriteFileAtomic(installedSetup, installedDesign, &error))
    tell(box::kDesignNotSaved, TellKind::Warning,
         QStringLiteral("Unable to write file: ") + installedSetup + QStringLiteral("\r\n\r\n") + error);

  if (v.StopRequested()) return {InstallOutcome::Ended, errors()};
  v.Wait(500);
  if (code < 0) return {InstallOutcome::Ended, errors()};
  finish();
  return {InstallOutcome::Installed, errors()};
}

void InstallRun::finish() {
  v.SetStatus(QStringLiteral("FILE COPY DONE (") + QString::number(fileCounter) + QStringLiteral(" files, ") +
              QString::number(copiedBytes / 1024) + QStringLiteral(" kB)"));
  v.Repaint();
  if (!errors()) s.InstallRunning = false;

  const ProductFacts product = d.Product();
  journal.registering(ReadUninstallEntryValues(s.AppName));
  const MenuPlaces menu = CurrentMenuPlaces();
  recordFoldersToBeMade({menu.applications, menu.directories, menu.mergedMenus});
  RegisterUninstallEntry({s.AppName, product.version, product.publisher, product.homePage, target, s.Publisher.publicKey});
  v.SetBusy(true);
  MenuJournal menuJournal(*this);
  CreateProgramGroup({d.OutputList(), c.target, c.group, s, &menuJournal}, v);
  v.SetBusy(false);

  v.Wait(500);
  // Dated before the installation counts as finished, so the list of what was made knows the
  // installed design as it stays.
  const QString installedSetup = target + QLatin1Char('/') + kSetupFileName;
  CopyFileDate(sourceFolder + QLatin1Char('/') + kSetupFileName, installedSetup);
  recordAsLeft(target, HostPath(installedSetup));
  if (!journal.finish())
    tell(box::kJournalNotWritten, TellKind::Warning,
         QStringLiteral("Unable to write the installation journal: ") + journal.recordDir());
  else if (replacedRuntime)
    SettleRuntimeUse(replacedRuntime->storeDir, replacedRuntime->hash, target);
  v.Minimise();
  v.KeepAlive();
  v.Wait(500);
  v.Tell({box::kInstallationDone, TellKind::Information, QStringLiteral("Installation done !   "), QStringLiteral("SETUP")});
  v.Repaint();

  if (!autoRunFile.isEmpty() && c.runApplication && !errors() &&
      ask(question::kRunApplication,
          QStringLiteral("Run this application ?   ") + kBreak + s.AppName + kBreak + autoRunFile, MsgKind::Confirmation,
          mbYes | mbNo) == mrYes)
    OpenDocument(target + QLatin1Char('/') + ToHostSeparators(autoRunFile), false, v);
  v.Repaint();
  v.SetBusy(false);

  if (s.UseRegRunOnce == 1 || s.UseRegRunOnce == 3) {
    SetRunOnceValue(QStringLiteral("Korv_Del01"), QString(), false);
    SetRunOnceValue(QStringLiteral("Korv_Del02"), QString(), false);
  }
  if (s.testMode())
    v.ShowReport();
  else
    v.Close();
}

void InstallRun::undo() {
  const bool changed = journal.changed();
  journal.close();
  v.SetStatus(QStringLiteral("UNDO"));
  const JournalUndoResult undone = UndoInstallation(journal.recordDir(), lines, s, v);
  s.InstallRunning = false;
  if (!changed) return;  // ended before it changed anything
  QString text = QStringLiteral("The installation did not finish and has been undone.");
  if (!undone.kept.isEmpty())
    text += kBreak + QStringLiteral("Left as they are (changed, or behind a link):") + QStringLiteral("\r\n") +
            undone.kept.join(QStringLiteral("\r\n"));
  tell(box::kInstallationUndone, TellKind::Information, text);
}

InstallResult InstallRun::run() {
  if (s.InstallRunning) return {InstallOutcome::NotStarted, false};
  InstallResult result{InstallOutcome::Ended, false};
  if (checks() && directoryPass() && copyPass()) result = afterPass();
  // Whatever ended the run before it finished, the machine is given back as it was; the journal's
  // own failure is said first, or the user would not know why.
  if (result.outcome != InstallOutcome::Installed && journal.isOpen()) {
    if (!journal.failure().isEmpty())
      tell(box::kJournalNotWritten, TellKind::Error,
           QStringLiteral("Unable to write the installation journal: ") + journal.recordDir() + kBreak + journal.failure());
    undo();
  }
  if (result.outcome != InstallOutcome::Installed) result.errors = errors();
  return result;
}

}  // namespace

InstallResult RunInstallation(InstallerState& state, Design& design, InstallChoices& choices, InstallView& view) {
  return InstallRun(state, design, choices, view).run();
}
