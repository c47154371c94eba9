#include "base/NamedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/TextFile.h"

namespace {

bool StatAt(const QString& path, struct stat& st) { return !path.isEmpty() && ::stat(EncodeText(path).constData(), &st) == 0; }

}  // namespace

bool IsRegularFileAt(const QString& path) {
  struct stat st {};
  return StatAt(path, st) && S_ISREG(st.st_mode);
}

bool IsFolderAt(const QString& path) {
  struct stat st {};
  return StatAt(path, st) && S_ISDIR(st.st_mode);
}

bool ExistsAt(const QString& path) {
  struct stat st {};
  return StatAt(path, st);
}

bool RemoveFileAt(const QString& path) { return !path.isEmpty() && ::unlink(EncodeText(path).constData()) == 0; }

bool MakeFoldersAt(const QString& path) {
  if (path.isEmpty()) return false;
  QByteArray native = EncodeText(path);
  while (native.size() > 1 && native.endsWith('/')) native.chop(1);
  // Each folder from the top down; one that is already there (or made meanwhile) is fine.
  for (qsizetype slash = native.indexOf('/', 1); slash >= 0; slash = native.indexOf('/', slash + 1)) {
    const QByteArray above = native.left(slash);
    if (::mkdir(above.constData(), 0777) != 0 && errno != EEXIST) break;
  }
  if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) return false;
  return IsFolderAt(path);
}

bool SetCurrentFolder(const QString& path) { return !path.isEmpty() && ::chdir(EncodeText(path).constData()) == 0; }
