#include "SfxArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/PackFormat.h"

namespace sfx {
namespace {

// Values as U32 reads them from little-endian bytes: kEndSignature stands in the file as 50 4b 05
// 06, "PK" followed by 5 and 6.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts only. Names, extra fields and comments follow them, with lengths that
// have to be read from the record.
constexpr size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kCentralSize = 46, kLocalSize = 30;
// The comment length is a 16-bit field, so the end record begins at most 22 + 65535 = 65557 bytes
// before the end of the file.
constexpr size_t kMaxComment = 65535;
// The format's 16-bit length field would allow 65535 bytes; ReadDirectory refuses names longer
// than this.
constexpr size_t kMaxName = 4095;
// In a 32-bit size or offset field this value means that the real number is in the ZIP64 extra
// field.
constexpr uint32_t kAllOnes32 = 0xffffffff;
constexpr unsigned kHostUnix = 3;
// The read window: at least a central header with its longest name and extra field, and the
// end record with its longest comment.
constexpr size_t kWindow = 256 * 1024;
// Size of an input slice and of the output buffer. It must not exceed kWindow, or At would refuse
// the slice.
constexpr size_t kBlock = 64 * 1024;

// Built from single bytes, so the pointer needs no alignment and the host's byte order does not
// matter: the bytes 34 12 give 0x1234.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

const char* const kDamagedDirectory = "damaged directory of the archive";
const char* const kNoArchive = "no archive found behind the program";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Used for the error message alone. Methods 0 and 8 are missing because ReadDirectory accepts
// them.
const char* MethodName(unsigned method) {
  switch (method) {
    case 1: return "shrunk";
    case 6: return "imploded";
    case 9: return "deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "zstd";
    case 95: return "xz";
    case 98: return "PPMd";
    case 99: return "AES encrypted";
    default: return "unknown";
  }
}

// A DOS date and time. Our archives are made with them in UTC, so that they say the same
// wherever the distribution was built.
int64_t DosTime(uint16_t date, uint16_t time) {
  struct tm t {};
  t.tm_year = ((date >> 9) & 0x7f) + 80;
  t.tm_mon = ((date >> 5) & 0x0f) - 1;
  t.tm_mday = date & 0x1f;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 0x3f;
  t.tm_sec = (time & 0x1f) * 2;
  return int64_t(timegm(&t));
}

}  // namespace

// Ranks "/" below every other byte, so that whatever lies below a folder follows it directly: "a",
// "a/b", "a-b". Plain byte order would put "a-b" between the other two, and CheckNames, which
// compares only neighbours, would miss a clash between "a" and "a/b".
bool PathLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = a[i] == '/' ? 0 : (unsigned char)a[i];
    const unsigned char y = b[i] == '/' ? 0 : (unsigned char)b[i];
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Accepts only relative names with "/" between the parts. `folder` is set from the trailing slash
// even when the name is refused.
bool SafeEntryName(std::string_view name, bool& folder) {
  folder = !name.empty() && name.back() == '/';
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive prefix
  const std::string_view body = EntryBody(name);
  size_t start = 0;
  for (;;) {
    const size_t slash = body.find('/', start);
    const std::string_view part = body.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty part comes from a doubled slash as in "a//b". Only exact "." and ".." are refused;
    // a name such as "..a" passes.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Makes a name from the archive fit for a one-line message: a line feed becomes \x0a, and a
// backslash is doubled so that it cannot be mistaken for such an escape. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 readable.
std::string PrintableName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const unsigned char u = (unsigned char)c;
    if (u < 0x20 || u == 0x7f || c == '\\') {
      static const char hex[] = "0123456789abcdef";
      shown += c == '\\' ? std::string("\\\\") : std::string{'\\', 'x', hex[u >> 4], hex[u & 15]};
    } else {
      shown += c;
    }
  }
  return shown;
}

// The decoder of the pack's xz stream, where it stands in the file and in the unpacked stream.
struct PackDecoder {
  lzma_stream z = LZMA_STREAM_INIT;
  bool ready = false;
  uint64_t start = 0, end = 0;   // the xz stream in the file
  uint64_t inPos = 0;            // the next byte to read from the file
  uint64_t decoded = 0;          // bytes unpacked so far
  uint64_t total = 0;            // all the packed files' bytes
  std::vector<uint8_t> in = std::vector<uint8_t>(kBlock);
  ~PackDecoder() { lzma_end(&z); }
};

namespace {

uint64_t PackMemoryLimit() {
  const uint64_t physical = lzma_physmem();
  return physical ? physical / 4 : uint64_t(256) << 20;
}

// Whether the cores this process may use have time to spare. The threaded decoder does about a
// third more work than the plain one (each block passes through a buffer of its own, and the
// threads wait on each other in turn), which pays only when its threads find idle cores: on cores
// already as busy as there are of them the plain decoder ends first (measured: 1.4 s against
// 1.7 to 2.2 s for 60 MB at a load of three times the cores).
bool CoresToSpare(uint32_t cores) {
  double load = 0;
  return ::getloadavg(&load, 1) != 1 || load < double(cores);
}

// Starts decoding at the beginning of the stream: one thread per core, as many as the memory
// the blocks need allows, or one alone on busy cores.
bool StartPackDecoder(PackDecoder& d) {
  lzma_end(&d.z);
  d.z = LZMA_STREAM_INIT;
  lzma_mt mt{};
  mt.threads = std::clamp<uint32_t>(lzma_cputhreads(), 1, 8);
  mt.memlimit_threading = PackMemoryLimit();
  mt.memlimit_stop = PackMemoryLimit() * 2;
  if (mt.threads > 1 && CoresToSpare(mt.threads))
    d.ready = lzma_stream_decoder_mt(&d.z, &mt) == LZMA_OK;
  else
    d.ready = lzma_stream_decoder(&d.z, mt.memlimit_stop, 0) == LZMA_OK;
  d.inPos = d.start;
  d.decoded = 0;
  return d.ready;
}

}  // namespace

// The buffers and the zlib state are made once and reused for all entries. inflateInit2 waits
// until Read meets the first deflated entry, and inflateReady_ records that it succeeded.
Archive::Archive() : window_(kWindow), out_(kBlock), inflate_(std::make_unique<z_stream>()) {}

Archive::~Archive() {
  if (inflateReady_) inflateEnd(inflate_.get());
}

// Makes [pos, pos + size) of the file readable at the returned pointer (size at most kWindow);
// nullptr when the file ends before. Reads go through one window, so the directory, the local
// headers and small entries, all read front to back, cost few system calls.
const unsigned char* Archive::At(uint64_t pos, size_t size) {
  // The size is compared with what remains after `pos`, not added to it, so that huge values from
  // a damaged archive cannot wrap around.
  if (size > kWindow || pos > fileSize_ || size > fileSize_ - pos) return nullptr;
  if (pos >= windowPos_ && pos - windowPos_ + size <= windowFill_) return window_.data() + (pos - windowPos_);
  windowPos_ = pos;
  // The old content is given up before reading, so a failed read leaves a short window and not one
  // that claims bytes of another place.
  windowFill_ = 0;
  // Reads ahead as far as the window allows, not just `size`; that is what lets the following
  // calls be answered from memory.
  const size_t want = size_t(std::min<uint64_t>(kWindow, fileSize_ - pos));
  while (windowFill_ < want) {
    const ssize_t n = ::pread(fd_.get(), window_.data() + windowFill_, want - windowFill_, off_t(pos + windowFill_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    windowFill_ += size_t(n);
  }
  // A read that stopped early still serves the request if it got at least the bytes asked for.
  return windowFill_ >= size ? window_.data() : nullptr;
}

bool Archive::Open(const char* path, std::string& error, uint64_t archiveEnd) {
  entries_.clear();
  names_.clear();
  setup_ = -1;
  totalSize_ = 0;
  windowFill_ = 0;
  fd_ = UniqueFd(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd_.ok() || ::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  fileSize_ = std::min(uint64_t(info.st_size), archiveEnd);

  // The end record, found from the back: its comment must reach the end of the file exactly.
  if (fileSize_ < kEndSize) {
    error = kNoArchive;
    return false;
  }
  const uint64_t tail = std::min<uint64_t>(fileSize_, kEndSize + kMaxComment);
  const unsigned char* t = At(fileSize_ - tail, size_t(tail));
  if (!t) {
    error = kNoArchive;
    return false;
  }
  uint64_t endPos = UINT64_MAX;
  for (size_t i = size_t(tail - kEndSize) + 1; i-- > 0;) {
    if (U32(t + i) == kEndSignature && i + kEndSize + U16(t + i + 20) == tail) {
      endPos = fileSize_ - tail + i;
      break;
    }
  }
  if (endPos == UINT64_MAX) {
    error = kNoArchive;
    return false;
  }
  const unsigned char* end = t + (endPos - (fileSize_ - tail));
  uint32_t disk = U16(end + 4), cdDisk = U16(end + 6);
  uint64_t onDisk = U16(end + 8), count = U16(end + 10), cdSize = U32(end + 12), cdOffset = U32(end + 16);
  uint64_t delta = 0, cdLimit = endPos;
  bool zip64 = false;

  const unsigned char* locator = endPos >= kLocatorSize ? At(endPos - kLocatorSize, kLocatorSize) : nullptr;
  if (locator && U32(locator) == kLocator64Signature) {
    // ZIP64: the record's recorded offset does not count the bytes in front. It ends where the
    // locator begins; without an extensible part it is 56 bytes long.
    const uint64_t locatorPos = endPos - kLocatorSize;
    const uint32_t recordDisk = U32(locator + 4), disks = U32(locator + 16);
    const uint64_t recorded = U64(locator + 8);
    if (recordDisk != 0 || disks > 1) {
      error = "archives on several disks are not supported";
      return false;
    }
    uint64_t recordPos = UINT64_MAX;
    for (const uint64_t candidate : {locatorPos >= kEnd64Size ? locatorPos - kEnd64Size : UINT64_MAX, recorded}) {
      if (candidate >= locatorPos || candidate < recorded) continue;
      const unsigned char* r = At(candidate, kEnd64Size);
      if (r && U32(r) == kEnd64Signature && U64(r + 4) == locatorPos - candidate - 12) {
        recordPos = candidate;
        break;
      }
    }
    const unsigned char* r = recordPos != UINT64_MAX ? At(recordPos, kEnd64Size) : nullptr;
    if (!r) {
      error = kDamagedDirectory;
      return false;
    }
    zip64 = true;
    delta = recordPos - recorded;
    cdLimit = recordPos;
    disk = U32(r + 16);
    cdDisk = U32(r + 20);
    onDisk = U64(r + 24);
    count = U64(r + 32);
    cdSize = U64(r + 40);
    cdOffset = U64(r + 48);
  } else {
    if (cdSize > endPos || cdOffset > endPos - cdSize) {
      error = kDamagedDirectory;
      return false;
    }
    delta = endPos - cdSize - cdOffset;
  }
  if (disk != 0 || cdDisk != 0 || onDisk != count) {
    error = "archives on several disks are not supported";
    return false;
  }
  const uint64_t cdStart = cdOffset + delta;
  if (cdStart < cdOffset || cdStart > cdLimit || cdSize > cdLimit - cdStart) {
    error = kDamagedDirectory;
    return false;
  }
  if (!ReadDirectory(cdStart, cdSize, count, zip64, delta, error)) return false;
  if (entries_.empty()) {
    error = "the archive holds no files";
    return false;
  }
  if (!CheckLayout(cdStart, error)) return false;
  pack_.reset();
  const size_t zipEntries = entries_.size();
  for (size_t i = 0; i < zipEntries; ++i)
    if (Name(entries_[i]) == pack::kEntryName && !ReadPackIndex(i, error)) return false;
  return CheckNames(error);
}

// The pack's index, as entries of their own behind the archive's: each name as safe as an
// entry's, the sizes adding up to no more than a 64-bit count, the index within the entry.
bool Archive::ReadPackIndex(size_t index, std::string& error) {
  const std::string damaged = std::string(pack::kEntryName) + ": damaged index";
  if (pack_) {
    error = std::string(pack::kEntryName) + ": stored twice";
    return false;
  }
  Entry& holder = entries_[index];
  if (holder.folder || holder.method != 0 || holder.compressedSize < pack::kHeaderSize) {
    error = damaged;
    return false;
  }
  const unsigned char* h = At(holder.dataOffset, pack::kHeaderSize);
  if (!h || std::memcmp(h, pack::kMagic, pack::kMagicSize) != 0) {
    error = damaged;
    return false;
  }
  const uint32_t count = U32(h + 8), indexBytes = U32(h + 12);
  if (count > pack::kMaxCount || indexBytes > pack::kMaxIndexBytes || indexBytes > holder.compressedSize - pack::kHeaderSize) {
    error = damaged;
    return false;
  }
  std::vector<unsigned char> text(indexBytes);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::pread(fd_.get(), text.data() + done, text.size() - done, off_t(holder.dataOffset + pack::kHeaderSize + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = damaged;
      return false;
    }
    done += size_t(n);
  }
  holder.pack = true;
  totalSize_ -= holder.size;
  auto decoder = std::make_unique<PackDecoder>();
  decoder->start = holder.dataOffset + pack::kHeaderSize + indexBytes;
  decoder->end = holder.dataOffset + holder.compressedSize;
  size_t at = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (text.size() - at < pack::kIndexFixedSize) {
      error = damaged;
      return false;
    }
    const unsigned char* f = text.data() + at;
    Entry entry;
    entry.size = U64(f);
    entry.crc = U32(f + 8);
    entry.mode = uint16_t(0644 | (U32(f + 12) & 0111));
    entry.mtime = int64_t(U64(f + 16));
    const size_t nameLength = U16(f + 24);
    at += pack::kIndexFixedSize;
    if (text.size() - at < nameLength) {
      error = damaged;
      return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(text.data() + at), nameLength);
    at += nameLength;
    bool folder = false;
    if (nameLength > kMaxName || !SafeEntryName(name, folder) || folder) {
      error = "refused name: " + PrintableName(name);
      return false;
    }
    if (totalSize_ + entry.size < totalSize_ || decoder->total + entry.size < decoder->total ||
        names_.size() + nameLength > UINT32_MAX) {
      error = damaged;
      return false;
    }
    entry.packed = true;
    entry.packOffset = decoder->total;
    entry.nameStart = uint32_t(names_.size());
    entry.nameLength = uint16_t(nameLength);
    names_.append(name);
    decoder->total += entry.size;
    totalSize_ += entry.size;
    entries_.push_back(entry);
  }
  if (at != text.size()) {
    error = damaged;
    return false;
  }
  pack_ = std::move(decoder);
  return true;
}

bool Archive::ReadPacked(const Entry& entry, Sink& sink, std::string& error) {
  const std::string shown = PrintableName(Name(entry));
  PackDecoder& d = *pack_;
  // More of the stream from the file once the decoder has used what it had; false on a read error.
  const auto fill = [&] {
    if (d.z.avail_in > 0 || d.inPos >= d.end) return true;
    const size_t n = size_t(std::min<uint64_t>(d.end - d.inPos, d.in.size()));
    ssize_t got;
    do got = ::pread(fd_.get(), d.in.data(), n, off_t(d.inPos));
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
      error = shown + ": damaged data";
      return false;
    }
    d.z.next_in = d.in.data();
    d.z.avail_in = size_t(got);
    d.inPos += uint64_t(got);
    return true;
  };
  const auto code = [&](uint8_t* out, size_t size) {
    d.z.next_out = out;
    d.z.avail_out = size;
    return lzma_code(&d.z, d.inPos < d.end || d.z.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
  };
  const auto failed = [&](lzma_ret ret) {
    error = shown + (ret == LZMA_MEM_ERROR || ret == LZMA_MEMLIMIT_ERROR ? ": out of memory" : ": damaged data");
    return false;
  };
  // Decodes up to `want` bytes into `out`; how many came, or -1 after setting `error`.
  const auto step = [&](uint8_t* out, size_t want) -> int64_t {
    size_t made = 0;
    while (made < want) {
      if (!fill()) return -1;
      const lzma_ret ret = code(out + made, want - made);
      made = want - d.z.avail_out;
      if (ret == LZMA_STREAM_END) break;
      if (ret != LZMA_OK) return failed(ret) ? 0 : -1;
    }
    d.decoded += made;
    return int64_t(made);
  };

  if (!d.ready || entry.packOffset < d.decoded) {
    if (!StartPackDecoder(d)) {
      error = "out of memory";
      return false;
    }
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(out_.data());
  while (d.decoded < entry.packOffset) {
    const int64_t n = step(out, size_t(std::min<uint64_t>(entry.packOffset - d.decoded, out_.size())));
    if (n < 0) return false;
    if (n == 0) {
      error = shown + ": shorter than recorded";
      return false;
    }
  }
  uint32_t crc = 0;
  for (uint64_t got = 0; got < entry.size;) {
    const int64_t n = step(out, size_t(std::min<uint64_t>(entry.size - got, out_.size())));
    if (n < 0) return false;
    if (n == 0) {
      error = shown + ": shorter than recorded";
      return false;
    }
    crc = lzma_crc32(out, size_t(n), crc);
    got += uint64_t(n);
    if (!sink.Put(out_.data(), size_t(n))) {
      error = shown + ": cannot be written: " + std::strerror(errno);
      return false;
    }
  }
  if (crc != entry.crc) {
    error = shown + ": CRC error";
    return false;
  }
  // After the last file the stream must end there, its own checks passed.
  if (d.decoded == d.total) {
    uint8_t extra = 0;
    for (lzma_ret ret = LZMA_OK; ret != LZMA_STREAM_END;) {
      if (!fill()) return false;
      ret = code(&extra, 1);
      if (d.z.avail_out == 0) {
        error = shown + ": longer than recorded";
        return false;
      }
      if (ret != LZMA_OK && ret != LZMA_STREAM_END) return failed(ret);
    }
    d.ready = false;  // a later read starts again
  }
  return true;
}

bool Archive::ReadDirectory(uint64_t cdStart, uint64_t cdSize, uint64_t count, bool zip64, uint64_t delta,
                            std::string& error) {
  // `count` comes from the file and may be absurd. Each record takes at least 46 bytes, so the
  // directory's size caps what is reserved.
  entries_.reserve(size_t(std::min<uint64_t>(count, cdSize / kCentralSize)));
  const uint64_t cdEnd = cdStart + cdSize;
  for (uint64_t pos = cdStart; pos < cdEnd;) {
    const unsigned char* h = cdEnd - pos >= kCentralSize ? At(pos, kCentralSize) : nullptr;
    if (!h || U32(h) != kCentralSignature) {
      error = kDamagedDirectory;
      return false;
    }
    // Every header field is read before the next At call, which may move the window and leave `h`
    // pointing at other bytes.
    const unsigned madeBy = U16(h + 4), flags = U16(h + 8), method = U16(h + 10);
    const uint16_t dosTime = U16(h + 12), dosDate = U16(h + 14);
    const uint32_t crc = U32(h + 16), external = U32(h + 38);
    uint64_t compressed = U32(h + 20), size = U32(h + 24), local = U32(h + 42);
    uint32_t diskStart = U16(h + 34);
    const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    const uint64_t recordSize = kCentralSize + nameLength + extraLength + commentLength;
    const unsigned char* v = cdEnd - pos >= recordSize ? At(pos + kCentralSize, nameLength + extraLength) : nullptr;
    if (!v) {
      error = kDamagedDirectory;
      return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(v), nameLength);

    // Extra fields: ZIP64 sizes and offset (only those whose small field is all ones, in this
    // order), and the modification time in UTC.
    bool haveTime = false;
    int64_t mtime = 0;
    const unsigned char* x = v + nameLength;
    for (size_t at = 0; at + 4 <= extraLength;) {
      const unsigned tag = U16(x + at), length = U16(x + at + 2);
      // An extra field that claims more than is left ends the walk without an error; what was
      // found before it still counts.
      if (at + 4 + length > extraLength) break;
      const unsigned char* d = x + at + 4;
      if (tag == 0x0001) {
        size_t used = 0;
        // Takes the next 8 bytes of the ZIP64 field. Only marked values are present, so when just
        // the offset is marked it comes first, at d + 0.
        const auto take = [&](uint64_t& field) {
          if (used + 8 > length) return false;
          field = U64(d + used);
          used += 8;
          return true;
        };
        if ((size == kAllOnes32 && !take(size)) || (compressed == kAllOnes32 && !take(compressed)) ||
            (local == kAllOnes32 && !take(local))) {
          error = kDamagedDirectory;
          return false;
        }
        if (diskStart == 0xffff && used + 4 <= length) diskStart = U32(d + used);
      } else if (tag == 0x5455 && length >= 5 && (d[0] & 1)) {
        haveTime = true;
        mtime = int32_t(U32(d + 1));
      }
      at += 4 + length;
    }

    Entry entry;
    if (nameLength > kMaxName || !SafeEntryName(name, entry.folder)) {
      error = "refused name: " + PrintableName(name);
      return false;
    }
    const std::string shown = PrintableName(name);
    if (flags & (0x0001 | 0x0040 | 0x2000)) {
      error = shown + ": encrypted entries are not supported";
      return false;
    }
    if (diskStart != 0) {
      error = "archives on several disks are not supported";
      return false;
    }
    // The upper half of the external attributes is a Unix mode only if the entry was made on Unix.
    // Otherwise the mode is 0 and the trailing slash alone decides between file and folder.
    const unsigned mode = (madeBy >> 8) == kHostUnix ? external >> 16 : 0;
    const unsigned type = mode & S_IFMT;
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
      error = shown + ": " + (type == S_IFLNK ? "links are refused" : "special files are refused");
      return false;
    }
    if (type != 0 && (type == S_IFDIR) != entry.folder) {
      error = shown + ": the kind does not match the name";
      return false;
    }
    if (entry.folder && size != 0) {
      error = shown + ": a folder with content";
      return false;
    }
    if (!entry.folder && method != 0 && method != Z_DEFLATED) {
      error = shown + ": unsupported compression method " + std::to_string(method) + " (" + MethodName(method) + ")";
      return false;
    }
    if (!entry.folder && method == 0 && compressed != size) {
      error = shown + ": stored with two different sizes";
      return false;
    }
    // Guards three sums: name positions must fit the 32-bit nameStart, and neither the total size
    // nor the shifted offset may wrap around.
    if (names_.size() + nameLength > UINT32_MAX || totalSize_ + size < totalSize_ || local + delta < local) {
      error = kDamagedDirectory;
      return false;
    }
    entry.localOffset = local + delta;
    entry.compressedSize = compressed;
    entry.size = size;
    entry.crc = crc;
    entry.method = uint16_t(method);
    // Keeps only the execute bits on top of 0644: 0600 becomes 0644, and 04711 becomes 0755
    // without its set-user-ID bit.
    entry.mode = uint16_t(0644 | (mode & 0111));
    entry.mtime = haveTime ? mtime : DosTime(dosDate, dosTime);
    // A position, not a pointer, because names_ may move in memory as it grows.
    entry.nameStart = uint32_t(names_.size());
    entry.nameLength = uint16_t(nameLength);
    names_.append(name);
    totalSize_ += size;
    entries_.push_back(entry);
    pos += recordSize;
  }
  // A directory shorter or longer than its count is damaged; the small record's count may have
  // wrapped at 65,536 in archives written without ZIP64.
  if (zip64 ? entries_.size() != count : (entries_.size() & 0xffff) != count) {
    error = kDamagedDirectory;
    return false;
  }
  return true;
}

// Walks the entries in the order of their data: every local header must be there, and no entry's
// data may reach into the next entry or the directory (many names pointing at one record would
// unpack a small archive to any size).
bool Archive::CheckLayout(uint64_t cdStart, std::string& error) {
  // Indices are sorted instead of the entries, so entries_ keeps the order of the directory.
  std::vector<uint32_t> order(entries_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return entries_[a].localOffset < entries_[b].localOffset; });
  uint64_t previousEnd = 0;
  const Entry* previous = nullptr;
  for (const uint32_t index : order) {
    Entry& e = entries_[index];
    const std::string shown = PrintableName(Name(e));
    // Two entries with the same offset are caught too, as previousEnd lies at least the 30 header
    // bytes behind the previous offset.
    if (previous && e.localOffset < previousEnd) {
      error = PrintableName(Name(*previous)) + " and " + shown + ": their data overlap";
      return false;
    }
    const unsigned char* h = e.localOffset <= cdStart && cdStart - e.localOffset >= kLocalSize ? At(e.localOffset, kLocalSize) : nullptr;
    if (!h || U32(h) != kLocalSignature) {
      error = shown + ": its local header is missing";
      return false;
    }
    if (U16(h + 8) != e.method) {
      error = shown + ": local and central header differ";
      return false;
    }
    // The lengths must come from the local header, whose extra field may differ from the central
    // one. An offset of 50000 with a 9-byte name and 28 extra bytes puts the data at 50067.
    e.dataOffset = e.localOffset + kLocalSize + U16(h + 26) + U16(h + 28);
    if (e.dataOffset > cdStart || e.compressedSize > cdStart - e.dataOffset) {
      error = shown + ": its data overlaps the directory of the archive";
      return false;
    }
    // Gaps before the next entry are allowed, which leaves room for a data descriptor behind the
    // data.
    previousEnd = e.dataOffset + e.compressedSize;
    previous = &e;
  }
  return true;
}

// No name may be stored twice or be a file and a folder, and the program to start must be one:
// a Setup.exe and a SETUP.EXE would leave open which one runs and which one the installer finds.
bool Archive::CheckNames(std::string& error) {
  std::vector<uint32_t> order(entries_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto body = [this](uint32_t i) { return EntryBody(Name(entries_[i])); };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return PathLess(body(a), body(b)); });
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    const Entry& a = entries_[order[k]];
    const Entry& b = entries_[order[k + 1]];
    const std::string_view nameA = body(order[k]), nameB = body(order[k + 1]);
    // The "/" right after the shared part is required: "a/b" lies below "a", but "ab" does not.
    const bool below = nameB.size() > nameA.size() && nameB.substr(0, nameA.size()) == nameA && nameB[nameA.size()] == '/';
    // The same folder listed twice is let through; only files must be unique.
    if (nameA == nameB && !a.folder && !b.folder) {
      error = PrintableName(nameA) + ": stored twice";
      return false;
    }
    if ((nameA == nameB && a.folder != b.folder) || (below && !a.folder)) {
      error = PrintableName(nameA) + ": both a file and a folder";
      return false;
    }
  }
  std::string_view spelling;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view top = EntryBody(Name(entries_[i]));
    const std::string_view first = top.substr(0, top.find('/'));
    if (!EqualsIgnoringCase(first, kSetupName)) continue;
    // Only the first part of each path is compared, so a folder spelled differently from the
    // program clashes as well.
    if (!spelling.empty() && first != spelling) {
      error = PrintableName(spelling) + " and " + PrintableName(first) + ": a name clash";
      return false;
    }
    spelling = first;
    // Only a file at the top level counts. Without one, setup_ keeps the -1 that Open gave it.
    if (first.size() == top.size() && !entries_[i].folder) setup_ = int(i);
  }
  return true;
}

bool Archive::Read(const Entry& entry, Sink& sink, std::string& error) {
  if (entry.folder) return true;
  if (entry.packed) return ReadPacked(entry, sink, error);
  const std::string shown = PrintableName(Name(entry));
  uint32_t crc = uint32_t(crc32(0, nullptr, 0));
  uint64_t got = 0, pos = entry.dataOffset, left = entry.compressedSize;
  const auto put = [&](const char* data, size_t n) {
    if (n > entry.size - got) {
      error = shown + ": longer than recorded";
      return false;
    }
    got += n;
    crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n)));
    if (!sink.Put(data, n)) {
      error = shown + ": cannot be written: " + std::strerror(errno);
      return false;
    }
    return true;
  };
  if (entry.method == 0) {
    while (left > 0) {
      const size_t n = size_t(std::min<uint64_t>(left, kBlock));
      const unsigned char* in = At(pos, n);
      if (!in) {
        error = shown + ": damaged data";
        return false;
      }
      if (!put(reinterpret_cast<const char*>(in), n)) return false;
      pos += n;
      left -= n;
    }
  } else {
    z_stream& z = *inflate_;
    if (!inflateReady_) {
      z = z_stream{};
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        error = "out of memory";
        return false;
      }
      inflateReady_ = true;
    } else {
      inflateReset(&z);
    }
    z.avail_in = 0;
    for (int status = Z_OK; status != Z_STREAM_END;) {
      if (z.avail_in == 0 && left > 0) {
        const size_t n = size_t(std::min<uint64_t>(left, kBlock));
        const unsigned char* in = At(pos, n);
        if (!in) {
          error = shown + ": damaged data";
          return false;
        }
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = uInt(n);
        pos += n;
        left -= n;
      }
      z.next_out = reinterpret_cast<Bytef*>(out_.data());
      z.avail_out = uInt(out_.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_BUF_ERROR) break;  // no input left: the length check below tells
      if (status != Z_OK && status != Z_STREAM_END) {
        error = shown + ": damaged data";
        return false;
      }
      const size_t made = out_.size() - z.avail_out;
      if (made > 0 && !put(out_.data(), made)) return false;
    }
  }
  if (got != entry.size) {
    error = shown + ": shorter than recorded";
    return false;
  }
  if (crc != entry.crc) {
    error = shown + ": CRC error";
    return false;
  }
  return true;
}

}  // namespace sfx
