#pragma once
// Reading the ZIP archive that follows the stub's own bytes (ZIP64 included): its directory,
// checked as a whole before anything is written, and each entry's content streamed in bounded
// blocks with its length and CRC checked. Nothing here uses Qt: the stub stays a small static program.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/UniqueFd.h"

struct z_stream_s;

namespace sfx {

struct PackDecoder;

// The program the stub starts, matched without regard to ASCII case among the top-level files.
inline constexpr const char* kSetupName = "setup.exe";

struct Entry {
  uint64_t localOffset = 0;     // of its local header in the file (bytes in front counted)
  uint64_t dataOffset = 0;      // of its data in the file
  uint64_t compressedSize = 0;
  uint64_t size = 0;            // unpacked
  int64_t mtime = 0;            // modification time, seconds since the epoch
  uint32_t crc = 0;
  uint32_t nameStart = 0;       // in the archive's name store
  uint16_t nameLength = 0;
  uint16_t method = 0;          // 0 stored, 8 deflated
  uint16_t mode = 0644;         // the permission bits to give (execute bits as recorded)
  bool folder = false;
  bool pack = false;            // the entry holding the pack (base/PackFormat.h): checked, never written
  bool packed = false;          // a file inside the pack, unpacked like an entry of its own
  uint64_t packOffset = 0;      // of a packed file's content in the pack's unpacked stream
};

// Receives an entry's content block by block; false stops the reading.
class Sink {
 public:
  virtual bool Put(const char* data, size_t size) = 0;

 protected:
  ~Sink() = default;
};

// Whether a stored name may be unpacked: not empty, relative, no "\" or NUL, no drive prefix,
// no empty, "." or ".." component (a folder's trailing "/" aside). `folder` tells a folder entry.
bool SafeEntryName(std::string_view name, bool& folder);

// A stored name without a folder's trailing "/".
inline std::string_view EntryBody(std::string_view name) {
  return !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
}

// Orders paths so that everything below a folder follows the folder directly ("/" sorts first).
bool PathLess(std::string_view a, std::string_view b);

// A name fit for a message: bytes that are not printable as they stand shown as \xNN.
std::string PrintableName(std::string_view name);

class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens the file `path` and reads the archive at its end (any bytes may stand in front of it).
  // Every entry is checked from the directory and the local headers without reading any data:
  // its name, its kind (plain files and folders only), its method, that its data overlaps no other
  // entry's and not the directory, that no name is stored twice or as both a file and a folder,
  // and that the program to start is named once. A pack's files are read from its index and
  // follow the archive's own entries, checked as they are. False with a message when anything is
  // wrong. Only the first `end` bytes of the file are read: a signature may follow the archive.
  bool Open(const char* path, std::string& error, uint64_t end = UINT64_MAX);

  const std::vector<Entry>& entries() const { return entries_; }
  std::string_view Name(const Entry& entry) const {
    return std::string_view(names_).substr(entry.nameStart, entry.nameLength);
  }
  // Index of the program to start; -1 when there is none.
  int setup() const { return setup_; }
  // The sum of the unpacked sizes.
  uint64_t totalSize() const { return totalSize_; }

  // Reads the content of a file entry to its end in bounded blocks, handing each to `sink`, and
  // checks its length and its CRC. False with a message naming the entry when it is damaged or
  // the sink refused a block; what the sink got is then not to be trusted. Packed files are
  // decoded one after the other, fastest in their order.
  bool Read(const Entry& entry, Sink& sink, std::string& error);

 private:
  const unsigned char* At(uint64_t pos, size_t size);
  bool ReadDirectory(uint64_t cdStart, uint64_t cdSize, uint64_t count, bool zip64, uint64_t delta, std::string& error);
  bool CheckLayout(uint64_t cdStart, std::string& error);
  bool CheckNames(std::string& error);
  bool ReadPackIndex(size_t index, std::string& error);
  bool ReadPacked(const Entry& entry, Sink& sink, std::string& error);

  UniqueFd fd_;
  uint64_t fileSize_ = 0;
  std::vector<unsigned char> window_;
  uint64_t windowPos_ = 0;
  size_t windowFill_ = 0;
  std::vector<char> out_;
  std::unique_ptr<z_stream_s> inflate_;
  bool inflateReady_ = false;
  std::unique_ptr<PackDecoder> pack_;
  std::vector<Entry> entries_;
  std::string names_;
  int setup_ = -1;
  uint64_t totalSize_ = 0;
};

}  // namespace sfx
