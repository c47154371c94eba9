#include "engine/InstallJournal.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "base/ControlText.h"
#include "base/FdWrite.h"
#include "base/KillPoint.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/FileHelpers.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"

namespace {

const QString kRunFile = QStringLiteral("run");
const QString kMadeFile = QStringLiteral("made");
const QString kSavedFolder = QStringLiteral("saved");
const QString kKeptFolder = QStringLiteral("kept");
constexpr int kSyncBatch = 1024;    // changes in a batch at least
constexpr qint64 kSyncPauseMs = 500;  // and the time since the last trip to the disk
constexpr int kSyncLookAgain = 64;    // changes between two looks at the clock after a batch

qint64 NowMs() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

QByteArray Native(const QString& path) { return EncodeText(path); }

bool SyncFolder(const QString& dir) {
  const UniqueFd fd(::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.ok() && ::fsync(fd.get()) == 0;
}

}  // namespace

FileIdentity IdentityOf(const struct stat& st) {
  return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
          qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

// The bytes a field keeps as they are: letters, digits and the marks a path mostly holds. Every
// other byte (a blank, "%", a control, each byte of a character beyond ASCII) is written %XX.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = '0'; c <= '9'; ++c) plain[size_t(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) plain[size_t(c)] = plain[size_t(c - 'A' + 'a')] = true;
  for (const char c : std::string_view("/.,~-_+()[]{}=@^$!*:;<>'\"&#?|\\")) plain[size_t(uchar(c))] = true;
  return plain;
}();

void AppendEscapedBytes(QByteArray& out, const char* bytes, qsizetype size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (qsizetype n = 0; n < size; ++n) {
    const uchar c = uchar(bytes[n]);
    if (kPlainBytes[c]) {
      out += char(c);
    } else {
      const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.append(escaped, 3);
    }
  }
}

// Appends the escaped form of `text` (not empty) to `out`.
void AppendEscaped(QByteArray& out, QStringView text) {
  // Names are mostly ASCII: no conversion to UTF-8 for them.
  const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (!ascii) {
    const QByteArray utf8 = text.toUtf8();
    AppendEscapedBytes(out, utf8.constData(), utf8.size());
    return;
  }
  for (const QChar c : text) {
    if (kPlainBytes[c.unicode()]) {
      out += char(c.unicode());
    } else {
      const char byte = char(c.unicode());
      AppendEscapedBytes(out, &byte, 1);
    }
  }
}

}  // namespace

QByteArray JournalField(const QString& text) {
  if (text.isEmpty()) return "%";
  QByteArray field;
  field.reserve(text.size() + 8);
  AppendEscaped(field, text);
  return field;
}

QString JournalText(const QByteArray& field) {
  return field == "%" ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

namespace {

QByteArray BytesField(const QByteArray& bytes) {
  if (bytes.isEmpty()) return "%";
  QByteArray field;
  AppendEscapedBytes(field, bytes.constData(), bytes.size());
  return field;
}

QByteArray BytesOfField(const QByteArray& field) {
  return field == "%" ? QByteArray() : QByteArray::fromPercentEncoding(field);
}

// The fields of an M entry: the uninstall entry before the run, when they say it (whole).
std::optional<UninstallEntryValues> RegistrationBeforeOf(const QList<QByteArray>& f) {
  if (f.size() < 2 || f[1] != (f.size() == 2 ? "0" : "1") || f.size() % 2 != 0) return std::nullopt;
  UninstallEntryValues before;
  before.present = f[1] == "1";
  for (qsizetype n = 2; n + 1 < f.size(); n += 2) before.values.append({JournalText(f[n]), BytesOfField(f[n + 1])});
  return before;
}

}  // namespace

JournalContent ReadJournal(const QString& file) {
  JournalContent content;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return content;
  content.opened = true;
  QByteArray data = in.readAll();
  // The room reserved and not used yet (or an entry a crash cut short) reads as zero bytes.
  if (const qsizetype end = data.indexOf('\0'); end >= 0) data.truncate(end);
  QList<QByteArray> lines = data.split('\n');
  lines.removeLast();  // after the last LF: empty, or a line cut short
  content.entries.reserve(lines.size());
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
    if (e.kind == 'M') {
      content.registering = true;
      content.registrationBefore = RegistrationBeforeOf(f);
    }
    if (e.kind == 'E' || e.kind == 'M') {
      content.entries << std::move(e);
      continue;
    }
    const bool named = e.kind == 'R' || e.kind == 'O';  // with a kept file's name
    const bool fourth = named || e.kind == 'L';          // the same, or a link's text
    const int fields = fourth ? 4 : e.kind == 'K' ? 7 : 3;
    if (!QByteArray("DFTRKUSLO").contains(e.kind) || f.size() != fields) continue;
    const QString root = JournalText(f[1]), path = JournalText(f[2]);
    if (HasControlCharacter(root) || HasControlCharacter(path) || (fourth && HasControlCharacter(JournalText(f[3])))) {
      // Never a name a run made: the entry is left alone, and said.
      content.refused << QStringLiteral("line ") + QString::number(n + 1) + QStringLiteral(": ") +
                             VisibleControls(QString::fromLatin1(lines[n]));
      continue;
    }
    bool ok = false;
    e.place = SplitPlacePath(root, root + QLatin1Char('/') + path, &ok);
    if (!ok || e.place.parts.isEmpty()) continue;
    if (named) {
      e.saved = JournalText(f[3]);
      // A name of the journal's own saved/ (or kept/) folder, nothing else.
      if (e.saved.isEmpty() || e.saved.contains(QLatin1Char('/')) || e.saved == QLatin1String(".") ||
          e.saved == QLatin1String(".."))
        continue;
    }
    if (e.kind == 'L') e.linkText = JournalText(f[3]);
    if (e.kind == 'K')
      e.identity = {f[3].toULongLong(), f[4].toULongLong(), f[5].toLongLong(), f[6].toLongLong()};
    content.entries << std::move(e);
  }
  return content;
}

bool InstallJournal::begin(const QString& target, const QString& appName, const QString& group) {
  dir_ = TargetRecordDir(target);
  if (dir_.isEmpty() || !MakeFoldersAt(dir_ + QLatin1Char('/') + kSavedFolder)) return false;
  unmap();
  fd_ = UniqueFd(::open(Native(dir_ + QLatin1Char('/') + kRunFile).constData(),
                        O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd_.ok()) return false;
  broken_ = false;
  unsynced_ = savedCount_ = changes_ = 0;
  failure_.clear();
  const QByteArray head = "KORVEX-JOURNAL 1 " + JournalField(TargetIdentity(target)) + ' ' + JournalField(appName) +
                          ' ' + JournalField(group);
  // The first line is written plainly and on the disk before anything is changed or any room is
  // reserved: a run stopped in between (by a file size limit, say) is known to have changed nothing.
  const QByteArray firstLine = head + '\n';
  const bool written = WriteAllToFd(fd_.get(), firstLine.constData(), size_t(firstLine.size()));
  used_ = firstLine.size();
  if (!written || !sync() || !SyncFolder(dir_)) {
    close();
    return false;
  }
  return true;
}

QByteArray InstallJournal::placeFields(char kind, const PlacePath& place) {
  // A run's entries lie in a few places, and mostly one folder after another: the place and the
  // folder are each escaped once, only the name every time.
  if (place.parts.isEmpty()) return QByteArray(1, kind) + ' ' + JournalField(place.root) + " %";
  if (place.root != lastRoot_) {
    lastRoot_ = place.root;
    lastRootField_ = JournalField(place.root);
    lastFolder_.clear();
    lastFolderField_.clear();
  }
  const qsizetype folderParts = place.parts.size() - 1;
  if (lastFolder_.size() != folderParts || !std::equal(lastFolder_.cbegin(), lastFolder_.cend(), place.parts.cbegin())) {
    lastFolder_ = place.parts.mid(0, folderParts);
    lastFolderField_.clear();
    for (const QString& part : std::as_const(lastFolder_)) {
      AppendEscaped(lastFolderField_, part);
      lastFolderField_ += '/';
    }
  }
  QByteArray line;
  line.reserve(lastRootField_.size() + lastFolderField_.size() + place.parts.last().size() + 64);
  line += kind;
  line += ' ';
  line += lastRootField_;
  line += ' ';
  line += lastFolderField_;
  AppendEscaped(line, place.parts.last());
  return line;
}

bool InstallJournal::add(char kind, const PlacePath& place, const QString& extra, bool change) {
  QByteArray line = placeFields(kind, place);
  if (!extra.isEmpty()) line += ' ' + JournalField(extra);
  if (change) ++changes_;
  return addLine(line, true);
}

bool InstallJournal::makeRoom(qint64 bytes) {
  static const qint64 page = std::max<long>(::sysconf(_SC_PAGESIZE), 4096);
  // Reserved on the disk before it is filled, so that filling it never finds the disk full (which
  // would kill the process through the mapping instead of ending the run with a message); in
  // steps growing from a page to a megabyte, so a small journal stays small.
  if (used_ + bytes > reserved_) {
    const qint64 step = std::clamp(reserved_, page, qint64(1) << 20);
    const qint64 reserve = (std::max(used_ + bytes, reserved_ + step) + page - 1) / page * page;
    if (const int failure = ::posix_fallocate(fd_.get(), reserved_, reserve - reserved_); failure != 0) {
      errno = failure;
      return false;
    }
    reserved_ = reserve;
  }
  if (map_ && used_ + bytes <= mapBase_ + window_) return true;
  // A window of the file from the entries on is mapped, not the whole file: the memory a run
  // takes stays the same however long it is. Only its reserved part is ever touched.
  constexpr qint64 kWindow = 1 << 20;
  const qint64 base = used_ / page * page;
  const qint64 window = std::max(kWindow, (used_ - base + bytes + page - 1) / page * page);
  if (map_) ::munmap(map_, size_t(window_));
  map_ = nullptr;
  void* map = ::mmap(nullptr, size_t(window), PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), off_t(base));
  if (map == MAP_FAILED) return false;
  map_ = static_cast<char*>(map);
  mapBase_ = base;
  window_ = window;
  return true;
}

bool InstallJournal::append(const char* bytes, qsizetype size) {
  if (!makeRoom(size)) return false;
  std::memcpy(map_ + (used_ - mapBase_), bytes, size_t(size));
  used_ += size;
  return true;
}

void InstallJournal::unmap() {
  if (map_) ::munmap(map_, size_t(window_));
  map_ = nullptr;
  // The file keeps its entries only: the reserved room goes back.
  if (fd_.ok() && reserved_ > used_) (void)::ftruncate(fd_.get(), used_);
  reserved_ = used_ = mapBase_ = window_ = 0;
}

void InstallJournal::close() {
  unmap();
  fd_ = UniqueFd();
}

bool InstallJournal::failed(const QString& what) {
  if (failure_.isEmpty()) failure_ = what + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
  return false;
}

bool InstallJournal::addLine(QByteArray line, bool change) {
  if (!fd_.ok() || broken_) return false;
  line += '\n';
  // In the page cache at once: a killed process leaves it.
  if (!append(line.constData(), line.size())) {
    broken_ = true;
    return failed(QStringLiteral("an entry could not be written"));
  }
  if (!change) return true;
  if (++unsynced_ < kSyncBatch) return true;
  if (NowMs() - syncedAtMs_ < kSyncPauseMs) {
    unsynced_ = kSyncBatch - kSyncLookAgain;  // the clock is read again some changes later
    return true;
  }
  return sync();
}

void InstallJournal::madeAs(const PlacePath& file, const struct stat& st) {
  const FileIdentity id = IdentityOf(st);
  QByteArray line = placeFields('K', file);
  line += ' ';
  line += QByteArray::number(id.device);
  line += ' ';
  line += QByteArray::number(id.inode);
  line += ' ';
  line += QByteArray::number(id.size);
  line += ' ';
  line += QByteArray::number(id.modifiedNs);
  addLine(std::move(line), false);
}

bool InstallJournal::sync() {
  if (!fd_.ok() || broken_) return false;
  unsynced_ = 0;
  const bool synced = ::fdatasync(fd_.get()) == 0;
  syncedAtMs_ = NowMs();
  return synced || failed(QStringLiteral("it could not be put on the disk"));
}

bool InstallJournal::replacing(int dirFd, const PlacePath& file) {
  const QString savedName = QString::number(++savedCount_);
  const QString savedPath = dir_ + QLatin1Char('/') + kSavedFolder + QLatin1Char('/') + savedName;
  const UniqueFd in = OpenRegularAt(dirFd, file.name());
  struct stat st {};
  const QString keeping = QStringLiteral("the file to be replaced could not be kept: ") + file.full();
  if (!in.ok() || ::fstat(in.get(), &st) != 0) return failed(keeping);
  ::unlink(Native(savedPath).constData());
  // On the same file system a second name keeps the very file opened (a run replaces a file by
  // renaming a new one over it, never by writing into it): no copy and no trip to the disk of
  // its own; the entry goes with the batch. A copy otherwise.
  const QByteArray opened = "/proc/self/fd/" + QByteArray::number(in.get());
  if (::linkat(AT_FDCWD, opened.constData(), AT_FDCWD, Native(savedPath).constData(), AT_SYMLINK_FOLLOW) == 0)
    return add('R', file, savedName);
  UniqueFd out(::open(Native(savedPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok() || CopyFdContent(in.get(), out.get(), st.st_size).end != BlockCopyEnd::Done) return failed(keeping);
  // Kept with its mode and both dates, so an undo gives the file back as it was.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0 ||
      !out.close())
    return failed(keeping);
  return add('R', file, savedName) && sync();
}

bool InstallJournal::registering(const UninstallEntryValues& before) {
  QByteArray line = before.present ? "M 1" : "M 0";
  for (const auto& [name, data] : before.values) {
    line += ' ';
    line += JournalField(name);
    line += ' ';
    line += BytesField(data);
  }
  ++changes_;
  return addLine(std::move(line), true);
}

bool InstallJournal::finish() {
  JournalKillPoint("finish-begin");
  if (!addLine("E", true) || !sync()) return false;
  JournalKillPoint("finish-synced");
  close();
  JournalKillPoint("finish-closed");
  return CompleteFinishedRun(dir_);
}

namespace {

// The whole lines of a journal file: without the room a crash left reserved after them and
// without a last line cut short, so that what follows starts a line of its own.
bool EntryBytes(const QString& file, QByteArray& bytes) {
  bytes.clear();
  QFile in(file);
  if (!in.exists()) return true;
  if (!in.open(QIODevice::ReadOnly)) return false;
  bytes = in.readAll();
  if (const qsizetype end = bytes.indexOf('\0'); end >= 0) bytes.truncate(end);
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes.truncate(bytes.lastIndexOf('\n') + 1);
  return true;
}

bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0;
}

// Whether the kept old file `st` is the file an earlier installation left as `left`: the very
// file (a second name of it), or a copy of it on another file system (same size and date).
bool KeptFileIs(const struct stat& st, const FileIdentity& left) {
  if (quint64(st.st_dev) == left.device) return quint64(st.st_ino) == left.inode;
  return qint64(st.st_size) == left.size &&
         qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == left.modifiedNs;
}

// The files the finished `run` replaced with one of its own that were not files an earlier
// installation of the target left: the machine's own (a user's file, say). Each one's kept old
// file gets a second name in kept/ (it goes from saved/ with the run's end) and an O entry in
// `lines`, for the uninstall to put it back; the first one kept for a place stays the one. Done
// again from the start after a kill: `made` is unchanged until the completion is over.
bool KeepOriginals(const QString& dir, const QString& madeFile, const JournalContent& run, QByteArray& lines) {
  lines.clear();
  QHash<QString, FileIdentity> left;
  QSet<QString> kept;
  int count = 0;
  for (const JournalEntry& e : ReadJournal(madeFile).entries) {
    if (e.kind == 'K') left.insert(e.place.full(), e.identity);
    if (e.kind == 'O') {
      kept.insert(e.place.full());
      count = std::max(count, e.saved.toInt());
    }
  }
  QSet<QString> leftByRun;
  for (const JournalEntry& e : run.entries)
    if (e.kind == 'K') leftByRun.insert(e.place.full());
  // Launchers and menu entries are written by name, and one of another product's (whose uninstall
  // left it as this product's) would come back pointing at nothing: only the design's files.
  const MenuPlaces menu = CurrentMenuPlaces();
  QSet<QString> byName;
  for (const QString& folder : {DesktopDir(), menu.applications, menu.directories, menu.mergedMenus})
    byName << HostPath(folder);
  const QString keptDir = dir + QLatin1Char('/') + kKeptFolder;
  for (const JournalEntry& e : run.entries) {
    // A file removed by a line of the design (no file of the run took its place) is not kept.
    if (e.kind != 'R' || kept.contains(e.place.full()) || !leftByRun.contains(e.place.full()) ||
        byName.contains(e.place.folder().full()))
      continue;
    const QString saved = dir + QLatin1Char('/') + kSavedFolder + QLatin1Char('/') + e.saved;
    struct stat st {};
    if (::lstat(Native(saved).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (const auto earlier = left.constFind(e.place.full()); earlier != left.cend() && KeptFileIs(st, *earlier)) continue;
    if (!MakeFoldersAt(keptDir)) return false;
    const QString name = QString::number(++count);
    const QByteArray keptPath = Native(keptDir + QLatin1Char('/') + name);
    ::unlink(keptPath.constData());  // left by a kill in an earlier try of this completion
    if (::link(Native(saved).constData(), keptPath.constData()) != 0) return false;
    kept.insert(e.place.full());
    lines += "O " + JournalField(e.place.root) + ' ' + JournalField(e.place.parts.join(QLatin1Char('/'))) + ' ' +
             JournalField(name) + '\n';
  }
  if (!lines.isEmpty() && !SyncFolder(keptDir)) return false;
  return true;
}

// Removes the kept old files one by one (a kill in between leaves some, which the next
// completion takes), then their folder.
void DropSaved(const QString& dir) {
  const QString saved = dir + QLatin1Char('/') + kSavedFolder;
  if (!Exists(saved)) return;
  bool first = true;
  for (const QString& name : QDir(saved).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    ::unlink(Native(saved + QLatin1Char('/') + name).constData());
    if (first) JournalKillPoint("finish-saved-one");
    first = false;
  }
  QDir(saved).removeRecursively();
}

}  // namespace

bool CompleteFinishedRun(const QString& dir) {
  if (dir.isEmpty()) return false;
  const QString runFile = dir + QLatin1Char('/') + kRunFile;
  const QString made = dir + QLatin1Char('/') + kMadeFile;
  const QString fresh = made + QStringLiteral(".new");
  if (Exists(runFile)) {
    const JournalContent run = ReadJournal(runFile);
    if (!run.readable || !run.finished) return true;  // not finished: the undo's
    // The earlier installations' entries, then this run's. A `made.new` there now is one a kill
    // left half written while `run` still stood: written again from the start.
    QByteArray content, entries, originals;
    if (!EntryBytes(made, content) || !EntryBytes(runFile, entries) || !KeepOriginals(dir, made, run, originals))
      return false;
    JournalKillPoint("finish-originals-kept");
    content += entries;
    content += originals;
    {
      UniqueFd out(::open(Native(fresh).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out.ok() || !WriteAllToFd(out.get(), content.constData(), size_t(content.size())) ||
          ::fsync(out.get()) != 0 || !out.close())
        return false;
    }
    JournalKillPoint("finish-list-written");
    // The new list is on the disk, name and all, before the journal it holds goes.
    if (!SyncFolder(dir)) return false;
    JournalKillPoint("finish-list-synced");
    if (::unlink(Native(runFile).constData()) != 0) return false;
    JournalKillPoint("finish-run-removed");
  }
  if (!Exists(fresh)) {
    DropSaved(dir);  // left by a kill after the list was in place
    return true;
  }
  // Without `run` it is whole: it went to the disk before `run` was removed.
  if (::rename(Native(fresh).constData(), Native(made).constData()) != 0) return false;
  JournalKillPoint("finish-renamed");
  if (!SyncFolder(dir)) return false;
  JournalKillPoint("finish-folder-synced");
  // Only with the list safely in place: an undo of the run would need them.
  DropSaved(dir);
  return true;
}

void JournalKillPoint(const char* step) { KillPoint(step); }
