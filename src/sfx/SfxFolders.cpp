/*
 * Picks, checks and opens the folders that files are unpacked into. For a temporary unpack,
 * OpenTemporaryFolder comes first: it fills tempPath and temp in the PrivateFolder, and
 * MakePrivateFolder makes and opens a randomly named folder below that descriptor.
 * RemovePrivateFolder needs the same temp and name, so both must stay untouched until it has run.
 * OpenTargetFolder stands apart and shares no state with them. Checks are made on opened
 * descriptors rather than on paths, so what was checked is what is used.
 */
#include "SfxFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace sfx {
namespace {

constexpr int kNameTries = 100;

std::string RandomSuffix() {
  // The array's size counts the closing NUL, hence the "- 1" below: there are 62 letters, and a
  // byte of 200 gives 200 % 62 = 14, the letter 'O'.
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    // No random source: time and process make the name; mkdirat refuses a name that exists.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long seed = (unsigned long)now.tv_nsec ^ ((unsigned long)::getpid() << 16);
    for (unsigned char& b : bytes) b = (unsigned char)(seed >>= 3);
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
  return suffix;
}

}  // namespace

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also makes the front() below valid.
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.front() != '/') {
    // getcwd allocates the buffer here, so it is freed below; free accepts the null of a failure,
    // after which the folder stays relative. From "/home/me" a TMPDIR of "build/tmp" becomes
    // "/home/me/build/tmp", and from "/" it becomes "/build/tmp" without a doubled slash.
    char* here = ::getcwd(nullptr, 0);
    if (here) dir = std::string(here) + (std::string(here) == "/" ? "" : "/") + dir;
    std::free(here);
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

namespace {

// Opens `path` as a folder to unpack below: false with a message when it cannot be used safely.
bool OpenSafeFolder(const std::string& path, UniqueFd& fd, std::string& error) {
  // Opened before it is examined, so that owner and mode are those of the very folder held in
  // `fd`. A link as the last part of the path is followed, and its target is what gets checked.
  fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!fd.ok() || ::fstat(fd.get(), &info) != 0) {
    error = "cannot use the temporary folder " + path + ": " + std::strerror(errno);
    return false;
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    error = "the temporary folder " + path + " belongs to another user; set TMPDIR to a folder of your own";
    return false;
  }
  // Mode 1777, usual for /tmp, passes because the sticky bit keeps users from renaming or deleting
  // each other's entries; 0777 is refused and 0755 passes.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)) {
    error = "the temporary folder " + path + " is writable by other users and not sticky; set TMPDIR to a folder of your own";
    return false;
  }
  return true;
}

// A file system that cannot be queried counts as letting programs run, so a failed query never
// moves the unpacking elsewhere.
bool LetsProgramsRun(int fd) {
  struct statvfs fs {};
  return ::fstatvfs(fd, &fs) != 0 || !(fs.f_flag & ST_NOEXEC);
}

// An absolute folder of the environment variable `name`, else `fallback`.
std::string AbsoluteFromEnv(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? value : fallback;
}

}  // namespace

bool OpenTemporaryFolder(PrivateFolder& folder, std::string& error) {
  folder.tempPath = TemporaryFolder();
  if (!OpenSafeFolder(folder.tempPath, folder.temp, error)) return false;
  if (LetsProgramsRun(folder.temp.get())) return true;

  // A copy, because tempPath is overwritten when another folder is taken while the notice must
  // still name the first one.
  const std::string tmp = folder.tempPath;
  const char* home = std::getenv("HOME");
  const std::string cache = home && *home == '/' ? std::string(home) + "/.cache" : std::string();
  // The order is the order of preference. XDG_RUNTIME_DIR has no default, and without an absolute
  // HOME the cache has none either; the empty path that results is skipped in the loop.
  const struct {
    const char* variable;
    std::string path;
  } others[] = {{"XDG_RUNTIME_DIR", AbsoluteFromEnv("XDG_RUNTIME_DIR", "")},
                {"XDG_CACHE_HOME", AbsoluteFromEnv("XDG_CACHE_HOME", cache)}};
  for (const auto& other : others) {
    UniqueFd fd;
    std::string unused;
    // Why a substitute was refused is dropped: the next one is tried, and if none fits, the error
    // below speaks of the temporary folder.
    if (other.path.empty() || !OpenSafeFolder(other.path, fd, unused) || !LetsProgramsRun(fd.get())) continue;
    folder.tempPath = other.path;
    while (folder.tempPath.size() > 1 && folder.tempPath.back() == '/') folder.tempPath.pop_back();
    folder.temp = std::move(fd);
    folder.notice = "the temporary folder " + tmp + " does not allow programs to run (mounted noexec); unpacking into " +
                    other.variable + " (" + folder.tempPath + ") instead";
    return true;
  }
  // The program's full path completes the example command in the error; the plain name stands in
  // when the link cannot be resolved.
  std::string self = "app_setup.exe";
  if (char* exe = ::realpath("/proc/self/exe", nullptr)) {
    self = exe;
    std::free(exe);
  }
  error = "the temporary folder " + tmp +
          " does not allow programs to run (mounted noexec), nor does $XDG_RUNTIME_DIR or $XDG_CACHE_HOME; set TMPDIR "
          "to a folder of your own where programs may run, for example: mkdir -p ~/tmp && TMPDIR=~/tmp " + self;
  return false;
}

bool MakePrivateFolder(PrivateFolder& folder, std::string& error) {
  const std::string& tmp = folder.tempPath;
  struct stat info {};
  // A name already taken (EEXIST) leads to a new one, up to 100 times; another error, such as a
  // full disk, ends the loop at once since a new name would not help.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    folder.name = "sfx_tuni." + RandomSuffix();
    if (::mkdirat(folder.temp.get(), folder.name.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt + 1 == kNameTries) {
      error = "cannot make a folder below " + tmp + ": " + std::strerror(errno);
      return false;
    }
  }
  folder.path = (tmp == "/" ? "" : tmp) + "/" + folder.name;
  // The new folder is opened through the temporary folder's descriptor and not through a link,
  // then its owner is compared, in case something else has taken the name since mkdirat.
  folder.fd = UniqueFd(::openat(folder.temp.get(), folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Whatever the umask says, the folder is the user's alone.
  if (!folder.fd.ok() || ::fstat(folder.fd.get(), &info) != 0 || info.st_uid != ::geteuid() ||
      ::fchmod(folder.fd.get(), 0700) != 0) {
    error = "cannot use the folder " + folder.path + ": " + std::strerror(errno);
    if (folder.fd.ok()) RemovePrivateFolder(folder);
    return false;
  }
  return true;
}

// Goes through the held descriptor and the name, not the path. rmdir semantics apply: a folder
// that still has content stays, so callers take the files out first.
bool RemovePrivateFolder(PrivateFolder& folder) {
  return ::unlinkat(folder.temp.get(), folder.name.c_str(), AT_REMOVEDIR) == 0;
}

bool OpenTargetFolder(const std::string& path, UniqueFd& fd, bool& made, std::string& error) {
  // EEXIST also comes back for a plain file of that name; the O_DIRECTORY open below then refuses
  // it.
  made = ::mkdir(path.c_str(), 0755) == 0;
  if (!made && errno != EEXIST) {
    error = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
  }
  fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) {
    error = "cannot use the folder " + path + ": " + std::strerror(errno);
    return false;
  }
  // closedir closes the descriptor its listing was made from, so the listing gets a duplicate and
  // `fd` stays open for the caller.
  DIR* listing = ::fdopendir(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  bool empty = listing != nullptr;
  while (empty) {
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    empty = std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
  }
  if (listing) ::closedir(listing);
  if (!empty) {
    error = "the folder " + path + " is not empty";
    return false;
  }
  return true;
}

}  // namespace sfx
