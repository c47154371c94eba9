/*
 * Reads the runtime's manifest at two moments: ArchivedManifest takes its text straight from the
 * archive before unpacking, and MissingRuntime reads the unpacked copy and looks up the files it
 * lists. Both cap the text at kMaxManifestBytes, through TextSink and ReadAll. They keep no state
 * between them, so either can be called without the other.
 */
#include "SfxRuntime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "SfxArchive.h"
#include "base/UniqueFd.h"

namespace sfx {

namespace {

constexpr const char* kRuntimeFolder = "korvex-runtime";
constexpr const char* kManifest = "manifest";
// A manifest lists a few dozen files; anything near this is not one.
constexpr size_t kMaxManifestBytes = 1 << 20;
// Enough names to act on; the rest are counted.
constexpr size_t kNamesShown = 8;

// Appends to `text` until the end of the file. The limit is tested after a block is added, so
// `text` may pass it by less than one buffer before false is returned; exactly 1 MiB is accepted.
bool ReadAll(int fd, std::string& text) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, size_t(n));
    if (text.size() > kMaxManifestBytes) return false;
  }
}

// Collects an entry's bytes in a string it does not own, which must outlive the sink. A block that
// would pass the limit is refused whole.
class TextSink : public Sink {
 public:
  explicit TextSink(std::string& text) : text_(text) {}
  bool Put(const char* data, size_t size) override {
    if (text_.size() + size > kMaxManifestBytes) return false;
    text_.append(data, size);
    return true;
  }

 private:
  std::string& text_;
};

}  // namespace

std::string ArchivedManifest(Archive& archive) {
  const std::string name = std::string(kRuntimeFolder) + "/" + kManifest;
  for (const Entry& entry : archive.entries()) {
    if (entry.folder || archive.Name(entry) != name) continue;
    std::string text, error;
    TextSink sink(text);
    // Text gathered before a failed read is dropped, so a caller never sees half a manifest.
    return archive.Read(entry, sink, error) ? text : std::string();
  }
  return {};
}

std::string MissingRuntime(int folderFd) {
  const UniqueFd runtime(::openat(folderFd, kRuntimeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!runtime.ok()) {
    struct stat st {};
    // Just a name that does not exist means "no runtime". A link or a plain file in its place
    // fails the open above but is found here, and is reported.
    if (::fstatat(folderFd, kRuntimeFolder, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return {};
    return std::string("the setup's runtime folder ") + kRuntimeFolder + " cannot be opened";
  }
  const UniqueFd manifest(::openat(runtime.get(), kManifest, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  std::string text;
  if (!manifest.ok() || !ReadAll(manifest.get(), text))
    return std::string("the setup's runtime is incomplete: ") + kRuntimeFolder + "/" + kManifest + " is missing";

  std::vector<std::string> missing;
  size_t start = 0;
  // A last line without a newline ends at the text's size; start then lies one past it and ends
  // the loop.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, 5, "file ") != 0) continue;
    // Lines of other kinds were skipped above. A name that is empty, absolute or contains ".."
    // goes straight to the missing ones without a lookup, which keeps the check below the runtime
    // folder.
    const std::string name = line.substr(5);
    struct stat st {};
    // The archive holds no links, so a listed name must be a plain file with content.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos ||
        ::fstatat(runtime.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
      missing.push_back(name);
  }
  if (missing.empty()) return {};
  std::string message = "the setup's runtime is incomplete, missing from " + std::string(kRuntimeFolder) + ":";
  for (size_t i = 0; i < missing.size() && i < kNamesShown; ++i) message += " " + missing[i];
  // With 11 files missing, 8 are named and the message ends in "and 3 more".
  if (missing.size() > kNamesShown) message += " and " + std::to_string(missing.size() - kNamesShown) + " more";
  return message;
}

}  // namespace sfx
