#pragma once
// Folders and files below a place's root (the target folder, the shared folders, the documents
// folder, "/" for a path from the root), reached one folder at a time through open folder
// descriptors. A link below the root is never followed: one planted in a folder that someone else
// can write cannot send a run's writes or deletions elsewhere. The root itself may be a link (an
// /opt on another disk).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <utility>
#include <memory>

#include <QHash>

#include "base/HostPath.h"
#include "base/UniqueFd.h"

// A path split at its place: `root` (a host path, may be a link) and the names below it.
struct PlacePath {
  QString root;
  QStringList parts;  // folders, then the entry's own name; never empty, ".", ".." or with a "/"
  QString full() const {
    if (parts.isEmpty()) return root;
    return (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + parts.join(QLatin1Char('/'));
  }
  QString name() const { return parts.isEmpty() ? QString() : parts.last(); }
  // The folder holding the entry, as a place path.
  PlacePath folder() const { return {root, parts.mid(0, parts.size() - 1)}; }
};
// `path` below `root` (both host paths); empty and "." names are dropped. Not valid (nullopt-like:
// `ok` false) when a ".." name would climb, a name or the root holds a control character
// (base/ControlText.h), or `path` does not lie below `root`.
PlacePath SplitPlacePath(const QString& root, const QString& path, bool* ok);

// `full` below the place `root`, both resolved as they stand on disk (HostPath). A root that is not
// there yet is taken from its nearest existing folder, so the folders still to be made for it lie
// below the place too.
PlacePath PlaceBelow(const QString& root, const QString& full, bool* ok);
// The place PlaceBelow takes for `root`: as it stands on disk, or its nearest existing folder.
QString PlaceRootOf(const QString& root);

// An open folder of a place, or why it could not be reached.
struct PlaceFolder {
  UniqueFd fd;
  QString link;   // the link met on the way (its full path), when that stopped the walk
  int error = 0;  // errno of the failure; 0 when `fd` is open
};
// Opens the folder `folder` (root and folder names) with O_NOFOLLOW | O_DIRECTORY per name. With
// `make`, a missing folder is made (mode 0755 less the umask) after `beforeMake(it)` returned
// true; false from it ends the walk with ECANCELED. A link met ends the walk with ELOOP and names it.
PlaceFolder OpenPlaceFolder(const PlacePath& folder, bool make = false,
                            const std::function<bool(const PlacePath& made)>& beforeMake = {});
// Opens the folder `names` below the open folder `dirFd` as OpenPlaceFolder does below a root; a
// link met is named "./" + the names walked.
PlaceFolder OpenFolderBelow(int dirFd, const QStringList& names, bool make = false);

// The folders a run writes many files into, each reached once from its place's root (as
// OpenPlaceFolder does) and kept open with its names read once while the run writes into it: a
// file then costs no walk from the root and no look at the folder to match its name without
// regard to case. The names are a snapshot: the holder adds what it makes, and reads them again
// (reread) when it meets an entry they do not show.
class PlaceFolders {
 public:
  struct Folder {
    PlacePath place;
    UniqueFd fd;
    FolderNames names;
    // `name` as it stands in the folder (HostPath's rule), or as given when nothing matches.
    QString resolve(const QString& name) const { return names.resolve(name); }
  };
  // The folder `dir` (a host path) below `root`, resolved as PlaceBelow does. With `make`, missing
  // folders are made as OpenPlaceFolder makes them. Null when it cannot be reached (`failure` says
  // why: its errno and the link met). Valid until the next call of open or clear.
  Folder* open(const QString& root, const QString& dir, bool make = false,
               const std::function<bool(const PlacePath& made)>& beforeMake = {}, PlaceFolder* failure = nullptr);
  static void reread(Folder& folder) { folder.names = FolderNames(folder.fd.get()); }
  void clear() { folders_.clear(); }

 private:
  // By root and folder text as asked for; a few hundred open at most.
  QHash<QString, std::shared_ptr<Folder>> folders_;
};

// The entry `name` of the open folder, not followed when a link: false when it is not there.
bool EntryAt(int dirFd, const QString& name, struct stat& st);
// Makes the regular file `name` that must not exist yet (O_EXCL, never through a link), for writing.
UniqueFd CreateAt(int dirFd, const QString& name, mode_t mode = 0600);
// The process's file mode creation mask, read without changing it.
mode_t ProcessUmask();
// Opens the regular file `name` for reading, never through a link, without blocking on a FIFO;
// not ok when it is anything else.
UniqueFd OpenRegularAt(int dirFd, const QString& name);
// Removes the entry `name` (a link goes itself, its target stays); a folder only when empty.
bool RemoveAt(int dirFd, const QString& name, bool folder = false);
// Renames `from` over `to` in the same open folder.
bool RenameAt(int dirFd, const QString& from, const QString& to);
// A name for a temporary file beside `name` in its folder, by the one rule of AtomicWriteTempName
// (hidden, random), so that whoever cleans up after a kill finds it.
QString TemporaryNameBeside(const QString& name);

// Why a file operation failed: the system's error number (0: it worked) and a message naming the
// file and the system's words.
struct FileResult {
  int error = 0;
  QString message;
  bool ok() const { return error == 0; }
};

// How far a replacement goes to the disk before it returns.
enum class Durability {
  // The file's bytes and its new name are on the disk: the file and its folder are synced. For a
  // file written on its own (a design, the setup data, the EXE, a key, the registry).
  Synced,
  // Neither: the caller puts many files on the disk at once (the install run, whose journal's
  // batches commit the file system).
  Batched,
};

// The permission bits of a replacement: those of the regular file it replaces, or 0666 less the
// umask where there is none.
inline constexpr int kKeepMode = -1;

struct ReplaceOptions {
  Durability durability = Durability::Synced;
  // Told the temporary's name before it is made; false stops the replacement (ECANCELED) with
  // nothing made. The install run records the name in its journal here.
  std::function<bool(const QString& temporary)> beforeCreate = {};
  // The path the messages name; the entry's name when empty.
  QString shownAs = {};
};

// The one way a file is replaced: a fresh temporary beside `name` in the open folder `dirFd`
// (named by TemporaryNameBeside, made exclusively and never through a link, readable by its owner
// alone) is written by `fill` (its descriptor, open for reading and writing; false when it failed,
// errno saying why), given
// `mode` (or kKeepMode) by fchmod, synced as `options` say, and renamed over `name`. Whatever
// stands at the name (a file, a link, a FIFO) is replaced, never written through or followed; a
// folder there is not replaced; in a sticky folder the rename fails rather than replace another
// user's file. On any failure, a failed `fill` included, the temporary is removed and the entry at
// `name` is left as it was.
FileResult ReplaceAt(int dirFd, const QString& name, int mode, const std::function<bool(int fd)>& fill,
                     const ReplaceOptions& options = {});
// The same for the file `path`, whose folder is opened as the path leads.
FileResult ReplaceAt(const QString& path, int mode, const std::function<bool(int fd)>& fill,
                     const ReplaceOptions& options = {});

// The folders files were replaced in with Durability::Batched, each synced once when the batch
// ends, so that the new names are on the disk before whatever relies on them (a manifest, the
// removal of the copies an undo gave back). Only these folders: a sync of the whole file system
// would wait for every other program's writes too.
class BatchedSyncs {
 public:
  // Notes the open folder `dirFd`.
  void add(int dirFd);
  // Syncs each folder noted; false when one could not be.
  bool sync();

 private:
  std::map<std::pair<quint64, quint64>, UniqueFd> folders_;
};

// Writes `data` to `path` through ReplaceAt, synced. On failure returns false, leaves the target as
// it was and gives the reason in `error`.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr, int mode = kKeepMode);

// Replaces `name` in the open folder `dirFd` with a copy of the open regular file `sourceFd` (from
// its start), through ReplaceAt, with the source's access and modification times; `mode` as
// ReplaceAt takes it.
FileResult CopyFileAtomic(int sourceFd, int dirFd, const QString& name, int mode = kKeepMode,
                          const ReplaceOptions& options = {});
// The same from the regular file `source` to `target` (both opened as their paths lead; `source`
// never blocks on a FIFO and must be a regular file).
FileResult CopyFileAtomic(const QString& source, const QString& target, int mode = kKeepMode,
                          const ReplaceOptions& options = {});
