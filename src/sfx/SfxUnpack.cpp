/*
 * Writes an archive's entries below an open folder and takes them away again. EnoughSpace is a
 * forecast made beforehand, Unpack creates the folders and files, and RemoveUnpacked walks the
 * same entries to delete them, also after an Unpack that stopped halfway. Both walks reach files
 * through a FolderCursor, which opens paths one component at a time from the root descriptor. The
 * modification time Unpack sets last is what RemoveUnpacked later uses to recognise an unchanged
 * file, so the two must agree.
 */
#include "SfxUnpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/FdWrite.h"

namespace sfx {
namespace {

class FileSink : public Sink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool Put(const char* data, size_t size) override { return WriteAllToFd(fd_, data, size); }

 private:
  int fd_;
};

// The folder part of a name ("a/b/" of "a/b/c"), empty at the top.
std::string_view FolderOf(std::string_view body) {
  const size_t slash = body.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : body.substr(0, slash + 1);
}

// Opens the folder `path` ("a/b/", empty for the top) below `rootFd` component by component,
// never through a link; with `make`, missing folders are made.
UniqueFd OpenFolderPath(int rootFd, std::string_view path, bool make) {
  // Starts from a duplicate, so that replacing `dir` on the way down never closes the caller's
  // root; an empty path returns that duplicate.
  UniqueFd dir(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
  std::string part;
  for (size_t start = 0; dir.ok() && start < path.size();) {
    const size_t slash = path.find('/', start);
    part.assign(path.substr(start, slash - start));
    // An existing name is accepted here whatever it is; the open below fails unless it is a real
    // folder.
    if (make && ::mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return UniqueFd();
    dir = UniqueFd(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    start = slash == std::string_view::npos ? path.size() : slash + 1;
  }
  return dir;
}

// Walks the entries keeping the folder of the last one open: the entries of one folder follow
// each other in archives.
class FolderCursor {
 public:
  FolderCursor(int rootFd, bool make) : rootFd_(rootFd), make_(make) {}
  // The descriptor returned still belongs to the cursor and holds until the next call that opens
  // another folder; callers must not close it. A failed open is tried again on the next call, as
  // fd_ is not ok then.
  int Open(std::string_view folder) {
    if (!fd_.ok() || folder != folder_) {
      fd_ = OpenFolderPath(rootFd_, folder, make_);
      folder_.assign(folder);
    }
    return fd_.get();
  }

 private:
  int rootFd_;
  bool make_;
  std::string folder_;
  UniqueFd fd_;
};

mode_t CurrentUmask() {
  // The mask can be read only by setting it, so it is put back at once; in between, files made by
  // another thread would get no mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

bool EnoughSpace(const Archive& archive, int dirFd, std::string& error) {
  struct statvfs fs {};
  if (::fstatvfs(dirFd, &fs) != 0) return true;  // nothing known: the writes will tell
  // f_bavail below counts in units of f_frsize, so the same size must serve for need and for free
  // space.
  const uint64_t block = fs.f_frsize ? fs.f_frsize : 4096;
  uint64_t need = 0;
  for (const Entry& e : archive.entries()) {
    if (e.pack) continue;  // its files are counted instead
    // With 4096-byte blocks, 10000 bytes count as 2 + 1 = 3 blocks, and an empty file or a folder
    // as one.
    const uint64_t blocks = e.size / block + 1;  // the last part and the entry's own room
    // The division tests for overflow before multiplying; a sum too large sticks at UINT64_MAX and
    // so fails the comparison instead of wrapping to a small need.
    need = blocks > (UINT64_MAX - need) / block ? UINT64_MAX : need + blocks * block;
  }
  const uint64_t available = uint64_t(fs.f_bavail) * block;
  if (need > available) {
    error = "not enough free space: " + std::to_string(need / 1024) + " KB needed, " +
            std::to_string(available / 1024) + " KB free";
    return false;
  }
  // Some file systems report no entry count at all (f_files 0); the test is left out for them.
  if (fs.f_files != 0 && archive.entries().size() > fs.f_favail) {
    error = "not enough free entries in the file system: " + std::to_string(archive.entries().size()) + " needed, " +
            std::to_string(fs.f_favail) + " free";
    return false;
  }
  return true;
}

// Stops at the first failure and leaves what is already written; the caller clears it with
// RemoveUnpacked.
bool Unpack(Archive& archive, int dirFd, std::string& error) {
  const mode_t mask = CurrentUmask();
  FolderCursor folders(dirFd, true);
  for (size_t i = 0; i < archive.entries().size(); ++i) {
    const Entry& entry = archive.entries()[i];
    if (entry.pack) continue;  // its files follow as entries of their own
    const std::string shown = PrintableName(archive.Name(entry));
    const std::string_view body = EntryBody(archive.Name(entry));
    const int parent = folders.Open(FolderOf(body));
    if (parent < 0) {
      error = shown + ": cannot make its folder: " + std::strerror(errno);
      return false;
    }
    const std::string leaf(body.substr(FolderOf(body).size()));
    if (entry.folder) {
      // The folder may exist already, made on the way to an earlier file in it. The open proves
      // that the name is a folder and not a file or link.
      if ((::mkdirat(parent, leaf.c_str(), 0755) != 0 && errno != EEXIST) ||
          !UniqueFd(::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)).ok()) {
        error = shown + ": cannot make the folder: " + std::strerror(errno);
        return false;
      }
      continue;
    }
    // A program from an archive made on a host without execute bits must still start.
    const bool program = int(i) == archive.setup();
    // A stored 0644 becomes 0755 for the program; other files keep the archive's mode.
    const mode_t mode = program ? entry.mode | 0111 : entry.mode;
    // O_EXCL makes a name that already exists an error, so nothing is overwritten, not even by a
    // second entry of the same name.
    UniqueFd file(::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.ok()) {
      error = shown + ": cannot be created: " + std::strerror(errno);
      return false;
    }
    FileSink sink(file.get());
    if (!archive.Read(entry, sink, error)) return false;
    // Set after the content, since writing would move the time again. The nanoseconds are 0, which
    // RemoveUnpacked expects; the access time is left alone.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(entry.mtime), 0}};
    // A strict umask can strip the owner's execute bit: 0755 under 0177 leaves 0600, and fchmod
    // then makes it 0700.
    const bool ok = ::futimens(file.get(), times) == 0 &&
                    (!program || (mode & ~mask & 0100) || ::fchmod(file.get(), (mode & ~mask) | 0100) == 0);
    // Closing is checked too, because some file systems report a failed write only then.
    if (!ok || !file.close()) {
      error = shown + ": cannot be written: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Goes on after a failure to remove as much as it can, and returns false if something stayed. A
// name that is already gone (ENOENT) does not count as a failure.
bool RemoveUnpacked(const Archive& archive, int dirFd, bool unchangedOnly) {
  bool all = true;
  FolderCursor cursor(dirFd, false);
  std::vector<std::string_view> folders;
  for (const Entry& entry : archive.entries()) {
    if (entry.pack) continue;
    const std::string_view body = EntryBody(archive.Name(entry));
    // Collects the folders on the way, which may have no entry of their own: "a/b/c" adds "a" and
    // "a/b".
    for (size_t slash = body.find('/'); slash != std::string_view::npos; slash = body.find('/', slash + 1))
      folders.push_back(body.substr(0, slash));
    if (entry.folder) {
      folders.push_back(body);
      continue;
    }
    const int parent = cursor.Open(FolderOf(body));
    if (parent < 0) {
      all = all && errno == ENOENT;
      continue;
    }
    const std::string leaf(body.substr(FolderOf(body).size()));
    struct stat info {};
    if (::fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      all = all && errno == ENOENT;
      continue;
    }
    // Size and time stand in for comparing content. A file written to after unpacking normally has
    // a newer time, so with unchangedOnly it is kept.
    const bool unchanged = S_ISREG(info.st_mode) && uint64_t(info.st_size) == entry.size &&
                           info.st_mtim.tv_sec == time_t(entry.mtime) && info.st_mtim.tv_nsec == 0;
    if ((unchangedOnly && !unchanged) || ::unlinkat(parent, leaf.c_str(), 0) != 0) all = false;
  }
  // Deepest first: in this order everything below a folder comes after it.
  std::sort(folders.begin(), folders.end(), [](std::string_view a, std::string_view b) { return PathLess(b, a); });
  // Files in one folder add it repeatedly; the sort has put equal names side by side, as unique
  // needs.
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  FolderCursor parents(dirFd, false);
  for (const std::string_view folder : folders) {
    const int parent = parents.Open(FolderOf(folder));
    const std::string leaf(folder.substr(FolderOf(folder).size()));
    // A folder that still holds something is not removed and makes the result false, so files kept
    // above keep their folders too.
    if (parent < 0 || ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) != 0) all = all && errno == ENOENT;
  }
  return all;
}

}  // namespace sfx
