#include "base/HostPath.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <optional>

#include "base/AsciiCase.h"
#include "base/TextFile.h"

namespace {

bool Exists(const QString& path) {
  // Links count as present even when dangling: they are entries of their folder.
  struct stat st;
  return lstat(EncodeText(path).constData(), &st) == 0;
}

// A folder's entries by their ASCII-lower-case name (the first case variant in byte order).
// Copying hundreds of files into one folder asks about a missing name each time; reading the
// folder each time makes that quadratic. A listing stays valid while the folder's identity and
// modification time are unchanged; files this process creates are added as it creates them. A
// change made by someone else within the same clock tick as the listing's modification time can
// go unseen until the folder changes again; the worst that follows is a new file beside a case
// variant instead of over it, never a lost file.
struct FolderListing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  QHash<QByteArray, QByteArray> byLowerName;
};

bool SameState(const FolderListing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Reads the entries of `dir` into `byLowerName` (and their names as they stand into `exact`, when
// given); false when the folder cannot be read.
bool ReadEntriesOf(DIR* d, QHash<QByteArray, QByteArray>& byLowerName, QSet<QByteArray>* exact) {
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    QByteArray& best = byLowerName[AsciiLower(name)];
    if (best.isEmpty() || name < best) best = name;
    if (exact) exact->insert(name);
  }
  closedir(d);
  return true;
}

bool ReadEntries(const QByteArray& dir, QHash<QByteArray, QByteArray>& byLowerName, QSet<QByteArray>* exact) {
  return ReadEntriesOf(opendir(dir.constData()), byLowerName, exact);
}

// The entries of the open folder `dirFd`, read through a descriptor of its own (the caller's
// stays open and keeps its position).
bool ReadEntriesAt(int dirFd, QHash<QByteArray, QByteArray>& byLowerName, QSet<QByteArray>* exact) {
  const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    return false;
  }
  return ReadEntriesOf(d, byLowerName, exact);
}

QMutex g_listingsLock;
QHash<QByteArray, FolderListing> g_listings;  // by native folder path
constexpr qsizetype kMaxListings = 256;

// The current listing of `dir`, read afresh when the folder changed; null when it cannot be read.
const FolderListing* Listing(const QByteArray& dir) {
  struct stat st;
  if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto it = g_listings.find(dir);
  if (it != g_listings.end() && SameState(*it, st)) return &*it;
  FolderListing listing{st.st_dev, st.st_ino, st.st_mtim, {}};
  if (!ReadEntries(dir, listing.byLowerName, nullptr)) return nullptr;
  if (g_listings.size() >= kMaxListings && !g_listings.contains(dir)) g_listings.clear();
  return &*g_listings.insert(dir, std::move(listing));
}

QByteArray NativeFolder(const QString& dir) { return dir.isEmpty() ? QByteArray(".") : EncodeText(dir); }

// The entry of `dir` whose name equals `name` without regard to ASCII case, or empty. Among
// several case variants the first in sorted (byte) order wins. Nothing when `dir` is no folder
// that can be read.
std::optional<QString> MatchEntry(const QString& dir, const QString& name) {
  QMutexLocker lock(&g_listingsLock);
  const FolderListing* listing = Listing(NativeFolder(dir));
  if (!listing) return std::nullopt;
  const QByteArray found = listing->byLowerName.value(AsciiLower(EncodeText(name)));
  return found.isEmpty() ? QString() : DecodeText(found);
}

}  // namespace

QString ToHostSeparators(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p;
}

QString HostPath(const QString& path) {
  if (path.isEmpty() || Exists(path)) return path;
  // Most often only the last name is new or written in another case while its folder stands as
  // written: one look at that folder instead of a walk down from the root.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash > 0 && slash + 1 < path.size()) {
    const QString dir = path.left(slash);
    const QString name = path.mid(slash + 1);
    if (name != QLatin1String(".") && name != QLatin1String("..")) {
      // Reading the folder's listing tells whether it stands as written.
      if (const auto match = MatchEntry(dir, name)) return match->isEmpty() ? path : dir + QLatin1Char('/') + *match;
    }
  }
  const bool absolute = path.startsWith(QLatin1Char('/'));
  const QStringList parts = path.split(QLatin1Char('/'));
  QString resolved = absolute ? QStringLiteral("/") : QString();
  qsizetype first = absolute ? 1 : 0;
  bool firstMissing = false;  // the name at `first` is known not to stand as written
  // A folder of the path is missing as written (a file looked for below a folder that is not
  // there, a folder written in another case): the folders above it that stand as written would
  // each be taken as they are, so the walk starts below the deepest of them.
  const auto plain = [](const QString& part) {
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
  };
  if (absolute && std::all_of(parts.begin() + 1, parts.end(), plain)) {
    for (qsizetype k = parts.size() - 2; k >= 1; --k) {
      const QString above = parts.mid(0, k + 1).join(QLatin1Char('/'));
      if (Exists(above)) {
        resolved = above;
        first = k + 1;
        firstMissing = true;
        break;
      }
    }
  }
  bool missing = false;  // once a folder is missing, nothing below it can be matched
  for (qsizetype i = first; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString next;
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || missing) {
      next = part;
    } else {
      const QString candidate = resolved.isEmpty() || resolved.endsWith(QLatin1Char('/')) ? resolved + part
                                                                                              : resolved + QLatin1Char('/') + part;
      if (!(i == first && firstMissing) && Exists(candidate)) {
        next = part;
      } else {
        const QString match = MatchEntry(resolved, part).value_or(QString());
        if (match.isEmpty()) missing = true;
        next = match.isEmpty() ? part : match;
      }
    }
    if (resolved.isEmpty() || resolved.endsWith(QLatin1Char('/')))
      resolved += next;
    else
      resolved += QLatin1Char('/') + next;
  }
  // Keep a trailing separator as given.
  if (path.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/'))) resolved += QLatin1Char('/');
  return resolved;
}

void HostPathNoteCreated(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QByteArray dir = NativeFolder(slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash)));
  const QByteArray name = EncodeText(path.mid(slash + 1));
  QMutexLocker lock(&g_listingsLock);
  auto it = g_listings.find(dir);
  if (it == g_listings.end()) return;
  struct stat st;
  if (::stat(dir.constData(), &st) != 0 || it->dev != st.st_dev || it->ino != st.st_ino) {
    g_listings.erase(it);
    return;
  }
  QByteArray& best = it->byLowerName[AsciiLower(name)];
  if (best.isEmpty() || name < best) best = name;
  it->mtime = st.st_mtim;
}

FolderNames::FolderNames(const QString& dir) : readable_(ReadEntries(NativeFolder(dir), byLowerName_, &exact_)) {}

FolderNames::FolderNames(int dirFd) : readable_(ReadEntriesAt(dirFd, byLowerName_, &exact_)) {}

bool FolderNames::contains(const QString& name) const {
  const QByteArray native = EncodeText(name);
  return exact_.contains(native) || added_.contains(native);
}

bool FolderNames::added(const QString& name) const { return added_.contains(EncodeText(name)); }

void FolderNames::add(const QString& name) {
  const QByteArray native = EncodeText(name);
  if (exact_.contains(native)) return;
  added_.insert(native);
  QByteArray& best = byLowerName_[AsciiLower(native)];
  if (best.isEmpty() || native < best) best = native;
}

QString FolderNames::resolve(const QString& name) const {
  const QByteArray native = EncodeText(name);
  if (exact_.contains(native) || added_.contains(native)) return name;
  const QByteArray found = byLowerName_.value(AsciiLower(native));
  return found.isEmpty() ? name : DecodeText(found);
}
