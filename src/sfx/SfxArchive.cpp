#include "SfxArchive.h"

#include <minizip/unzip.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "base/UniqueFd.h"

namespace sfx {
namespace {

constexpr unsigned kHostUnix = 3;
constexpr size_t kReadBlock = 64 * 1024;

// The archive read from a read-only mapping of the file: minizip seeks before nearly every read,
// and through stdio each of those seeks is a system call.
struct MappedFile {
  const unsigned char* base = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
};

voidpf MapOpen(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  const int fd = ::open(static_cast<const char*>(filename), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* base = nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_size > 0 &&
       (base = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)) == MAP_FAILED)) {
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  return new MappedFile{static_cast<const unsigned char*>(base), uint64_t(info.st_size), 0};
}

uLong MapRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MappedFile*>(stream);
  const uint64_t n = std::min<uint64_t>(size, f->size - f->pos);
  if (n > 0) std::memcpy(buf, f->base + f->pos, size_t(n));
  f->pos += n;
  return uLong(n);
}

uLong MapWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T MapTell(voidpf, voidpf stream) { return static_cast<MappedFile*>(stream)->pos; }

long MapSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MappedFile*>(stream);
  uint64_t from = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: from = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: from = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: from = f->size; break;
    default: return -1;
  }
  if (offset > f->size - from) return -1;
  f->pos = from + offset;
  return 0;
}

int MapClose(voidpf, voidpf stream) {
  auto* f = static_cast<MappedFile*>(stream);
  if (f->base) ::munmap(const_cast<unsigned char*>(f->base), size_t(f->size));
  delete f;
  return 0;
}

int MapError(voidpf, voidpf) { return 0; }

unzFile OpenMapped(const char* path) {
  zlib_filefunc64_def functions{MapOpen, MapRead, MapWrite, MapTell, MapSeek, MapClose, MapError, nullptr};
  return unzOpen2_64(path, &functions);
}

class Zip {
 public:
  explicit Zip(const char* path) : zip_(path ? OpenMapped(path) : nullptr) {}
  ~Zip() {
    if (zip_) unzClose(zip_);
  }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;
  unzFile get() const { return zip_; }

 private:
  unzFile zip_;
};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Reads the current entry to its end, handing each block to `sink`; checks its length against
// the recorded one and its CRC (minizip checks the CRC only once all recorded bytes were read).
template <typename Sink>
bool ReadEntry(unzFile zip, const Entry& entry, Sink&& sink, std::string& error) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    error = entry.name + ": cannot be read (unsupported method or damaged)";
    return false;
  }
  std::vector<char> block(kReadBlock);
  uint64_t got = 0;
  for (;;) {
    const int n = unzReadCurrentFile(zip, block.data(), unsigned(block.size()));
    if (n < 0) {
      unzCloseCurrentFile(zip);
      error = entry.name + ": damaged data";
      return false;
    }
    if (n == 0) break;
    got += uint64_t(n);
    if (got > entry.size || !sink(block.data(), size_t(n))) {
      unzCloseCurrentFile(zip);
      error = entry.name + (got > entry.size ? ": longer than recorded" : ": cannot be written");
      return false;
    }
  }
  const int closed = unzCloseCurrentFile(zip);
  if (got != entry.size) {
    error = entry.name + ": shorter than recorded";
    return false;
  }
  if (closed != UNZ_OK) {
    error = entry.name + (closed == UNZ_CRCERROR ? ": CRC error" : ": damaged data");
    return false;
  }
  return true;
}

// Opens (making it when needed) the folder `name` below `dirFd`, never through a link.
UniqueFd OpenFolder(int dirFd, const std::string& name) {
  if (::mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder that holds the entry `name`, made below `rootFd`; `leaf` gets the last component.
UniqueFd OpenParent(int rootFd, const std::string& name, std::string& leaf) {
  UniqueFd dir(::dup(rootFd));
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos || slash + 1 == name.size()) {
      leaf = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      return dir;
    }
    UniqueFd next = OpenFolder(dir.get(), name.substr(start, slash - start));
    if (next.get() < 0) return UniqueFd();
    dir = std::move(next);
    start = slash + 1;
  }
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP)
    ::rmdir(path);
  else
    ::unlink(path);
  return 0;
}

}  // namespace

bool SafeEntryName(const std::string& name, bool& folder) {
  folder = !name.empty() && name.back() == '/';
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos ||
      name.find('\\') != std::string::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive prefix
  const std::string body = folder ? name.substr(0, name.size() - 1) : name;
  size_t start = 0;
  for (;;) {
    const size_t slash = body.find('/', start);
    const std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool CheckArchive(const char* path, CheckedArchive& out, std::string& error, uint64_t bufferBytes) {
  out = {};
  Zip zip(path);
  if (!zip.get()) {
    error = "no archive found behind the program";
    return false;
  }
  std::set<std::string> files, folders;
  uint64_t buffered = 0;
  int status = unzGoToFirstFile(zip.get());
  if (status == UNZ_END_OF_LIST_OF_FILE) {
    error = "the archive is empty";
    return false;
  }
  for (; status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      error = "damaged directory of the archive";
      return false;
    }
    Entry entry;
    entry.name.assign(name, info.size_filename);
    if (!SafeEntryName(entry.name, entry.folder)) {
      error = "refused name: " + std::string(name);
      return false;
    }
    const bool unixMode = (info.version >> 8) == kHostUnix;
    const unsigned mode = unixMode ? unsigned(info.external_fa >> 16) : 0;
    const unsigned type = mode & S_IFMT;
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
      error = entry.name + ": " + (type == S_IFLNK ? "links are refused" : "special files are refused");
      return false;
    }
    if ((type == S_IFDIR) != entry.folder && type != 0) {
      error = entry.name + ": the kind does not match the name";
      return false;
    }
    if (info.flag & 1) {
      error = entry.name + ": encrypted entries are not supported";
      return false;
    }
    unz64_file_pos position{};
    unzGetFilePos64(zip.get(), &position);
    entry.position[0] = position.pos_in_zip_directory;
    entry.position[1] = position.num_of_file;
    entry.size = info.uncompressed_size;
    entry.mode = 0644 | (mode & 0111);
    // Every folder above an entry, so that no name is both a file and a folder.
    const std::string body = entry.folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    for (size_t slash = body.find('/'); slash != std::string::npos; slash = body.find('/', slash + 1))
      folders.insert(body.substr(0, slash));
    if (entry.folder) {
      folders.insert(body);
    } else if (!files.insert(body).second) {
      error = entry.name + ": stored twice";
      return false;
    }
    entry.buffered = !entry.folder && entry.size <= bufferBytes - buffered;
    if (entry.buffered) {
      buffered += entry.size;
      entry.data.reserve(size_t(entry.size));
    }
    const bool read = entry.folder ? entry.size == 0
                                   : ReadEntry(zip.get(), entry, [&entry](const char* data, size_t n) {
                                       if (entry.buffered) entry.data.append(data, n);
                                       return true;
                                     }, error);
    if (!read) {
      if (error.empty()) error = entry.name + ": a folder with content";
      return false;
    }
    if (!entry.folder && body.find('/') == std::string::npos && EqualsIgnoringCase(body, kSetupName) &&
        out.setup < 0)
      out.setup = int(out.entries.size());
    out.entries.push_back(std::move(entry));
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    error = "damaged directory of the archive";
    return false;
  }
  for (const std::string& file : files) {
    if (folders.count(file)) {
      error = file + ": both a file and a folder";
      return false;
    }
  }
  return true;
}

bool ExtractArchive(const char* path, const CheckedArchive& archive, int dirFd, std::string& error) {
  // Content kept from the check is written as it is; the archive is read again only for the rest.
  bool allBuffered = true;
  for (const Entry& entry : archive.entries) allBuffered = allBuffered && (entry.folder || entry.buffered);
  Zip zip(allBuffered ? nullptr : path);
  if (!allBuffered && !zip.get()) {
    error = "no archive found behind the program";
    return false;
  }
  // Entries of one folder follow each other: keep that folder open.
  std::string lastFolder;
  UniqueFd lastParent;
  for (const Entry& entry : archive.entries) {
    const size_t slash = entry.name.rfind('/', entry.folder ? entry.name.size() - 2 : std::string::npos);
    const std::string folder = slash == std::string::npos ? std::string() : entry.name.substr(0, slash + 1);
    std::string leaf;
    if (lastParent.get() < 0 || folder != lastFolder) {
      lastParent = OpenParent(dirFd, entry.name, leaf);
      lastFolder = folder;
      if (lastParent.get() < 0) {
        error = entry.name + ": cannot make its folder: " + std::strerror(errno);
        return false;
      }
    }
    leaf = entry.name.substr(folder.size());
    if (entry.folder) leaf.pop_back();
    const int parent = lastParent.get();
    if (entry.folder) {
      if (OpenFolder(parent, leaf).get() < 0) {
        error = entry.name + ": cannot make the folder: " + std::strerror(errno);
        return false;
      }
      continue;
    }
    UniqueFd file(::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      error = entry.name + ": cannot be created: " + std::strerror(errno);
      return false;
    }
    bool written = false;
    if (entry.buffered) {
      written = WriteAll(file.get(), entry.data.data(), entry.data.size());
    } else {
      unz64_file_pos position{entry.position[0], entry.position[1]};
      if (unzGoToFilePos64(zip.get(), &position) != UNZ_OK) {
        error = "the archive changed while it was unpacked";
        return false;
      }
      written = ReadEntry(zip.get(), entry, [&file](const char* data, size_t n) { return WriteAll(file.get(), data, n); },
                          error);
    }
    if (!written || ::fchmod(file.get(), entry.mode) != 0 || !file.close()) {
      if (error.empty()) error = entry.name + ": cannot be written: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

void RemoveTree(const std::string& path) { ::nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace sfx
