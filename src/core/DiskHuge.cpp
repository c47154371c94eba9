/*
 * Finds the free space for a path that need not exist yet, by climbing to the nearest ancestor
 * that does and querying the file system there.
 */
#include "core/DiskHuge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"

namespace {

bool Present(const QString& path) {
  struct stat st {};
  // stat follows links, so a link that leads nowhere counts as absent and the climb goes on to its
  // parent.
  return ::stat(EncodeText(path).constData(), &st) == 0;
}

}  // namespace

QString NearestExistingAncestor(const QString& target) {
  const QString resolved = target.isEmpty() ? CurrentFolderPath() : HostPath(target);
  QString path = QDir::cleanPath(QFileInfo(resolved).absoluteFilePath());
  while (!Present(path) && path != QLatin1String("/")) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/new" has its only slash at 0 and becomes "/" rather than an empty path, which lets the
    // loop end.
    path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
  }
  return path;
}

double DiskFreeBytes(const QString& target) {
  struct statvfs fs {};
  if (::statvfs(EncodeText(NearestExistingAncestor(target)).constData(), &fs) != 0) return -1;
  return double(fs.f_bavail) * double(fs.f_frsize);
}
