/*
 * Asks and changes things by path through direct system calls, turning each path into bytes with
 * EncodeText and each name that comes back into text with DecodeText, so a returned name can be
 * passed in again. The plain questions share StatAt, which follows links; IsLinkAt and
 * PathFromShownName use lstat and see the link itself. Failures come back as false or as an empty
 * result, without the reason. PathFromShownName builds on FolderEntryNames to find the real entry
 * behind a name Qt has altered.
 */
#include "base/NamedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <QFile>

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
    // For "/a/b/c" the loop makes "/a" and "/a/b", and the mkdir after it makes the last folder.
    // The search starts at 1 so that the root's slash does not yield an empty name.
    const QByteArray above = native.left(slash);
    if (::mkdir(above.constData(), 0777) != 0 && errno != EEXIST) break;
  }
  if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) return false;
  // EEXIST is also what mkdir gives when a regular file has the name, so only this check tells
  // that a folder stands there.
  return IsFolderAt(path);
}

bool SetCurrentFolder(const QString& path) { return !path.isEmpty() && ::chdir(EncodeText(path).constData()) == 0; }

QString CanonicalPathOf(const QString& path) {
  if (path.isEmpty()) return {};
  // With a null buffer realpath allocates the result itself, which must be released with free.
  char* real = ::realpath(EncodeText(path).constData(), nullptr);
  if (!real) return {};
  const QString result = DecodeText(real);
  ::free(real);
  return result;
}

QString CurrentFolderPath() {
  char* here = ::getcwd(nullptr, 0);
  if (!here) return {};
  const QString result = DecodeText(here);
  ::free(here);
  return result;
}

QString RunningProgramPath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink adds no NUL and cuts a long target silently, so a completely filled buffer counts as
  // unknown.
  return n > 0 && n < ssize_t(sizeof self) ? DecodeText(QByteArrayView(self, n)) : QString();
}

bool IsLinkAt(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::lstat(EncodeText(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList FolderEntryNames(const QString& dir) {
  std::vector<QByteArray> names;
  if (DIR* d = ::opendir(EncodeText(dir).constData())) {
    while (const dirent* e = ::readdir(d)) {
      const QByteArray name(e->d_name);
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // Sorted while still bytes: QString compares UTF-16 units, which can order escaped bytes and
  // characters beyond U+FFFF differently.
  std::sort(names.begin(), names.end());
  QStringList decoded;
  for (const QByteArray& name : names) decoded << DecodeText(name);
  return decoded;
}

ShownEntries ShownEntriesOf(const QString& dir) {
  ShownEntries shown;
  DIR* d = dir.isEmpty() ? nullptr : ::opendir(EncodeText(dir).constData());
  if (!d) return shown;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    // Looked up relative to the open folder and with links followed; an entry that cannot be
    // resolved, such as a dangling link, is skipped.
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
    if (S_ISDIR(st.st_mode))
      shown.folders << DecodeText(e->d_name);
    else if (S_ISREG(st.st_mode))
      shown.files << DecodeText(e->d_name);
  }
  ::closedir(d);
  // Equal but for case, the byte order first: the same order on every read.
  const auto byName = [](const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  };
  std::sort(shown.folders.begin(), shown.folders.end(), byName);
  std::sort(shown.files.begin(), shown.files.end(), byName);
  return shown;
}

QString PathFromShownName(const QString& path) {
  if (!path.startsWith(QLatin1Char('/')) || !path.contains(QChar::ReplacementCharacter)) return path;
  struct stat st {};
  if (::lstat(EncodeText(path).constData(), &st) == 0) return path;
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString resolved;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    const QString folder = resolved.isEmpty() ? QStringLiteral("/") : resolved;
    // A component that exists, or is missing but has no U+FFFD, is kept as written.
    if (::lstat(EncodeText(resolved + QLatin1Char('/') + part).constData(), &st) != 0 &&
        part.contains(QChar::ReplacementCharacter)) {
      QString match;
      int matches = 0;
      // Decodes each entry's bytes the way Qt does and compares with the shown name: the bytes
      // "caf\xE9" appear as "caf" plus U+FFFD and match. With "caf\xE8" beside it there are two
      // matches, and the path is returned unchanged rather than guessed.
      for (const QString& entry : FolderEntryNames(folder))
        if (QFile::decodeName(EncodeText(entry)) == part && ++matches == 1) match = entry;
      if (matches != 1) return path;
      resolved += QLatin1Char('/') + match;
      continue;
    }
    resolved += QLatin1Char('/') + part;
  }
  // Splitting dropped a trailing slash, so it is put back.
  return resolved.isEmpty() ? path : (path.endsWith(QLatin1Char('/')) ? resolved + QLatin1Char('/') : resolved);
}
