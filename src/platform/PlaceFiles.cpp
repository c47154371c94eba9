/*
 * Opens, creates, copies and replaces files relative to open folder descriptors, so that links
 * below a chosen root are not followed. A path is split into a root and plain names, and
 * WalkFolders opens these one after the other, each from the descriptor of the folder before. File
 * contents go through ReplaceAt: it fills a temporary file in the target's folder, sets its mode
 * and renames it over the target. The copy and write functions differ only in what they fill it
 * with. Failures travel as errno values, so these are picked up before another system call can
 * change them.
 */
#include "platform/PlaceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/AtomicWrite.h"
#include "base/ControlText.h"
#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"

namespace {

QByteArray Native(const QString& name) { return EncodeText(name); }

}  // namespace

PlacePath SplitPlacePath(const QString& root, const QString& path, bool* ok) {
  // With the root "/srv/app", the path "/srv/app//a/./b" gives the parts "a" and "b", while
  // "/srv/application" is refused because the comparison includes the slash. The root itself gives
  // no parts. A refused path still returns a place, possibly with ".." among its parts, so the
  // caller must look at `ok`.
  PlacePath place{root, {}};
  const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  // A control character in a name is no name: a NUL would end it where the system reads it.
  bool good = (path.startsWith(base) || path == root) && !HasControlCharacter(root);
  if (good) {
    for (const QString& part : path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      if (part == QLatin1String(".")) continue;
      if (part == QLatin1String("..") || HasControlCharacter(part)) good = false;
      place.parts << part;
    }
  }
  if (place.root.size() > 1 && place.root.endsWith(QLatin1Char('/'))) place.root.chop(1);
  if (ok) *ok = good;
  return place;
}

QString PlaceRootOf(const QString& root) {
  // Climbs to the nearest folder that exists. If only "/opt" exists, "/opt/new/app" gives "/opt",
  // and "new" and "app" become parts that the walk checks and can make.
  QString base = HostPath(root.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(root));
  while (base != QLatin1String("/") && !IsFolderAt(base)) base = QFileInfo(base).path();
  return base;
}

PlacePath PlaceBelow(const QString& root, const QString& full, bool* ok) {
  // Not cleaned: a ".." must be seen (and refused) by the split, not folded away.
  return SplitPlacePath(PlaceRootOf(root), HostPath(full), ok);
}

namespace {

// Walks from the open folder `start` down the names of `folder` (its root names the links met).
PlaceFolder WalkFolders(UniqueFd start, const PlacePath& folder, bool make,
                        const std::function<bool(const PlacePath&)>& beforeMake) {
  PlaceFolder result;
  result.fd = std::move(start);
  if (!result.fd.ok()) {
    result.error = errno;
    return result;
  }
  PlacePath walkedPlace{folder.root, {}};
  for (const QString& part : folder.parts) {
    walkedPlace.parts << part;
    const QByteArray name = Native(part);
    // Opened from the descriptor of the folder before, not by full path, so renaming a folder
    // higher up cannot lead the walk elsewhere. Folders already made stay when a later name fails.
    int fd = ::openat(result.fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
      if (beforeMake && !beforeMake(walkedPlace)) {
        result.error = ECANCELED;
        result.fd = UniqueFd();
        return result;
      }
      // EEXIST means another process made the entry since the first open; the second open then
      // decides whether it is a real folder.
      if (::mkdirat(result.fd.get(), name.constData(), 0755) != 0 && errno != EEXIST) {
        result.error = errno;
        result.fd = UniqueFd();
        return result;
      }
      fd = ::openat(result.fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      // Saved first, because the fstatat below may overwrite errno. The parent's descriptor must
      // stay open until that look is done.
      result.error = errno;
      struct stat st {};
      // O_NOFOLLOW with O_DIRECTORY reports a link as ELOOP or ENOTDIR: look which it was.
      if ((errno == ELOOP || errno == ENOTDIR) &&
          ::fstatat(result.fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        result.error = ELOOP;
        result.link = walkedPlace.full();
      }
      result.fd = UniqueFd();
      return result;
    }
    result.fd = UniqueFd(fd);
  }
  return result;
}

}  // namespace

PlaceFolder OpenPlaceFolder(const PlacePath& folder, bool make, const std::function<bool(const PlacePath&)>& beforeMake) {
  // The root is taken as it is: it may be a link.
  return WalkFolders(UniqueFd(::open(Native(folder.root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), folder, make,
                     beforeMake);
}

PlaceFolder OpenFolderBelow(int dirFd, const QStringList& names, bool make) {
  // Walks from a duplicate, so the caller keeps its own descriptor. Each name must be a single
  // path component: O_NOFOLLOW guards just the last one.
  return WalkFolders(UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)), PlacePath{QStringLiteral("."), names}, make, {});
}

PlaceFolders::Folder* PlaceFolders::open(const QString& root, const QString& dir, bool make,
                                         const std::function<bool(const PlacePath&)>& beforeMake, PlaceFolder* failure) {
  // The NUL keeps root and folder apart, so two different pairs cannot give the same key. A hit
  // returns the folder with the names read at its opening and calls no `beforeMake`; failures are
  // not kept.
  const QString key = root + QChar(0) + dir;
  if (const auto it = folders_.constFind(key); it != folders_.cend()) return it->get();
  bool ok = false;
  const PlacePath place = PlaceBelow(root, dir, &ok);
  PlaceFolder opened;
  if (ok) opened = OpenPlaceFolder(place, make, beforeMake);
  else opened.error = EINVAL;
  if (!opened.fd.ok()) {
    if (failure) *failure = std::move(opened);
    return nullptr;
  }
  constexpr qsizetype kMaxOpen = 256;  // well below the descriptor limit
  // Drops the folders handed out so far, so a returned pointer must not be used after a later
  // open() call.
  if (folders_.size() >= kMaxOpen) folders_.clear();
  auto folder = std::make_shared<Folder>();
  folder->place = place;
  folder->fd = std::move(opened.fd);
  folder->names = FolderNames(folder->fd.get());
  folders_.insert(key, folder);
  return folder.get();
}

bool EntryAt(int dirFd, const QString& name, struct stat& st) {
  return ::fstatat(dirFd, Native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd CreateAt(int dirFd, const QString& name, mode_t mode) {
  // O_EXCL fails with EEXIST on whatever has the name, even a dangling link. The umask still
  // reduces `mode`.
  return UniqueFd(::openat(dirFd, Native(name).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
}

mode_t ProcessUmask() {
  // Read once from the kernel's status of the process: setting the mask to learn it would change
  // it for a moment under any other thread making a file.
  static const mode_t mask = [] {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:")) continue;
        bool ok = false;
        // The mask is octal: "0022" is read as 022, which turns 0666 into 0644. A later change of
        // the mask is not noticed.
        const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return mode_t(value & 0777);
      }
    }
    // No such line: the mask as the whole of it, so that every mode is set explicitly.
    return mode_t(0777);
  }();
  return mask;
}

UniqueFd OpenRegularAt(int dirFd, const QString& name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The type is checked on the
  // descriptor, so it is that of the very file opened.
  UniqueFd fd(::openat(dirFd, Native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.ok() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) return UniqueFd();
  return fd;
}

bool RemoveAt(int dirFd, const QString& name, bool folder) {
  return ::unlinkat(dirFd, Native(name).constData(), folder ? AT_REMOVEDIR : 0) == 0;
}

bool RenameAt(int dirFd, const QString& from, const QString& to) {
  return ::renameat(dirFd, Native(from).constData(), dirFd, Native(to).constData()) == 0;
}

QString TemporaryNameBeside(const QString& name) { return AtomicWriteTempName(name); }

namespace {

FileResult Failed(const QString& what, const QString& file, int error) {
  return {error, what + QLatin1Char(' ') + file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
}

// The folder of `path` opened as the path leads, and the name in it.
UniqueFd OpenFolderOf(const QString& path, QString& name) {
  // "a.txt" leads to ".", "/a.txt" to "/" and "/x/a.txt" to "/x". A path ending in a slash gives
  // an empty name, which ReplaceAt refuses.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  name = path.mid(slash + 1);
  const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
  return UniqueFd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

FileResult ReplaceAt(int dirFd, const QString& name, int mode, const std::function<bool(int fd)>& fill,
                     const ReplaceOptions& options) {
  const QString shown = options.shownAs.isEmpty() ? name : options.shownAs;
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
    return Failed(QStringLiteral("cannot write"), shown, EINVAL);
  // The mode of the file replaced, not of what a link there points to.
  if (mode < 0) {
    struct stat old {};
    mode = EntryAt(dirFd, name, old) && S_ISREG(old.st_mode) ? int(old.st_mode & 07777) : int(0666 & ~ProcessUmask());
  }
  QString temp;
  UniqueFd out;
  // Only a name already taken is worth another try. Mode 0600 keeps the unfinished content from
  // other users until the fchmod.
  for (int attempt = 0; attempt < 100 && !out.ok(); ++attempt) {
    temp = TemporaryNameBeside(name);
    if (options.beforeCreate && !options.beforeCreate(temp)) return Failed(QStringLiteral("cannot write"), shown, ECANCELED);
    // Read and written: a fill may read back what it wrote (to sign it, say).
    out = UniqueFd(::openat(dirFd, Native(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!out.ok() && errno != EEXIST) return Failed(QStringLiteral("cannot write"), shown, errno);
  }
  if (!out.ok()) return Failed(QStringLiteral("cannot write"), shown, EEXIST);
  // `error` is passed by value before the clean-up runs, so closing and removing cannot change the
  // reported cause.
  const auto undo = [&](const QString& what, int error) {
    out = UniqueFd();
    RemoveAt(dirFd, temp);
    return Failed(what, shown, error);
  };
  // Cleared so that a fill failing without a system error is reported as EIO and not with a stale
  // value.
  errno = 0;
  if (!fill(out.get())) return undo(QStringLiteral("cannot write"), errno != 0 ? errno : EIO);
  // Set after the filling, since writing can clear set-user-ID bits; fchmod also ignores the
  // umask.
  if (::fchmod(out.get(), mode_t(mode)) != 0) return undo(QStringLiteral("cannot write"), errno);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (options.durability == Durability::Synced && ::fsync(out.get()) != 0) return undo(QStringLiteral("cannot write"), errno);
  // A delayed write error shows up at the close.
  if (!out.close()) return undo(QStringLiteral("cannot write"), errno);
  if (!RenameAt(dirFd, temp, name)) return undo(QStringLiteral("cannot replace"), errno);
  // The new name on the disk too. A folder that cannot be synced (some file systems refuse) leaves
  // the file in place all the same.
  if (options.durability == Durability::Synced) ::fsync(dirFd);
  return {};
}

FileResult ReplaceAt(const QString& path, int mode, const std::function<bool(int fd)>& fill, const ReplaceOptions& options) {
  QString name;
  const UniqueFd dir = OpenFolderOf(path, name);
  ReplaceOptions named = options;
  if (named.shownAs.isEmpty()) named.shownAs = path;
  if (!dir.ok()) return Failed(QStringLiteral("cannot write"), named.shownAs, errno);
  return ReplaceAt(dir.get(), name, mode, fill, named);
}

void BatchedSyncs::add(int dirFd) {
  struct stat st {};
  if (::fstat(dirFd, &st) != 0) return;
  // Device and inode identify the folder, so one added through several descriptors is synced once.
  const std::pair<quint64, quint64> id{quint64(st.st_dev), quint64(st.st_ino)};
  if (!folders_.contains(id)) folders_.emplace(id, UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)));
}

bool BatchedSyncs::sync() {
  bool ok = true;
  // `ok` stands last so that every folder is synced even after a failure. EINVAL, from file
  // systems that cannot sync a folder, counts as success.
  for (const auto& [id, fd] : folders_) ok = fd.ok() && (::fsync(fd.get()) == 0 || errno == EINVAL) && ok;
  folders_.clear();
  return ok;
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error, int mode) {
  const FileResult result = ReplaceAt(path, mode, [&data](int fd) {
    return WriteAllToFd(fd, data.constData(), size_t(data.size()));
  });
  if (!result.ok() && error) *error = result.message;
  return result.ok();
}

FileResult CopyFileAtomic(int sourceFd, int dirFd, const QString& name, int mode, const ReplaceOptions& options) {
  struct stat st {};
  const bool regular = ::fstat(sourceFd, &st) == 0 && S_ISREG(st.st_mode);
  // Rewinds, as the caller may have read from the descriptor already; its file position is changed
  // by the copy.
  if (!regular || ::lseek(sourceFd, 0, SEEK_SET) != 0)
    return Failed(QStringLiteral("cannot read what is to be copied to"), options.shownAs.isEmpty() ? name : options.shownAs,
                  regular ? errno : EINVAL);
  return ReplaceAt(dirFd, name, mode, [&](int out) {
    const BlockCopy copied = CopyFdContent(sourceFd, out, st.st_size);
    if (copied.end != BlockCopyEnd::Done) {
      if (errno == 0) errno = EIO;
      return false;
    }
    // The times come from before the copy and are set after the last write, which would otherwise
    // renew the modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::futimens(out, times) == 0;
  }, options);
}

FileResult CopyFileAtomic(const QString& source, const QString& target, int mode, const ReplaceOptions& options) {
  const UniqueFd in(::open(Native(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Failed(QStringLiteral("cannot read"), source, in.ok() ? EINVAL : errno);
  QString name;
  const UniqueFd dir = OpenFolderOf(target, name);
  ReplaceOptions named = options;
  if (named.shownAs.isEmpty()) named.shownAs = target;
  if (!dir.ok()) return Failed(QStringLiteral("cannot write"), named.shownAs, errno);
  return CopyFileAtomic(in.get(), dir.get(), name, mode, named);
}
