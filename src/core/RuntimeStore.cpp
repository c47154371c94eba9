#include "core/RuntimeStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "base/AtomicWrite.h"
#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "base/KillPoint.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"
#include "core/RuntimeFiles.h"
#include "platform/DeferredDelete.h"
#include "platform/Registry.h"
#include "platform/RootPlaces.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"

namespace {

const QString kLockName = QStringLiteral(".lock");
const QString kUnusedSuffix = QStringLiteral(".unused");
const QByteArray kHashHead = "korvex-runtime-store 1\n";
constexpr qsizetype kHashLength = 64;

QByteArray Native(const QString& path) { return EncodeText(path); }

// Clean paths: a link's text names its entry exactly so (RuntimeStoreLinkOf).
QString MachineStoreDir() { return QDir::cleanPath(SystemRoot() + QStringLiteral("/usr/local/lib/korvex/runtimes")); }
QString UserStoreDir() {
  const QString data = XdgDataHome();
  return data.isEmpty() ? QString() : QDir::cleanPath(data + QStringLiteral("/korvex/runtimes"));
}

bool IsHashName(const QString& name) {
  return name.size() == kHashLength && std::all_of(name.begin(), name.end(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

// The hash an entry name of the store stands for, and whether it is an unused one; empty for
// anything else (a filling one, the lock).
QString HashOfEntryName(const QString& name, bool* unused) {
  *unused = false;
  if (IsHashName(name)) return name;
  const QString of = AtomicWriteTargetName(name);
  if (of.endsWith(kUnusedSuffix) && IsHashName(of.chopped(kUnusedSuffix.size()))) {
    *unused = true;
    return of.chopped(kUnusedSuffix.size());
  }
  return {};
}

// Folders "a/b" of a name below the runtime folder, and its leaf.
QString FolderOf(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : name.left(slash);
}
QString LeafOf(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

// Opens the folder `relative` below `root` part by part, never through a link; with `make`,
// missing parts are made (mode 0700 while the entry is filled).
UniqueFd OpenBelow(int root, const QString& relative, bool make) {
  UniqueFd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (relative.isEmpty()) return dir;
  for (const QString& part : relative.split(QLatin1Char('/'))) {
    const QByteArray name = Native(part);
    if (make) ::mkdirat(dir.get(), name.constData(), 0700);
    dir = UniqueFd(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok()) break;
  }
  return dir;
}

// Removes the folder `name` of `parentFd` and everything below it, never through a link (a link
// inside goes itself); its folders are made writable first, as the store's are not.
void RemoveTreeAt(int parentFd, const QByteArray& name) {
  UniqueFd dir(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) {
    ::unlinkat(parentFd, name.constData(), 0);
    return;
  }
  ::fchmod(dir.get(), 0700);
  const int listing = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(listing >= 0 ? ::fdopendir(listing) : nullptr, ::closedir);
  if (!entries && listing >= 0) ::close(listing);
  QList<QByteArray> names;
  while (const dirent* entry = entries ? ::readdir(entries.get()) : nullptr) {
    const QByteArray leaf(entry->d_name);
    if (leaf != "." && leaf != "..") names << leaf;
  }
  for (const QByteArray& leaf : names) {
    struct stat st {};
    if (::fstatat(dir.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      RemoveTreeAt(dir.get(), leaf);
    else
      ::unlinkat(dir.get(), leaf.constData(), 0);
  }
  ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

// Takes an entry out of its name at once (a rename to a name the lock holder sweeps), then
// removes it: a kill halfway never leaves a part of an entry under an entry's name.
void RemoveEntry(int storeFd, const QString& name) {
  const QString dead = AtomicWriteTempName(name);
  if (::renameat(storeFd, Native(name).constData(), storeFd, Native(dead).constData()) == 0)
    RemoveTreeAt(storeFd, Native(dead));
}

// The temporaries a kill left: entries being filled or removed. Only while the lock is held.
void SweepDead(int storeFd) {
  const int listing = ::fcntl(storeFd, F_DUPFD_CLOEXEC, 0);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(listing >= 0 ? ::fdopendir(listing) : nullptr, ::closedir);
  if (!entries) {
    if (listing >= 0) ::close(listing);
    return;
  }
  QList<QByteArray> dead;
  while (const dirent* entry = ::readdir(entries.get())) {
    const QString of = AtomicWriteTargetName(DecodeText(entry->d_name));
    if (IsHashName(of)) dead << QByteArray(entry->d_name);
  }
  for (const QByteArray& name : dead) RemoveTreeAt(storeFd, name);
}

// The hash of a runtime, fed as it is read.
class ContentHash {
 public:
  ContentHash() : hash_(QCryptographicHash::Blake2b_256) { hash_.addData(kHashHead); }
  void manifest(const QByteArray& bytes) {
    addSize(bytes.size());
    hash_.addData(bytes);
  }
  void file(const QString& name, qint64 size) {
    hash_.addData(name.toUtf8());
    hash_.addData(QByteArrayView("\0", 1));
    addSize(size);
  }
  void bytes(const char* data, qsizetype size) { hash_.addData(QByteArrayView(data, size)); }
  QString result() const { return QString::fromLatin1(hash_.result().toHex()); }

 private:
  void addSize(qint64 size) {
    std::array<char, 8> le{};
    for (int i = 0; i < 8; ++i) le[size_t(i)] = char((quint64(size) >> (8 * i)) & 0xff);
    hash_.addData(QByteArrayView(le.data(), 8));
  }
  QCryptographicHash hash_;
};

constexpr qsizetype kBlock = 1 << 20;

// Reads the whole open file into the hash (and, when `out` is open, into it). False on a read or
// write failure, or when the file's size is not `size` after all.
bool Feed(int in, qint64 size, ContentHash& hash, int out) {
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  qint64 total = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    hash.bytes(buffer.get(), n);
    if (out >= 0 && !WriteAllToFd(out, buffer.get(), size_t(n))) return false;
    total += n;
  }
  return total == size;
}

// The manifest of a runtime folder (read through `runtimeDir` as given) and its bytes.
bool ReadManifest(const QString& runtimeDir, QByteArray& bytes, RuntimeManifest& manifest, QString* error) {
  if (!ReadFileBytes(runtimeDir + QLatin1Char('/') + kRuntimeManifest, bytes, 1 << 20)) {
    if (error) *error = QStringLiteral("no readable manifest in ") + runtimeDir;
    return false;
  }
  const auto parsed = ParseRuntimeManifest(bytes, error);
  if (!parsed) return false;
  manifest = *parsed;
  return true;
}

struct SourceRuntime {
  QString dir;
  QByteArray manifestBytes;
  RuntimeManifest manifest;
  QHash<QString, qint64> sizes;
  QString hash;
};

// Reads the source runtime: its manifest, each file's size, and the content hash.
bool ReadSource(const QString& runtimeDir, SourceRuntime& source, QString* error) {
  source.dir = runtimeDir;
  if (!ReadManifest(runtimeDir, source.manifestBytes, source.manifest, error)) return false;
  ContentHash hash;
  hash.manifest(source.manifestBytes);
  for (const QString& name : source.manifest.files) {
    const QString path = runtimeDir + QLatin1Char('/') + name;
    const UniqueFd in(::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (error) *error = QStringLiteral("Unable to read file: ") + path;
      return false;
    }
    hash.file(name, st.st_size);
    if (!Feed(in.get(), st.st_size, hash, -1)) {
      if (error) *error = QStringLiteral("Unable to read file: ") + path;
      return false;
    }
    source.sizes.insert(name, st.st_size);
  }
  source.hash = hash.result();
  return true;
}

// Whether the entry `hash` of the store is there whole: the same manifest, every listed file a
// regular file of its size that nobody can write, every folder one that nobody can write.
bool EntryIntact(int storeFd, const SourceRuntime& source) {
  const UniqueFd entry = OpenBelow(storeFd, source.hash, false);
  struct stat st {};
  if (!entry.ok() || ::fstat(entry.get(), &st) != 0 || (st.st_mode & 0222)) return false;
  const UniqueFd manifest(
      ::openat(entry.get(), Native(kRuntimeManifest).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!manifest.ok() || ::fstat(manifest.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) ||
      st.st_size != source.manifestBytes.size())
    return false;
  QByteArray bytes(source.manifestBytes.size(), '\0');
  if (::pread(manifest.get(), bytes.data(), size_t(bytes.size()), 0) != bytes.size() || bytes != source.manifestBytes)
    return false;
  QSet<QString> foldersSeen;
  for (const QString& name : source.manifest.files) {
    // Every folder on the way, once.
    for (QString up = FolderOf(name); !up.isEmpty() && !foldersSeen.contains(up); up = FolderOf(up)) {
      const UniqueFd folder = OpenBelow(entry.get(), up, false);
      if (!folder.ok() || ::fstat(folder.get(), &st) != 0 || (st.st_mode & 0222)) return false;
      foldersSeen.insert(up);
    }
    const UniqueFd dir = OpenBelow(entry.get(), FolderOf(name), false);
    if (!dir.ok()) return false;
    if (::fstatat(dir.get(), Native(LeafOf(name)).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & 0222) || st.st_size != source.sizes.value(name, -1))
      return false;
  }
  return true;
}

// Sets the folders below `dir` (and it) to `mode`, deepest first.
void ChmodFolders(int dirFd, mode_t mode) {
  const int listing = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(listing >= 0 ? ::fdopendir(listing) : nullptr, ::closedir);
  if (!entries && listing >= 0) ::close(listing);
  QList<QByteArray> folders;
  while (const dirent* entry = entries ? ::readdir(entries.get()) : nullptr) {
    const QByteArray leaf(entry->d_name);
    struct stat st {};
    if (leaf != "." && leaf != ".." && ::fstatat(dirFd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
      folders << leaf;
  }
  for (const QByteArray& leaf : folders) {
    const UniqueFd sub(::openat(dirFd, leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.ok()) ChmodFolders(sub.get(), mode);
  }
  ::fchmod(dirFd, mode);
}

// Fills a new entry under a temporary name from the source, checks that what was written hashes
// as the source did, puts it on the disk, makes it read-only and renames it into place (over a
// damaged one, which goes). The error names what failed; nothing is left of the fill then.
QString Fill(int storeFd, const QString& storeDir, const SourceRuntime& source) {
  const QString temp = AtomicWriteTempName(source.hash);
  const QByteArray tempName = Native(temp);
  if (::mkdirat(storeFd, tempName.constData(), 0700) != 0)
    return QStringLiteral("Unable to make folder: ") + storeDir + QLatin1Char('/') + temp;
  const auto fail = [&](const QString& why) {
    RemoveTreeAt(storeFd, tempName);
    return why;
  };
  const UniqueFd root = OpenBelow(storeFd, temp, false);
  if (!root.ok()) return fail(QStringLiteral("Unable to open folder: ") + storeDir + QLatin1Char('/') + temp);
  ContentHash written;
  written.manifest(source.manifestBytes);
  for (const QString& name : source.manifest.files) {
    const QString from = source.dir + QLatin1Char('/') + name;
    const UniqueFd dir = OpenBelow(root.get(), FolderOf(name), true);
    const UniqueFd in(::open(Native(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return fail(QStringLiteral("Unable to read file: ") + from);
    const mode_t mode = (st.st_mode & 0111) ? 0555 : 0444;
    UniqueFd out(dir.ok() ? ::openat(dir.get(), Native(LeafOf(name)).constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                          : -1);
    if (!out.ok())
      return fail(QStringLiteral("Unable to write file: ") + storeDir + QLatin1Char('/') + temp + QLatin1Char('/') +
                  name);
    written.file(name, st.st_size);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!Feed(in.get(), st.st_size, written, out.get()) || ::fchmod(out.get(), mode) != 0 ||
        ::futimens(out.get(), times) != 0 || !out.close())
      return fail(QStringLiteral("Unable to write file: ") + storeDir + QLatin1Char('/') + temp + QLatin1Char('/') +
                  name);
  }
  {
    UniqueFd out(::openat(root.get(), Native(kRuntimeManifest).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok() || !WriteAllToFd(out.get(), source.manifestBytes.constData(), size_t(source.manifestBytes.size())) ||
        ::fchmod(out.get(), 0444) != 0 || !out.close())
      return fail(QStringLiteral("Unable to write file: ") + storeDir + QLatin1Char('/') + temp + QLatin1Char('/') +
                  kRuntimeManifest);
  }
  // The source changed while it was read: its name would not say what it holds.
  if (written.result() != source.hash)
    return fail(QStringLiteral("The runtime changed while it was copied: ") + source.dir);
  KillPoint("store-filled");
  // Whole on the disk before it takes the name that says it is whole.
  if (::syncfs(root.get()) != 0) return fail(QStringLiteral("Unable to write folder: ") + storeDir);
  ChmodFolders(root.get(), 0555);
  const QByteArray hashName = Native(source.hash);
  struct stat there {};
  if (::fstatat(storeFd, hashName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) RemoveEntry(storeFd, source.hash);
  if (::renameat(storeFd, tempName.constData(), storeFd, hashName.constData()) != 0)
    return fail(QStringLiteral("Unable to make folder: ") + storeDir + QLatin1Char('/') + source.hash);
  ::fsync(storeFd);
  return {};
}

// The digest that names a target among an entry's users.
QString UserName(const QString& target) {
  return QString::fromLatin1(
      QCryptographicHash::hash(EncodeText(TargetIdentity(target)), QCryptographicHash::Sha256).toHex().left(32));
}

// Whether `target`'s runtime link names the entry `hash` of `storeDir` (not an unused one).
bool LinkNames(const QString& target, const QString& storeDir, const QString& hash) {
  const auto link = RuntimeStoreLinkOf(target);
  return link && !link->unused && link->hash == hash && link->storeDir == storeDir;
}

// The users of the entry that still count; the records of the others go.
QStringList CountedUsers(const QString& storeDir, const QString& hash) {
  const QString key = RuntimeUsersKey(hash);
  QStringList counted;
  for (const QString& name : RegValueNames(key)) {
    const QString target = RegReadString(key, name).value_or(QString());
    if (!target.isEmpty() && LinkNames(target, storeDir, hash))
      counted << target;
    else
      RegDeleteValue(key, name);
  }
  if (counted.isEmpty()) {
    RegDeleteKey(key);
    // The key of all entries goes with the last one.
    const QString all = key.left(key.lastIndexOf(QLatin1Char('\\')));
    if (RegSubKeyNames(all).isEmpty() && RegValueNames(all).isEmpty()) RegDeleteKey(all);
  }
  return counted;
}

// The store's lock, the store folder made first when `make` is set (0755 as root, 0700 for a user).
struct StoreLock {
  UniqueFd store;
  UniqueFd lock;
  QString error;
};
StoreLock LockStore(const QString& storeDir, bool make) {
  StoreLock held;
  if (make && !IsFolderAt(storeDir)) {
    // The machine's store is read by every user through their links, whatever root's umask.
    const QString parent = storeDir.left(storeDir.lastIndexOf(QLatin1Char('/')));
    const bool parentMade = !IsFolderAt(parent);
    if (!MakeFoldersAt(storeDir)) {
      held.error = QStringLiteral("Unable to make folder: ") + storeDir;
      return held;
    }
    ::chmod(Native(storeDir).constData(), RunsAsRoot() ? 0755 : 0700);
    if (parentMade && RunsAsRoot()) ::chmod(Native(parent).constData(), 0755);
  }
  held.store = UniqueFd(::open(Native(storeDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.store.ok()) {
    held.error = QStringLiteral("Unable to open folder: ") + storeDir;
    return held;
  }
  held.lock = UniqueFd(
      ::openat(held.store.get(), Native(kLockName).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  while (held.lock.ok() && ::flock(held.lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      held.lock = UniqueFd();
      break;
    }
  }
  if (!held.lock.ok()) held.error = QStringLiteral("Unable to lock the runtime store: ") + storeDir;
  return held;
}

// Makes `target`/korvex-runtime a link to `to`: a new link under `temp` renamed over the name.
bool PointLink(const QString& target, const QString& to, const QString& temp) {
  const UniqueFd dir(::open(Native(HostPath(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return false;
  const QByteArray tempName = Native(temp);
  if (::symlinkat(Native(to).constData(), dir.get(), tempName.constData()) != 0) return false;
  KillPoint("store-link-made");
  // Over a link only (or nothing): a folder of its own there is never replaced.
  struct stat st {};
  const QByteArray name = Native(kRuntimeFolder);
  if ((::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) ||
      ::renameat(dir.get(), tempName.constData(), dir.get(), name.constData()) != 0) {
    ::unlinkat(dir.get(), tempName.constData(), 0);
    return false;
  }
  return true;
}

}  // namespace

QString RuntimeStoreDir() { return MachineWide() ? MachineStoreDir() : UserStoreDir(); }

QString RuntimeUsersKey(const QString& hash) { return QStringLiteral("SOFTWARE\\Korvex\\Runtimes\\") + hash; }

std::optional<RuntimeStoreLink> RuntimeStoreLinkOf(const QString& folder) {
  const QByteArray path = Native(HostPath(folder) + QLatin1Char('/') + kRuntimeFolder);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  // Made by this user or by root: a link someone else put there is not ours to follow or count.
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return std::nullopt;
  QByteArray text(4096, '\0');
  const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
  if (n <= 0 || n >= text.size()) return std::nullopt;
  text.truncate(n);
  RuntimeStoreLink link;
  link.text = DecodeText(text);
  if (!link.text.startsWith(QLatin1Char('/')) || QDir::cleanPath(link.text) != link.text) return std::nullopt;
  link.storeDir = link.text.left(link.text.lastIndexOf(QLatin1Char('/')));
  link.hash = HashOfEntryName(link.text.mid(link.storeDir.size() + 1), &link.unused);
  if (link.hash.isEmpty()) return std::nullopt;
  for (const QString& known : {UserStoreDir(), MachineStoreDir()})
    if (!known.isEmpty() && known == link.storeDir) return link;
  return std::nullopt;
}

RuntimeStorePlan PlanRuntimeStore(const QString& installerFolder, const QString& target) {
  RuntimeStorePlan plan;
  plan.storeDir = RuntimeStoreDir();
  if (plan.storeDir.isEmpty()) {
    plan.why = QStringLiteral("the runtime store has no place (no home folder)");
    return plan;
  }
  if (!ReadRuntimeManifest(installerFolder)) {
    plan.why = QStringLiteral("no runtime beside the installer");
    return plan;
  }
  // A folder of its own there (an installation made before the store) stays one.
  struct stat st {};
  const QString there = HostPath(target) + QLatin1Char('/') + kRuntimeFolder;
  if (::lstat(Native(there).constData(), &st) == 0 && !RuntimeStoreLinkOf(target)) {
    plan.why = there + QStringLiteral(" is not a link into the runtime store");
    return plan;
  }
  // As root, only a store no other user can change.
  if (const auto unsafe = UnsafePlaceFor(plan.storeDir)) {
    plan.why = unsafe->text();
    return plan;
  }
  // The nearest folder of the store that is there: on the target's file system, and writable.
  QString existing = plan.storeDir;
  while (!IsFolderAt(existing) && existing.lastIndexOf(QLatin1Char('/')) > 0)
    existing = existing.left(existing.lastIndexOf(QLatin1Char('/')));
  struct stat store {
  }, into{};
  if (::stat(Native(existing).constData(), &store) != 0 || ::stat(Native(HostPath(target)).constData(), &into) != 0) {
    plan.why = QStringLiteral("the runtime store cannot be reached: ") + plan.storeDir;
    return plan;
  }
  if (store.st_dev != into.st_dev) {
    plan.why = QStringLiteral("the target is on another file system than the runtime store ") + plan.storeDir;
    return plan;
  }
  if (::access(Native(existing).constData(), W_OK | X_OK) != 0) {
    plan.why = QStringLiteral("the runtime store cannot be written: ") + plan.storeDir;
    return plan;
  }
  return plan;
}

QString RuntimeContentHash(const QString& runtimeDir, QString* error) {
  SourceRuntime source;
  return ReadSource(runtimeDir, source, error) ? source.hash : QString();
}

QString PutRuntimeInStore(const RuntimeStorePlan& plan, const QString& installerFolder, const QString& target,
                          const std::function<bool(const QString& hash, const QString& linkTemp)>& beforeUse,
                          QString* hashOut) {
  StoreLock held = LockStore(plan.storeDir, true);
  if (!held.error.isEmpty()) return held.error;
  // A store folder made just now is checked again, as root: nobody else may have a hand in it.
  if (const auto unsafe = UnsafePlaceFor(plan.storeDir)) return unsafe->text();
  SweepDead(held.store.get());
  SourceRuntime source;
  QString error;
  if (!ReadSource(HostPath(installerFolder) + QLatin1Char('/') + kRuntimeFolder, source, &error)) return error;
  if (hashOut) *hashOut = source.hash;
  const QString linkTemp = AtomicWriteTempName(kRuntimeFolder);
  if (!beforeUse(source.hash, linkTemp)) return QStringLiteral("not recorded");
  if (!EntryIntact(held.store.get(), source)) {
    if (const QString failed = Fill(held.store.get(), plan.storeDir, source); !failed.isEmpty()) return failed;
  }
  // The user before the link: a record without its link does not count, a link without its record
  // would not keep the entry.
  const QString key = RuntimeUsersKey(source.hash);
  if (!RegCreateKey(key, &error) || !RegWriteString(key, UserName(target), TargetIdentity(target), false, &error)) {
    CountedUsers(plan.storeDir, source.hash);
    return QStringLiteral("Unable to record the runtime's user: ") + error;
  }
  KillPoint("store-user-added");
  if (!PointLink(target, plan.storeDir + QLatin1Char('/') + source.hash, linkTemp)) {
    if (CountedUsers(plan.storeDir, source.hash).isEmpty()) RemoveEntry(held.store.get(), source.hash);
    return QStringLiteral("Unable to make the link: ") + HostPath(target) + QLatin1Char('/') + kRuntimeFolder;
  }
  return {};
}

void SettleRuntimeUse(const QString& storeDir, const QString& hash, const QString& target) {
  if (!IsHashName(hash) || !IsFolderAt(storeDir)) return;
  const StoreLock held = LockStore(storeDir, false);
  if (!held.error.isEmpty()) return;
  SweepDead(held.store.get());
  const QString key = RuntimeUsersKey(hash);
  if (!LinkNames(target, storeDir, hash)) RegDeleteValue(key, UserName(target));
  if (CountedUsers(storeDir, hash).isEmpty()) RemoveEntry(held.store.get(), hash);
}

bool RestoreRuntimeLink(const QString& folder, const QString& text) {
  struct stat st {};
  const QByteArray there = Native(HostPath(folder) + QLatin1Char('/') + kRuntimeFolder);
  if (::lstat(there.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) return false;
  return PointLink(folder, text, AtomicWriteTempName(kRuntimeFolder));
}

void LetGoOfRuntime(const QString& target) {
  const auto link = RuntimeStoreLinkOf(target);
  if (!link || link->storeDir != RuntimeStoreDir()) return;
  const StoreLock held = LockStore(link->storeDir, false);
  if (!held.error.isEmpty()) return;
  SweepDead(held.store.get());
  const QByteArray entry = Native(link->hash);
  QString unused = link->text.mid(link->storeDir.size() + 1);
  struct stat st {};
  if (link->unused) {
    // Killed between the two steps below: the entry still waits under its name.
    if (::fstatat(held.store.get(), Native(unused).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
        ::fstatat(held.store.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !CountedUsers(link->storeDir, link->hash).isEmpty())
      return;
  } else {
    RegDeleteValue(RuntimeUsersKey(link->hash), UserName(target));
    if (!CountedUsers(link->storeDir, link->hash).isEmpty()) return;
    // The last user: the entry takes an unused name, so that no installation takes it up, and
    // waits there for the deletion after this program, which may still load plugins from it.
    // The link names that name first: a kill in between leaves an entry without users under its
    // own name (taken up or let go of by the next run), never one that nothing names.
    unused = AtomicWriteTempName(link->hash + kUnusedSuffix);
    if (!PointLink(target, link->storeDir + QLatin1Char('/') + unused, AtomicWriteTempName(kRuntimeFolder))) return;
    KillPoint("store-set-aside");
  }
  if (::renameat(held.store.get(), entry.constData(), held.store.get(), Native(unused).constData()) != 0) return;
  // Its folders writable again, so that the deletion removes each of its files by name.
  if (const UniqueFd aside = OpenBelow(held.store.get(), unused, false); aside.ok()) ChmodFolders(aside.get(), 0755);
}

QString RuntimeLinkDeleteCommands(const QString& folder) {
  const auto link = RuntimeStoreLinkOf(folder);
  if (!link) return {};
  QString commands = DeleteLinkCommand(folder, kRuntimeFolder);
  if (!link->unused) return commands;
  // The entry set aside: its files by its manifest, each while it is still the one there now.
  QByteArray bytes;
  RuntimeManifest manifest;
  if (!ReadManifest(link->text, bytes, manifest, nullptr)) return commands;
  QStringList names = manifest.files;
  names << kRuntimeManifest;
  QSet<QString> folders;
  for (const QString& name : manifest.files)
    for (QString up = FolderOf(name); !up.isEmpty(); up = FolderOf(up)) folders.insert(up);
  QStringList sorted(folders.begin(), folders.end());
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    const qsizetype da = a.count(QLatin1Char('/')), db = b.count(QLatin1Char('/'));
    return da != db ? da > db : a < b;
  });
  return commands + DeleteEntriesCommand(link->text, names + sorted) + RemoveEmptyDirCommand(link->text);
}
