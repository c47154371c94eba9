#include "platform/TargetRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "platform/Registry.h"

QString TargetIdentity(const QString& target) {
  QString path = QDir::cleanPath(QDir(QStringLiteral("/")).absoluteFilePath(target));
  QString rest;
  // The folders still to be made keep their names; the existing part is resolved.
  while (!path.isEmpty() && path != QLatin1String("/") && !IsFolderAt(path)) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    rest = path.mid(slash) + rest;
    path = path.left(std::max<qsizetype>(slash, 1));
  }
  const QString resolved = CanonicalPathOf(path);
  const QString base = resolved.isEmpty() ? path : resolved;
  return base == QLatin1String("/") && !rest.isEmpty() ? rest : base + rest;
}

QString TargetRecordDir(const QString& target) {
  const QString store = RegistryDir();
  if (store.isEmpty()) return {};
  const QByteArray digest =
      QCryptographicHash::hash(EncodeText(TargetIdentity(target)), QCryptographicHash::Sha256).toHex().left(32);
  return store + QStringLiteral("/installs/") + QString::fromLatin1(digest);
}

std::optional<UnsafePlace> UnsafeRecordsPlace(const QString& recordDir, bool always) {
  if (!always && !RunsAsRoot()) return std::nullopt;
  const QString store = RegistryDir();
  if (store.isEmpty()) return std::nullopt;
  if (std::optional<UnsafePlace> unsafe = UnsafePlaceFor(store, true)) return unsafe;
  if (recordDir.isEmpty()) return std::nullopt;
  return UnsafePlaceFor(recordDir, true);
}

UniqueFd LockTarget(const QString& target, bool* busy) {
  if (busy) *busy = false;
  return LockRecordDir(TargetRecordDir(target), busy);
}

UniqueFd LockRecordDir(const QString& dir, bool* busy) {
  if (busy) *busy = false;
  const mode_t mode = ::geteuid() == 0 ? 0755 : 0700;
  if (dir.isEmpty() || UnsafeRecordsPlace(dir)) return UniqueFd();
  const QByteArray lockFile = EncodeText(dir + QStringLiteral("/lock"));
  // The last holder removes the lock file (and the folder) as it drops the records, while another
  // run may have opened that file already: a lock on a file that no longer has the name locks
  // nothing, so the name is looked at again once locked, and the lock taken anew when it moved.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!MakeFoldersAt(dir)) return UniqueFd();
    ::chmod(EncodeText(dir).constData(), mode);
    UniqueFd fd(::open(lockFile.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) {
      if (errno == ENOENT) continue;  // the folder went meanwhile
      return fd;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (busy) *busy = errno == EWOULDBLOCK;
      return UniqueFd();
    }
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) == 0 && ::lstat(lockFile.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
  }
  return UniqueFd();
}

QStringList TargetRecordDirs() {
  const QString store = RegistryDir();
  if (store.isEmpty()) return {};
  const QDir installs(store + QStringLiteral("/installs"));
  QStringList dirs;
  for (const QString& name : installs.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
    dirs << installs.filePath(name);
  return dirs;
}
