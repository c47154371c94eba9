#include "core/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "base/AsciiCase.h"
#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"
#include "base/TextTrim.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "core/ReportLog.h"
#include "platform/PlaceFiles.h"

bool HasWildcard(const QString& name) {
  return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

namespace {

QByteArray Native(const QString& path) { return EncodeText(path); }

// Plain glob with one backtracking point: linear in practice, no regular expressions.
bool Glob(QStringView pattern, QStringView name) {
  qsizetype p = 0, n = 0, star = -1, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || SameIgnoringAsciiCase(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

// The entry `path` names, following links: the first match in name order that is not a
// directory.
std::optional<struct stat> FirstFileMatch(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString pattern = path.mid(slash + 1);
  struct stat st {};
  if (!HasWildcard(pattern)) {
    if (pattern.isEmpty()) return std::nullopt;
    // Most names are written as they stand on disk: one look. The case-blind lookup only for the rest.
    if (::stat(Native(path).constData(), &st) != 0 && ::stat(Native(HostPath(path)).constData(), &st) != 0)
      return std::nullopt;
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return st;
  }
  QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
  folder = HostPath(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Native(folder).constData()), ::closedir);
  if (!dir) return std::nullopt;
  QStringList names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const QString name = DecodeText(entry->d_name);
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    if (MatchesWildcard(pattern, name)) names << name;
  }
  std::sort(names.begin(), names.end());
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  for (const QString& name : names)
    if (::stat(Native(prefix + name).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) return st;
  return std::nullopt;
}

// DOS dates keep even seconds; round down as the conversion does.
time_t DosSeconds(time_t t) { return t - (((t % 2) + 2) % 2); }

// Gives the open file `fd` the last-write time of `source` at DOS resolution.
void SetDosDate(int fd, const struct stat& source) {
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // only the last-write time is set
  times[1].tv_sec = DosSeconds(source.st_mtim.tv_sec);
  ::futimens(fd, times);
}

}  // namespace

bool MatchesWildcard(const QString& pattern, const QString& name) {
  if (Glob(pattern, name)) return true;
  return pattern.endsWith(QLatin1String(".*")) && Glob(QStringView(pattern).chopped(2), name);
}

bool PathExists(const QString& path) { return FirstFileMatch(path).has_value(); }

qint64 FileSizeOf(const QString& path) {
  const auto st = FirstFileMatch(path);
  return st ? qint64(st->st_size) : -1;
}

bool DirExists(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::stat(Native(HostPath(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeTargetDir(const QString& dir, bool ask, RunHost& host) {
  QString folder = dir;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);

  const auto useExisting = [&](const char* sentence) {
    if (!ask) return kDirReady;
    const QString text = dir + QStringLiteral("\r\n\r\n") + QLatin1String(sentence) + QStringLiteral("\r\n\r\n") +
                         QStringLiteral("Continue installation?");
    return host.Ask({question::kUseExistingFolder, text, MsgKind::Confirmation, mbYes | mbCancel}) == mrYes ? kDirReady
                                                                                                              : kDirDeclined;
  };
  if (PathExists(folder + QStringLiteral("/*.*"))) return useExisting("Directory already exists and is not empty.");
  if (DirExists(folder)) return useExisting("Directory already exists.");
  if (!folder.isEmpty()) MakeFoldersAt(HostPath(folder));
  if (DirExists(folder)) return kDirReady;
  host.Tell({box::kFolderNotMade, TellKind::Error,
             QStringLiteral("Unable to create directory : ") + dir + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("Invalid name or no privilege?")});
  return kDirFailed;
}

QString NormalisedTargetName(const QString& target) {
  const qsizetype start = target.lastIndexOf(QLatin1Char('/')) + 1;
  QString result = target;
  for (qsizetype i = start; i < result.size(); ++i) {
    const char16_t c = result[i].unicode();
    if (i == start && c >= 'a' && c <= 'z') result[i] = QChar(c - 32);
    if (i > start && c >= 'A' && c <= 'Z') result[i] = QChar(c + 32);
  }
  return result;
}

QString CopyTargetName(const QString& source, const QString& target) {
  const qsizetype targetStart = target.lastIndexOf(QLatin1Char('/')) + 1;
  const QString sourceName = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
  if (SameIgnoringAsciiCase(sourceName, target.mid(targetStart))) return target.left(targetStart) + sourceName;
  return NormalisedTargetName(target);
}

void CopyFileBlocks(const QString& source, const QString& target, int& code) {
  code = kCopySameFile;
  if (SameIgnoringAsciiCase(source, target)) return;
  const QString from = HostPath(source);
  const QString to = HostPath(CopyTargetName(from, target));
  const QByteArray fromName = Native(from), toName = Native(to);

  // Two names of one file (a link, another case, a linked folder): copying would truncate it.
  struct stat fromStat {}, toStat {};
  if (::stat(fromName.constData(), &fromStat) == 0 && ::stat(toName.constData(), &toStat) == 0 &&
      fromStat.st_dev == toStat.st_dev && fromStat.st_ino == toStat.st_ino)
    return;

  // O_NONBLOCK keeps a FIFO from hanging the open; only regular files are copied.
  code = kCopyReadError;
  UniqueFd in(::open(fromName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.ok()) return;
  if (::fstat(in.get(), &fromStat) != 0 || !S_ISREG(fromStat.st_mode)) return;

  // Only a regular file is written: a device, FIFO, socket or folder at the target (or a link to
  // one) is never opened for writing, and a link that leads nowhere is not followed. A missing
  // target is made here and nowhere else (O_EXCL), so this call knows which file it created.
  code = kCopyCreateError;
  struct stat existing {};
  const bool existed = ::lstat(toName.constData(), &existing) == 0;
  if (existed && (::stat(toName.constData(), &existing) != 0 || !S_ISREG(existing.st_mode))) return;
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (existed ? 0 : O_CREAT | O_EXCL);
  UniqueFd out(::open(toName.constData(), flags, 0600));
  if (!out.ok()) return;
  struct stat opened {};
  // Something else may have taken the name since the look: what was opened must be that file.
  if (::fstat(out.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (existed && (opened.st_dev != existing.st_dev || opened.st_ino != existing.st_ino)))
    return;
  if (existed && ::ftruncate(out.get(), 0) != 0) return;
  if (!existed) HostPathNoteCreated(to);

  const int copied = CopyOpenFile(in.get(), fromStat, out.get());
  // A failed copy leaves no partial content: a file made here is removed, as long as the name
  // still leads to it; an existing file that was emptied stays empty.
  if (copied < 0 && copied != kCopyCloseError) {
    in.close();
    struct stat now {};
    if (existed)
      (void)::ftruncate(out.get(), 0);
    else if (::lstat(toName.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
      ::unlink(toName.constData());
    out.close();
    code = copied;
    return;
  }
  const bool closedIn = in.close();
  const bool closedOut = out.close();
  code = closedIn && closedOut && copied >= 0 ? copied : kCopyCloseError;
}

UniqueFd OpenSourceFile(const QString& path, QString& resolved, struct stat& st) {
  resolved = path;
  const auto open = [&resolved] {
    return UniqueFd(::open(Native(resolved).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  };
  UniqueFd in = open();
  if (!in.ok() && errno == ENOENT) {
    resolved = HostPath(path);
    if (resolved != path) in = open();
  }
  if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return in;
}

int CopyOpenFile(int in, const struct stat& fromStat, int out, bool modeSet) {
  const BlockCopy copied = CopyFdContent(in, out, fromStat.st_size);
  if (copied.end == BlockCopyEnd::ReadFailed) return kCopyReadError;
  if (copied.end == BlockCopyEnd::WriteFailed) return kCopyWriteError;
  // The source's date and permission bits, set through the open target: no second lookup or
  // open per file, and a read-only mode cannot keep the date from being set.
  SetDosDate(out, fromStat);
  if (!modeSet) ::fchmod(out, fromStat.st_mode & 0777);
  return int(std::min<qint64>(copied.bytes, INT_MAX));
}

mode_t ModeAtCreate(const struct stat& fromStat) {
  const mode_t mode = fromStat.st_mode & 0777;
  return (mode & 0111) == 0 && (mode & ~ProcessUmask()) == mode ? mode : 0;
}

bool CopyIsCurrent(int from, const struct stat& fromStat, int to, const struct stat& toStat) {
  if (!S_ISREG(toStat.st_mode) || toStat.st_size != fromStat.st_size || (toStat.st_mode & 07777) != (fromStat.st_mode & 0777) ||
      toStat.st_mtim.tv_sec != DosSeconds(fromStat.st_mtim.tv_sec) || toStat.st_mtim.tv_nsec != 0)
    return false;
  constexpr size_t kBlock = 64 * 1024;
  const std::unique_ptr<char[]> a(new char[kBlock]), b(new char[kBlock]);
  for (off_t at = 0; at < fromStat.st_size;) {
    const size_t want = size_t(std::min<off_t>(off_t(kBlock), fromStat.st_size - at));
    const ssize_t got = ::pread(from, a.get(), want, at);
    if (got <= 0 || ::pread(to, b.get(), size_t(got), at) != got || std::memcmp(a.get(), b.get(), size_t(got)) != 0)
      return false;
    at += got;
  }
  // The source grew since it was looked at: not the file it was.
  char more = 0;
  return ::pread(from, &more, 1, fromStat.st_size) == 0;
}

void CopyFileDate(const QString& source, const QString& target) {
  UniqueFd in(::open(Native(HostPath(source)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // The target's own name is never followed: a link planted there would date another file.
  UniqueFd out(::open(Native(HostPath(target)).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat st {}, there {};
  if (!in.ok() || !out.ok() || ::fstat(in.get(), &st) != 0 || ::fstat(out.get(), &there) != 0 || !S_ISREG(there.st_mode))
    return;
  SetDosDate(out.get(), st);
}

void CutAtComma(QString& text) {
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma >= 1) text = TrimBlanksAndControls(text.left(comma));
}
