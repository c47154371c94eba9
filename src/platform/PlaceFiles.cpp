#include "platform/PlaceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/AtomicWrite.h"
#include "base/ControlText.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"

namespace {

QByteArray Native(const QString& name) { return EncodeText(name); }

}  // namespace

PlacePath SplitPlacePath(const QString& root, const QString& path, bool* ok) {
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
  QString base = HostPath(root.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(root));
  while (base != QLatin1String("/") && !IsFolderAt(base)) base = QFileInfo(base).path();
  return base;
}

PlacePath PlaceBelow(const QString& root, const QString& full, bool* ok) {
  // Not cleaned: a ".." must be seen (and refused) by the split, not folded away.
  return SplitPlacePath(PlaceRootOf(root), HostPath(full), ok);
}

PlaceFolder OpenPlaceFolder(const PlacePath& folder, bool make, const std::function<bool(const PlacePath&)>& beforeMake) {
  PlaceFolder result;
  // The root is taken as it is: it may be a link.
  result.fd = UniqueFd(::open(Native(folder.root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!result.fd.ok()) {
    result.error = errno;
    return result;
  }
  PlacePath walkedPlace{folder.root, {}};
  for (const QString& part : folder.parts) {
    walkedPlace.parts << part;
    const QString walked = walkedPlace.full();
    const QByteArray name = Native(part);
    int fd = ::openat(result.fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
      if (beforeMake && !beforeMake(walkedPlace)) {
        result.error = ECANCELED;
        result.fd = UniqueFd();
        return result;
      }
      if (::mkdirat(result.fd.get(), name.constData(), 0755) != 0 && errno != EEXIST) {
        result.error = errno;
        result.fd = UniqueFd();
        return result;
      }
      fd = ::openat(result.fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      result.error = errno;
      struct stat st {};
      // O_NOFOLLOW with O_DIRECTORY reports a link as ELOOP or ENOTDIR: look which it was.
      if ((errno == ELOOP || errno == ENOTDIR) &&
          ::fstatat(result.fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        result.error = ELOOP;
        result.link = walked;
      }
      result.fd = UniqueFd();
      return result;
    }
    result.fd = UniqueFd(fd);
  }
  return result;
}

PlaceFolders::Folder* PlaceFolders::open(const QString& root, const QString& dir, bool make,
                                         const std::function<bool(const PlacePath&)>& beforeMake, PlaceFolder* failure) {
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
