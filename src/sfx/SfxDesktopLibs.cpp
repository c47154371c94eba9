#include "SfxDesktopLibs.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/UniqueFd.h"

namespace sfx {
namespace {

constexpr std::string_view kCacheMagic = "glibc-ld.so.cache1.1";
constexpr std::string_view kOldCacheMagic = "ld.so-1.7.0";
constexpr size_t kCacheHeader = 48;  // magic and version, counts, flags, extension offset
constexpr size_t kCacheEntry = 24;   // flags, key, value, OS version, hardware capabilities
constexpr size_t kOldCacheEntry = 12;
constexpr size_t kOldCacheCount = 12;  // the old header: its magic, padded to 4 bytes, then the count
constexpr size_t kOldCacheHeader = 16;
// A cache or a manifest far beyond this is no such file.
constexpr size_t kMaxFileBytes = 64 << 20;
constexpr size_t kNamesShown = 12;

#if defined(__x86_64__)
constexpr const char* kMultiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr const char* kMultiarch = "aarch64-linux-gnu";
#elif defined(__arm__)
constexpr const char* kMultiarch = "arm-linux-gnueabihf";
#elif defined(__i386__)
constexpr const char* kMultiarch = "i386-linux-gnu";
#else
constexpr const char* kMultiarch = "";
#endif

bool ReadFile(const char* path, std::string& text) {
  const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxFileBytes) return false;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, size_t(n));
    if (text.size() > kMaxFileBytes) return false;
  }
}

uint32_t U32(std::string_view bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// The C string at `at`, or nothing when it runs past the end.
std::string_view StringAt(std::string_view bytes, size_t at) {
  if (at >= bytes.size()) return {};
  const size_t end = bytes.find('\0', at);
  return end == std::string_view::npos ? std::string_view() : bytes.substr(at, end - at);
}

// The first bytes of an ELF header that say what kind of program or library a file is for.
struct ElfKind {
  unsigned char elfClass = 0, data = 0;
  uint16_t machine = 0;
  uint16_t type = 0;
};

bool ReadElfKind(int fd, ElfKind& kind) {
  unsigned char head[20];
  if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) || std::memcmp(head, ELFMAG, SELFMAG) != 0) return false;
  kind.elfClass = head[EI_CLASS];
  kind.data = head[EI_DATA];
  std::memcpy(&kind.type, head + 16, 2);
  std::memcpy(&kind.machine, head + 18, 2);
  return true;
}

// The kind of the stub itself: the kind of the Setup.exe it carries.
const ElfKind& OwnKind() {
  static const ElfKind kind = [] {
    ElfKind k;
    const UniqueFd self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (self.ok()) ReadElfKind(self.get(), k);
    return k;
  }();
  return kind;
}

bool IsUsableLibrary(const std::string& path) {
  struct stat st {};
  // Only a plain file is opened: a name from the archive never opens a device or a FIFO.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  ElfKind kind;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadElfKind(fd.get(), kind)) return false;
  const ElfKind& own = OwnKind();
  // Without its own header (no /proc) the stub cannot tell a kind: any shared object counts.
  const bool sameKind = own.elfClass == 0 || (kind.elfClass == own.elfClass && kind.data == own.data && kind.machine == own.machine);
  return sameKind && kind.type == ET_DYN;
}

std::string InFolder(const std::string& dir, const std::string& name) {
  return dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + name;
}

bool NeedWord(std::string_view word, DesktopNeed& need) {
  if (word.empty())
    need = DesktopNeed::Start;
  else if (word == "windows")
    need = DesktopNeed::Windows;
  else if (word == "optional")
    need = DesktopNeed::Optional;
  else
    return false;
  return true;
}

}  // namespace

bool StartsWindows(const char* firstArgument) {
  if (!firstArgument) return true;
  for (const char* windowless : {"/s", "build", "--help", "--version"})
    if (std::strcmp(firstArgument, windowless) == 0) return false;
  return true;
}

std::vector<DesktopLibrary> DesktopLibraries(std::string_view manifest) {
  std::vector<DesktopLibrary> libraries;
  size_t start = 0;
  while (start < manifest.size()) {
    size_t end = manifest.find('\n', start);
    if (end == std::string_view::npos) end = manifest.size();
    std::string_view line = manifest.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.substr(0, 8) != "desktop ") continue;
    line.remove_prefix(8);
    const size_t blank = line.find(' ');
    DesktopLibrary library;
    library.name = std::string(line.substr(0, blank));
    // A word this stub does not know stands for a need it cannot judge: it is left to the loader.
    if (library.name.empty() || !NeedWord(blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1),
                                          library.need))
      continue;
    libraries.push_back(library);
  }
  return libraries;
}

LibraryLookup SystemLibraryLookup() {
  LibraryLookup lookup;
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t cut = rest.find_first_of(":;");
      const std::string_view dir = rest.substr(0, cut);
      if (!dir.empty()) lookup.libraryPath.emplace_back(dir);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  if (!ReadFile("/etc/ld.so.cache", lookup.cache)) lookup.cache.clear();
  if (*kMultiarch) {
    lookup.systemDirs.push_back(std::string("/lib/") + kMultiarch);
    lookup.systemDirs.push_back(std::string("/usr/lib/") + kMultiarch);
  }
  for (const char* dir : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) lookup.systemDirs.emplace_back(dir);
  return lookup;
}

std::vector<std::string> CachedLibraryPaths(std::string_view cache, std::string_view name) {
  std::vector<std::string> paths;
  size_t at = 0;
  // The old format's table may stand in front; the new one follows it on an 8-byte boundary.
  if (cache.substr(0, kOldCacheMagic.size()) == kOldCacheMagic && cache.size() >= kOldCacheHeader) {
    const uint64_t entries = U32(cache, kOldCacheCount);
    const uint64_t end = (kOldCacheHeader + entries * kOldCacheEntry + 7) & ~uint64_t(7);
    if (end > cache.size()) return paths;
    at = size_t(end);
  }
  if (at > cache.size() || cache.size() - at < kCacheHeader || cache.substr(at, kCacheMagic.size()) != kCacheMagic)
    return paths;
  // Offsets of the new format count from its own header.
  const std::string_view table = cache.substr(at);
  const uint64_t entries = U32(table, kCacheMagic.size());
  if (entries > (table.size() - kCacheHeader) / kCacheEntry) return paths;
  for (uint64_t i = 0; i < entries; ++i) {
    const size_t entry = kCacheHeader + size_t(i) * kCacheEntry;
    if (StringAt(table, U32(table, entry + 4)) != name) continue;
    const std::string_view value = StringAt(table, U32(table, entry + 8));
    if (!value.empty()) paths.emplace_back(value);
  }
  return paths;
}

bool FindsLibrary(const LibraryLookup& lookup, const std::string& name) {
  if (name.find('/') != std::string::npos) return IsUsableLibrary(name);
  for (const std::string& dir : lookup.libraryPath)
    if (IsUsableLibrary(InFolder(dir, name))) return true;
  for (const std::string& path : CachedLibraryPaths(lookup.cache, name))
    if (IsUsableLibrary(path)) return true;
  for (const std::string& dir : lookup.systemDirs)
    if (IsUsableLibrary(InFolder(dir, name))) return true;
  return false;
}

std::string MissingDesktopLibraries(std::string_view manifest, bool windows, const LibraryLookup& lookup) {
  std::vector<std::string> missing;
  bool startNeedsOne = false;
  for (const DesktopLibrary& library : DesktopLibraries(manifest)) {
    if (library.need == DesktopNeed::Optional || (library.need == DesktopNeed::Windows && !windows)) continue;
    if (FindsLibrary(lookup, library.name)) continue;
    missing.push_back(library.name);
    startNeedsOne = startNeedsOne || library.need == DesktopNeed::Start;
  }
  if (missing.empty()) return {};
  const bool one = missing.size() == 1;
  std::string message = std::string("this desktop lacks ") + (one ? "the library " : "the libraries ");
  for (size_t i = 0; i < missing.size() && i < kNamesShown; ++i) message += (i ? ", " : "") + missing[i];
  if (missing.size() > kNamesShown) message += " and " + std::to_string(missing.size() - kNamesShown) + " more";
  message += std::string(", which the setup takes from the desktop: install ") + (one ? "it" : "them") +
             " with the system's package manager";
  // Only the windows need them: an unattended install still runs.
  if (!startNeedsOne) message += std::string(" (the unattended install, /s, runs without ") + (one ? "it)" : "them)");
  return message;
}

}  // namespace sfx
