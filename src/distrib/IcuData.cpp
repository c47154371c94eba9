#include "distrib/IcuData.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/TextFile.h"
#include "base/UniqueFd.h"

namespace {

// ICU's common data: a header (u16 size, the magic 0xda 0x27, then its info: u16 size, u16,
// u8 big-endian, u8 charset family, u8 size of a UChar, u8, "CmnD", the format version 1, ...),
// then the table of contents: u32 count, then per item u32 name offset and u32 data offset, both
// from the table's start, sorted by name. An item ends where the next one starts.
constexpr size_t kInfoAt = 4;
constexpr size_t kMinHeader = 24;
constexpr uint32_t kMaxItems = 1u << 20;

// The trees of items (below the package name, "icudt72l/curr/de.res") and the single items that
// no function of the families below reads.
constexpr const char* kDroppedTrees[] = {"curr/", "lang/", "region/", "unit/", "translit/", "rbnf/", "brkitr/"};
constexpr const char* kDroppedItems[] = {"unames.icu"};
// What Qt calls of ICU and what serves it: converters (the .cnv items and their alias table),
// collation (coll/), calendars and time zones (the locales' own data, zone/, zoneinfo64.res and
// the supplemental tables), case mapping (built into the common library).
constexpr const char* kServedFamilies[] = {"ucnv_", "UCNV_", "ucol_", "ucal_", "uenum_", "u_strToLower_",
                                           "u_strToUpper_", "u_errorName_"};

uint32_t U32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutU32(uchar* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * i));
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}

bool Dropped(const char* name) {
  const char* slash = std::strchr(name, '/');
  const char* item = slash ? slash + 1 : name;
  for (const char* tree : kDroppedTrees)
    if (std::strncmp(item, tree, std::strlen(tree)) == 0) return true;
  for (const char* single : kDroppedItems)
    if (std::strcmp(item, single) == 0) return true;
  return false;
}

// Where the common data starts in a data library: the first 16-byte aligned header of a
// little-endian "CmnD" package of format 1; -1 when there is none.
qint64 FindCommonData(const uchar* data, qint64 size) {
  for (qint64 at = 0; at + qint64(kMinHeader) <= size; at += 16) {
    const uchar* h = data + at;
    if (h[2] != 0xda || h[3] != 0x27) continue;
    const uchar* info = h + kInfoAt;
    if (info[4] == 0 && info[6] == 2 && std::memcmp(info + 8, "CmnD", 4) == 0 && info[12] == 1) return at;
  }
  return -1;
}

}  // namespace

bool IsIcuSymbol(const QString& name) {
  static const QRegularExpression icu(QStringLiteral("^[uU][A-Za-z0-9]*_[A-Za-z0-9_]*_[0-9]+$"));
  return icu.match(name).hasMatch();
}

bool IcuDataThinnable(const QStringList& icuImports) {
  for (const QString& name : icuImports) {
    bool served = false;
    for (const char* family : kServedFamilies) served = served || name.startsWith(QLatin1String(family));
    if (!served) return false;
  }
  return true;
}

IcuThinned ThinIcuData(uchar* data, qint64 size) {
  const qint64 start = FindCommonData(data, size);
  if (start < 0) return IcuThinned::NotIcuData;
  const uint32_t headerSize = uint32_t(data[start]) | uint32_t(data[start + 1]) << 8;
  const qint64 toc = start + headerSize;
  if (headerSize < kMinHeader || toc + 4 > size) return IcuThinned::NotIcuData;
  const qint64 room = size - toc;  // what the offsets may reach
  const uint32_t count = U32(data + toc);
  if (count > kMaxItems || 4 + 8 * qint64(count) > room) return IcuThinned::NotIcuData;

  struct Item {
    uint32_t name, offset;
    bool dropped;
  };
  std::vector<Item> items(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uchar* e = data + toc + 4 + 8 * qint64(i);
    Item& item = items[i];
    item.name = U32(e);
    item.offset = U32(e + 4);
    // Names and data lie behind the table; the data in the order of the names, and every name ends.
    if (item.name < 4 + 8 * qint64(count) || item.name >= room || item.offset > room ||
        (i > 0 && item.offset < items[i - 1].offset))
      return IcuThinned::NotIcuData;
    const char* name = reinterpret_cast<const char*>(data + toc + item.name);
    if (!std::memchr(name, 0, size_t(room - item.name))) return IcuThinned::NotIcuData;
    item.dropped = Dropped(name);
  }
  uint32_t kept = 0;
  for (const Item& item : items) kept += item.dropped ? 0 : 1;
  if (kept == count) return IcuThinned::NothingToDrop;

  // The last item's end is not recorded: its bytes stay, only its entry goes.
  for (uint32_t i = 0; i + 1 < count; ++i)
    if (items[i].dropped) std::memset(data + toc + items[i].offset, 0, items[i + 1].offset - items[i].offset);
  uchar* entry = data + toc + 4;
  for (const Item& item : items) {
    if (item.dropped) continue;
    PutU32(entry, item.name);
    PutU32(entry + 4, item.offset);
    entry += 8;
  }
  std::memset(entry, 0, size_t(8 * qint64(count - kept)));
  PutU32(data + toc, kept);
  return IcuThinned::Done;
}

bool ThinIcuDataCopy(const QString& source, int out) {
  const UniqueFd in(::open(EncodeText(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  // A private mapping: the changes stay in this process until they are written to the copy.
  void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, in.get(), 0);
  if (map == MAP_FAILED) return false;
  const IcuThinned result = ThinIcuData(static_cast<uchar*>(map), st.st_size);
  const bool written = result != IcuThinned::Done ||
                       WriteAllAt(out, static_cast<const char*>(map), size_t(st.st_size), 0);
  ::munmap(map, size_t(st.st_size));
  return written;
}
