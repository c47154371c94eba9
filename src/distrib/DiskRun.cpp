#include "distrib/DiskRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/FileHelpers.h"
#include "core/InstallerState.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "distrib/DiskSplit.h"
#include "distrib/DistributionHost.h"
#include "distrib/Runtime.h"
#include "distrib/Signing.h"
#include "platform/PlaceFiles.h"
#include "platform/SpecialFolders.h"

namespace {

// CopyOntoDisk found the name taken on the disk.
constexpr int kCopyTargetThere = -1000;

// Copies `source` to `target` on the disk `disk` as CopyFileBlocks names it, as a new file of the
// folder kept open in `folders` (one look at the folder, no walk per file). A copy code, or
// kCopyTargetThere when the name (in any letter case) is taken already.
int CopyOntoDisk(PlaceFolders& folders, const QString& disk, const QString& source, const QString& target) {
  QString from;
  struct stat fromStat {};
  const UniqueFd in = OpenSourceFile(source, from, fromStat);
  if (!in.ok()) return kCopyReadError;
  const QString wanted = CopyTargetName(from, target);
  const qsizetype slash = wanted.lastIndexOf(QLatin1Char('/'));
  PlaceFolders::Folder* folder = folders.open(disk, wanted.left(slash));
  if (!folder) return kCopyCreateError;
  const QString leaf = wanted.mid(slash + 1);
  if (folder->names.contains(folder->resolve(target.mid(target.lastIndexOf(QLatin1Char('/')) + 1))) ||
      folder->names.contains(folder->resolve(leaf)))
    return kCopyTargetThere;
  const mode_t mode = ModeAtCreate(fromStat);
  const bool modeAtCreate = mode != 0;
  UniqueFd out = CreateAt(folder->fd.get(), leaf, modeAtCreate ? mode : 0600);
  if (!out.ok()) return errno == EEXIST ? kCopyTargetThere : kCopyCreateError;
  folder->names.add(leaf);
  int code = CopyOpenFile(in.get(), fromStat, out.get(), modeAtCreate);
  if (code >= 0 && !out.close()) code = kCopyCloseError;
  // A failed copy leaves nothing half-written on the disk.
  if (code < 0) RemoveAt(folder->fd.get(), leaf);
  return code;
}

const QString kBreak = QStringLiteral("\r\n");

// A stored name below the design folder as a host path.
QString SourcePath(const QString& sourceDir, const QString& name) {
  const QString host = ToHostSeparators(name);
  return sourceDir.isEmpty() ? host : sourceDir + QLatin1Char('/') + host;
}

// Which file a path gives (see DiskFileOf): its device and inode, so two names of one file agree.
QString FileIdentity(const struct stat& st) { return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino); }

// What the split asks of each source file, its identity and its size, from one look at it.
class SourceFacts {
 public:
  explicit SourceFacts(const QString& sourceDir) : sourceDir_(sourceDir) {}
  QString identity(const QString& name) { return of(name).identity; }
  qint64 size(const QString& name) { return of(name).size; }

 private:
  struct Facts {
    QString identity;  // empty: no such file
    qint64 size = -1;  // as FileSizeOf gives it
  };
  const Facts& of(const QString& name) {
    auto it = facts_.constFind(name);
    if (it != facts_.cend()) return *it;
    const QString path = SourcePath(sourceDir_, name);
    Facts facts;
    if (!HasWildcard(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1))) {
      // The name as written first: one look for most files.
      struct stat st {};
      if ((::stat(EncodeText(path).constData(), &st) == 0 ||
           ::stat(EncodeText(HostPath(path)).constData(), &st) == 0) &&
          !S_ISDIR(st.st_mode)) {
        facts.identity = FileIdentity(st);
        facts.size = st.st_size;
      }
    } else {
      // A pattern names the first file it matches; as a name it is no file of its own.
      facts.size = FileSizeOf(path);
    }
    return *facts_.insert(name, facts);
  }

  QString sourceDir_;
  QHash<QString, Facts> facts_;
};

// Turns the busy cursor off on every way out.
class Busy {
 public:
  explicit Busy(RunHost& host) : host_(host) { host_.SetBusy(true); }
  ~Busy() { host_.SetBusy(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  RunHost& host_;
};

// Removes the known entries of one disk folder, opened without following a link, then the
// folder itself; false when it stays. `known` holds lower-case paths below the disk folder, so
// a folder of files kept apart ("1~/name") goes the same way, one level down.
bool RemoveDiskFolder(int parentFd, const QByteArray& name, const QSet<QString>& known, const QString& below = {}) {
  const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  QList<QByteArray> doomed, folders;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    struct stat st {};
    if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString path = below + DecodeText(entry).toLower();
    // Only files the design puts there (or a link of that name, never what it leads to).
    if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && known.contains(path)) doomed << entry;
    if (S_ISDIR(st.st_mode) && below.isEmpty() && known.contains(path + QLatin1Char('/'))) folders << entry;
  }
  for (const QByteArray& entry : doomed) ::unlinkat(fd, entry.constData(), 0);
  for (const QByteArray& entry : folders)
    RemoveDiskFolder(fd, entry, known, DecodeText(entry).toLower() + QLatin1Char('/'));
  ::closedir(dir);
  return ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0;
}

// The saved design onto the first disk, from the design in memory (which the save has just
// written, so the bytes are the file's) with the saved file's date. When files are kept apart in
// folders of the disks, its setup lines map each such line to its file's place; the installation
// reads them there.
bool CopyFirstDiskSetup(const Design& design, const QString& savedFile, const QString& firstDisk,
                        const QHash<QString, QString>& storedNames) {
  const QString copy = HostPath(firstDisk + QLatin1Char('/') + kSetupFileName);
  const QStringList& list = design.OutputList();
  QHash<qsizetype, QString> names;
  // Indexes as the installation loads the list: one entry per stored line, in order.
  for (qsizetype i = 0; i < list.size(); ++i)
    if (const auto it = storedNames.constFind(DiskLineName(list[i])); IsCopyLine(list[i]) && it != storedNames.cend())
      names.insert(i, *it);
  if (!WriteFileAtomic(copy, SetupFileBytes(WithDiskNames(design.SetupLines(), names), list))) return false;
  // Without names to add or drop, the copy is the file as saved, date and all.
  if (names.isEmpty() && ReadDiskNames(design.SetupLines()).isEmpty()) CopyFileDate(savedFile, copy);
  return true;
}

}  // namespace


QString DiskFolderPath(const QString& appOutFolder, int number) {
  return appOutFolder + QStringLiteral("/disk") + QString::number(number);
}

QStringList RemoveOldDiskFolders(const QString& appOutFolder, const QStringList& knownNames) {
  QSet<QString> known;
  for (const QString& name : knownNames) {
    known.insert(name.toLower());
    // The folder of a file kept apart.
    if (const qsizetype slash = name.indexOf(QLatin1Char('/')); slash > 0) known.insert(name.left(slash + 1).toLower());
  }
  QStringList left;
  const QString folder = HostPath(appOutFolder);
  const int fd = ::open(EncodeText(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return left;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return left;
  }
  static const QRegularExpression diskName(QStringLiteral("^disk[1-9][0-9]*$"),
                                           QRegularExpression::CaseInsensitiveOption);
  QList<QByteArray> disks;
  while (const dirent* e = ::readdir(dir))
    if (diskName.match(DecodeText(e->d_name)).hasMatch()) disks << QByteArray(e->d_name);
  for (const QByteArray& name : disks) {
    // The first disk's runtime, by its manifest: files of ours alone, in a real folder.
    struct stat st {};
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      RemoveRuntime(folder + QLatin1Char('/') + DecodeText(name));
    if (!RemoveDiskFolder(fd, name, known)) left << folder + QLatin1Char('/') + DecodeText(name);
  }
  ::closedir(dir);
  return left;
}

DiskRunResult MakeDistributionDisks(InstallerState& state, Design& design, DiskRunHost& host,
                                    const DiskRunOptions& options) {
  DiskRunResult result;
  host.ClearReport();
  // The name the designer shows (a design loaded without one shows the default it was given).
  state.AppName = design.Key(setup_key::kApplicName);
  const auto capacityKB = DiskCapacityKB(design.Key(setup_key::kSourceSize));
  if (!capacityKB) {
    host.Tell({box::kNoDiskSize, TellKind::Warning, QStringLiteral("Specify: Source_Size= in INI file")});
    return result;
  }
  host.OrderOutputList();

  const QString sourceDir = state.SourceDir;
  // The first disk carries Setup.exe with its runtime, laid out fresh beside it from this machine.
  if (!LayOutRuntimeIn(sourceDir, host)) {
    result.outcome = DiskRunOutcome::NoRuntime;
    return result;
  }
  const qint64 runtimeBytes = RuntimeBytes(sourceDir);
  const QString appOut = DistributionFolder(state.AppName);
  QStringList list = design.OutputList();
  // A disk folder is flat: of files whose names would meet there, all but one are kept apart.
  SourceFacts sources(sourceDir);
  const QHash<QString, QString> storedNames =
      DiskStoredNames(list, [&sources](const QString& name) { return sources.identity(name); });
  if (options.removeOldDisks) {
    QStringList known{kSetupFileName, QStringLiteral("setup.exe")};
    for (const QString& line : list)
      if (IsCopyLine(line)) known << StoredFileName(DiskLineName(line));
    known << storedNames.values();
    // A signed build's signatures beside them, and the publisher's key.
    for (qsizetype i = 0, n = known.size(); i < n; ++i) known << known[i] + kSignatureSuffix;
    known << kPublisherKeyFileName;
    RemoveOldDiskFolders(appOut, known);
  }

  QString errors;
  {
    Busy busy(host);
    QStringList planned = list;
    const qint64 capacity = *capacityKB * 1024;
    if (runtimeBytes > capacity) errors += kBreak + QStringLiteral("File too large: ") + kRuntimeFolder;
    const std::vector<DiskStep> steps =
        errors.isEmpty() ? PlanDiskSplit(
                               planned, capacity, [&sources](const QString& name) { return sources.size(name); },
                               runtimeBytes)
                         : std::vector<DiskStep>{};
    int code = 0;
    QString diskFolder;
    PlaceFolders diskFolders;  // each disk's folders open while it is filled
    for (const DiskStep& step : steps) {
      if (step.kind == DiskStep::Kind::Error) {
        errors += kBreak + step.error;
      } else if (step.kind == DiskStep::Kind::NewDisk) {
        result.disks = step.disk;
        diskFolder = DiskFolderPath(appOut, step.disk);
        result.lastDisk = diskFolder;
        // Old disks are never written into: a file left from an earlier split would travel along.
        if (DirExists(diskFolder))
          errors += kBreak + QStringLiteral("Remove old directory: ") + diskFolder;
        else
          code = MakeTargetDir(diskFolder, false, host);
      } else {
        if (step.broughtFrom >= 0) list.swapItemsAt(step.line, step.broughtFrom);
        if (!errors.isEmpty()) break;
        const QString stored = storedNames.value(DiskLineName(list[step.line]), StoredFileName(step.name));
        const QString target = diskFolder + QLatin1Char('/') + stored;
        // A file kept apart goes into its folder on the disk; failing that, the copy fails.
        if (stored.contains(QLatin1Char('/'))) MakeFoldersAt(HostPath(QFileInfo(target).path()));
        code = CopyOntoDisk(diskFolders, diskFolder, SourcePath(sourceDir, step.name), target);
        if (code == kCopyTargetThere) {
          host.Tell({box::kFileTwiceOnDisk, TellKind::Warning, QStringLiteral("File already exists (double use?): ") + step.name});
          CopyFileBlocks(SourcePath(sourceDir, step.name), target, code);
        }
        if (code < 0) {
          errors += kBreak + QStringLiteral("Unable to copy: ") + step.name;
          break;
        }
      }
    }
  }
  if (list != design.OutputList()) design.SetOutputList(list);
  if (errors.isEmpty() && result.disks > 0) {
    const QString failed = CopyRuntime(sourceDir, DiskFolderPath(appOut, 1));
    if (!failed.isEmpty()) errors += kBreak + failed;
  }

  if (!errors.isEmpty()) {
    host.ReportLine(QStringLiteral("OPERATION ABORTED - ERRORS FOUND : ") + kBreak + errors);
    host.ShowReport();
    result.outcome = DiskRunOutcome::Aborted;
    return result;
  }
  // The first disk must carry the design in the order just made; a stale one would send the
  // installer to the wrong disks.
  if (!host.SaveDesign()) {
    result.outcome = DiskRunOutcome::NotSaved;
    return result;
  }
  const QString firstDisk = DiskFolderPath(appOut, 1);
  if (!CopyFirstDiskSetup(design, HostPath(SourcePath(sourceDir, kSetupFileName)), firstDisk, storedNames)) {
    host.Tell({box::kFileNotWritten, TellKind::Error,
               QStringLiteral("Unable to write file: ") + firstDisk + QLatin1Char('/') + kSetupFileName});
    result.outcome = DiskRunOutcome::NotSaved;
    return result;
  }
  if (options.key) {
    QStringList folders;
    for (int n = 1; n <= result.disks; ++n) folders << DiskFolderPath(appOut, n);
    if (QString error; !SignDiskFolders(folders, *options.key, error)) {
      host.Tell({box::kNotSigned, TellKind::Error, QStringLiteral("Not signed: ") + error});
      result.outcome = DiskRunOutcome::NotSigned;
      return result;
    }
  }
  result.outcome = DiskRunOutcome::Created;
  if (host.Ask({question::kDisksCreated,
                QStringLiteral("Distribution Directories created, last one is: ") + kBreak + kBreak + result.lastDisk +
                    kBreak + kBreak + QStringLiteral("Test output now ?"),
                MsgKind::Confirmation, mbYes | mbNo}) == mrYes)
    RunProgram(HostPath(firstDisk + QStringLiteral("/setup.exe")), QString(), true, host);
  return result;
}
