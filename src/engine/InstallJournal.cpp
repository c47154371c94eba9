#include "engine/InstallJournal.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include "base/FdWrite.h"
#include "core/FileHelpers.h"
#include "platform/TargetRecords.h"

namespace {

const QString kRunFile = QStringLiteral("run");
const QString kMadeFile = QStringLiteral("made");
const QString kSavedFolder = QStringLiteral("saved");
constexpr int kSyncBatch = 1024;  // entries between two trips to the disk

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool SyncFolder(const QString& dir) {
  const UniqueFd fd(::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.ok() && ::fsync(fd.get()) == 0;
}

}  // namespace

FileIdentity IdentityOf(const struct stat& st) {
  return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
          qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QByteArray JournalField(const QString& text) {
  if (text.isEmpty()) return "%";
  return text.toUtf8().toPercentEncoding("/.,~-_+()[]{}=@^$!*:;<>'\"&#?|\\", " %");
}

QString JournalText(const QByteArray& field) {
  return field == "%" ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

JournalContent ReadJournal(const QString& file) {
  JournalContent content;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return content;
  const QByteArray data = in.readAll();
  QList<QByteArray> lines = data.split('\n');
  lines.removeLast();  // after the last LF: empty, or a line cut short
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const QList<QByteArray> f = lines[n].split(' ');
    if (n == 0 || f[0] == "KORVEX-JOURNAL") {
      if (f.size() != 5 || f[0] != "KORVEX-JOURNAL" || f[1] != "1") {
        if (n == 0) return content;
        continue;
      }
      content.readable = true;
      content.target = JournalText(f[2]);
      content.appName = JournalText(f[3]);
      content.group = JournalText(f[4]);
      continue;
    }
    JournalEntry e;
    e.kind = f[0].size() == 1 ? f[0][0] : 0;
    if (e.kind == 'E') content.finished = true;
    if (e.kind == 'M') content.registering = true;
    if (e.kind == 'E' || e.kind == 'M') {
      content.entries << e;
      continue;
    }
    const int fields = e.kind == 'R' ? 4 : e.kind == 'K' ? 7 : 3;
    if (!QByteArray("DFTRK").contains(e.kind) || f.size() != fields) continue;
    bool ok = false;
    e.place = SplitPlacePath(JournalText(f[1]), JournalText(f[1]) + QLatin1Char('/') + JournalText(f[2]), &ok);
    if (!ok || e.place.parts.isEmpty()) continue;
    if (e.kind == 'R') e.saved = JournalText(f[3]);
    if (e.kind == 'K')
      e.identity = {f[3].toULongLong(), f[4].toULongLong(), f[5].toLongLong(), f[6].toLongLong()};
    content.entries << e;
  }
  return content;
}

bool InstallJournal::begin(const QString& target, const QString& appName, const QString& group) {
  dir_ = TargetRecordDir(target);
  if (dir_.isEmpty() || !QDir().mkpath(dir_ + QLatin1Char('/') + kSavedFolder)) return false;
  fd_ = UniqueFd(::open(Native(dir_ + QLatin1Char('/') + kRunFile).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd_.ok()) return false;
  pending_.clear();
  unsynced_ = savedCount_ = changes_ = 0;
  const QByteArray head = "KORVEX-JOURNAL 1 " + JournalField(TargetIdentity(target)) + ' ' + JournalField(appName) +
                          ' ' + JournalField(group);
  // The first line is on the disk before anything is changed.
  if (!addLine(head, true) || !sync() || !SyncFolder(dir_)) {
    close();
    return false;
  }
  return true;
}

const QByteArray& InstallJournal::rootField(const QString& root) {
  // A run's entries lie in a few places: each is encoded once.
  if (root != lastRoot_) {
    lastRoot_ = root;
    lastRootField_ = JournalField(root);
  }
  return lastRootField_;
}

bool InstallJournal::add(char kind, const PlacePath& place, const QString& extra, bool change) {
  QByteArray line = QByteArray(1, kind) + ' ' + rootField(place.root) + ' ' +
                    JournalField(place.parts.join(QLatin1Char('/')));
  if (!extra.isEmpty()) line += ' ' + JournalField(extra);
  if (change) ++changes_;
  return addLine(line, true);
}

bool InstallJournal::addLine(const QByteArray& line, bool flushNow) {
  if (!fd_.ok()) return false;
  pending_ += line + '\n';
  ++unsynced_;
  if (!flushNow) return true;
  // One write for the entry and the identities collected before it: a killed process has
  // handed it to the system already.
  const bool written = WriteAllToFd(fd_.get(), pending_.constData(), size_t(pending_.size()));
  pending_.clear();
  if (!written) return false;
  return unsynced_ < kSyncBatch || sync();
}

void InstallJournal::madeAs(const PlacePath& file, const struct stat& st) {
  const FileIdentity id = IdentityOf(st);
  addLine("K " + rootField(file.root) + ' ' + JournalField(file.parts.join(QLatin1Char('/'))) + ' ' +
              QByteArray::number(id.device) + ' ' + QByteArray::number(id.inode) + ' ' + QByteArray::number(id.size) +
              ' ' + QByteArray::number(id.modifiedNs),
          false);
}

bool InstallJournal::sync() {
  if (!fd_.ok()) return false;
  if (!pending_.isEmpty()) {
    const bool written = WriteAllToFd(fd_.get(), pending_.constData(), size_t(pending_.size()));
    pending_.clear();
    if (!written) return false;
  }
  unsynced_ = 0;
  return ::fdatasync(fd_.get()) == 0;
}

bool InstallJournal::replacing(int dirFd, const PlacePath& file) {
  const QString savedName = QString::number(++savedCount_);
  const QString savedPath = dir_ + QLatin1Char('/') + kSavedFolder + QLatin1Char('/') + savedName;
  const UniqueFd in = OpenRegularAt(dirFd, file.name());
  struct stat st {};
  if (!in.ok() || ::fstat(in.get(), &st) != 0) return false;
  ::unlink(Native(savedPath).constData());
  UniqueFd out(::open(Native(savedPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok() || CopyFdContent(in.get(), out.get(), st.st_size).end != BlockCopyEnd::Done) return false;
  // Kept with its mode and both dates, so an undo gives the file back as it was.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0 ||
      !out.close())
    return false;
  return add('R', file, savedName) && sync();
}

bool InstallJournal::finish() {
  if (!addLine("E", true) || !sync()) return false;
  // The target's list of what was made: the earlier installations' entries, then this run's.
  const QString made = dir_ + QLatin1Char('/') + kMadeFile;
  const QString runFile = dir_ + QLatin1Char('/') + kRunFile;
  QFile old(made);
  if (!old.exists()) {
    // The first installation into the target: its journal, on the disk already, is the list.
    if (::rename(Native(runFile).constData(), Native(made).constData()) != 0) return false;
  } else {
    const QString fresh = made + QStringLiteral(".new");
    QByteArray content;
    if (old.open(QIODevice::ReadOnly)) content = old.readAll();
    QFile run(runFile);
    if (!run.open(QIODevice::ReadOnly)) return false;
    content += run.readAll();
    {
      UniqueFd out(::open(Native(fresh).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out.ok() || !WriteAllToFd(out.get(), content.constData(), size_t(content.size())) ||
          ::fsync(out.get()) != 0 || !out.close())
        return false;
    }
    if (::rename(Native(fresh).constData(), Native(made).constData()) != 0) return false;
    ::unlink(Native(runFile).constData());
  }
  SyncFolder(dir_);
  close();
  QDir(dir_ + QLatin1Char('/') + kSavedFolder).removeRecursively();
  return true;
}
