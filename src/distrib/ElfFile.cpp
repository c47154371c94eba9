/*
 * Parses ELF images from memory or from a mapped file and returns their loader facts or the names
 * of their undefined dynamic symbols. The public readers hand the raw bytes to Read, which walks
 * the program headers, or to Imports, which walks the section headers; both fetch fields through a
 * bounds-checked reader. Damage yields nullopt and a reason instead of a partial result. The
 * remaining functions work on facts already read: they expand search paths, pick the highest
 * symbol version, or overwrite one tag at the file offset Read recorded.
 */
#include "distrib/ElfFile.h"

#include <QFile>
#include <QVersionNumber>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/TextFile.h"

namespace {

// Numbers fixed by the ELF format, kept as quint64 so that they compare directly with what Reader
// returns for either file class.
constexpr quint64 kPtLoad = 1, kPtDynamic = 2, kPtInterp = 3;
constexpr quint64 kDtNull = 0, kDtNeeded = 1, kDtStrtab = 5, kDtStrsz = 10, kDtSoname = 14, kDtRpath = 15,
                  kDtRunpath = 29, kDtVerneed = 0x6ffffffe, kDtVerneedNum = 0x6fffffff;
// Far more than any real file holds; a loop in a damaged file ends here.
constexpr int kMaxEntries = 100000;

// Reads the fields of an ELF image in its own byte order, every read checked against its end.
class Reader {
 public:
  // Keeps only a pointer, so the bytes must outlive the reader. The two flags below must be set
  // from the identification bytes before any multi-byte field is read.
  Reader(const uchar* data, qint64 size) : data_(data), size_(size) {}
  bool littleEndian = true;
  bool is64 = true;

  // Subtracts instead of adding, so a huge offset or length from the file cannot wrap round. With
  // size 100, offset 96 has room for 4 bytes but not for 8.
  bool has(quint64 offset, quint64 bytes) const {
    return offset <= quint64(size_) && bytes <= quint64(size_) - offset;
  }
  // Clears `ok` on a read past the end but never sets it again, so a caller can make several reads
  // and test once. `bytes` may be at most 8.
  quint64 u(quint64 offset, int bytes, bool& ok) const {
    if (!has(offset, quint64(bytes))) {
      ok = false;
      return 0;
    }
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) {
      // Bytes are gathered from the least significant up, wherever the file puts them: big-endian
      // 00 3E gives 0x3E from the second byte first, then 00, so 62.
      const quint64 b = data_[offset + quint64(littleEndian ? i : bytes - 1 - i)];
      v |= b << (8 * i);
    }
    return v;
  }
  // A word of the file's class: 8 bytes in a 64-bit file, 4 in a 32-bit one.
  quint64 word(quint64 offset, bool& ok) const { return u(offset, is64 ? 8 : 4, ok); }
  // The NUL-ended text at `offset`, when the NUL lies before `end`.
  std::optional<QString> text(quint64 offset, quint64 end) const {
    // Callers pass `end` as a sum that may wrap; it is then smaller than `offset` and is refused
    // here.
    if (end > quint64(size_) || offset >= end) return std::nullopt;
    const void* nul = std::memchr(data_ + offset, 0, size_t(end - offset));
    if (!nul) return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(data_ + offset),
                             static_cast<const uchar*>(nul) - (data_ + offset));
  }

 private:
  const uchar* data_;
  qint64 size_;
};

// Holds the fields of both file classes widened to 64 bits, so the code after the header loop need
// not ask for the class.
struct Segment {
  quint64 type = 0, offset = 0, vaddr = 0, filesz = 0;
};

std::optional<ElfDynamicInfo> Fail(QString* error, const QString& why) {
  if (error) *error = why;
  return std::nullopt;
}

// Goes from the header to the segments, then to the dynamic entries, and last to the names and
// versions, since each step needs addresses found by the one before.
std::optional<ElfDynamicInfo> Read(const uchar* data, qint64 size, QString* error) {
  // 52 bytes is the size of the 32-bit header; the longer 64-bit one is covered by the checked
  // reads below. The literal is split because the E would otherwise count as a hex digit of the
  // escape.
  if (size < 52 || std::memcmp(data, "\x7f" "ELF", 4) != 0) return Fail(error, QStringLiteral("not an ELF file"));
  Reader r(data, size);
  if ((data[4] != 1 && data[4] != 2) || (data[5] != 1 && data[5] != 2))
    return Fail(error, QStringLiteral("unknown ELF class or byte order"));
  r.is64 = data[4] == 2;
  r.littleEndian = data[5] == 1;
  ElfDynamicInfo info;
  info.is64 = r.is64;
  info.littleEndian = r.littleEndian;
  bool ok = true;
  info.machine = int(r.u(18, 2, ok));
  const quint64 phoff = r.is64 ? r.u(32, 8, ok) : r.u(28, 4, ok);
  const quint64 phentsize = r.u(r.is64 ? 54 : 42, 2, ok);
  const quint64 phnum = r.u(r.is64 ? 56 : 44, 2, ok);
  // Entries may be larger than the known layout, as the loop steps by the file's own size, but not
  // smaller, or fields would be taken from the next entry.
  if (!ok || phentsize < (r.is64 ? 56u : 32u)) return Fail(error, QStringLiteral("damaged ELF header"));

  QList<Segment> segments;
  for (quint64 i = 0; i < phnum; ++i) {
    const quint64 at = phoff + i * phentsize;
    Segment s;
    s.type = r.u(at, 4, ok);
    s.offset = r.is64 ? r.u(at + 8, 8, ok) : r.u(at + 4, 4, ok);
    s.vaddr = r.is64 ? r.u(at + 16, 8, ok) : r.u(at + 8, 4, ok);
    s.filesz = r.is64 ? r.u(at + 32, 8, ok) : r.u(at + 16, 4, ok);
    if (!ok) return Fail(error, QStringLiteral("damaged program headers"));
    segments << s;
  }
  // The file offset of a virtual address inside a loaded segment.
  const auto fileOffset = [&segments](quint64 address) -> std::optional<quint64> {
    // Example: a segment with vaddr 0x1000, offset 0x400 and filesz 0x200 maps address 0x1010 to
    // 0x410. Addresses past filesz exist only in memory and give nullopt.
    for (const Segment& s : segments)
      if (s.type == kPtLoad && address >= s.vaddr && address - s.vaddr < s.filesz) return s.offset + (address - s.vaddr);
    return std::nullopt;
  };

  // Points into `segments`, which must not change from here on.
  const Segment* dynamic = nullptr;
  for (const Segment& s : segments) {
    if (s.type == kPtDynamic) dynamic = &s;
    if (s.type == kPtInterp) {
      const auto interp = r.text(s.offset, s.offset + s.filesz);
      if (!interp) return Fail(error, QStringLiteral("damaged interpreter name"));
      info.interpreter = *interp;
    }
  }
  if (!dynamic) return info;

  // First the entries, then their texts: the string table's address is one of them.
  struct Dyn {
    quint64 tag, value, at;
  };
  QList<Dyn> entries;
  const quint64 entrySize = r.is64 ? 16 : 8;
  // The table ends at a null tag or at the segment's end, whichever comes first.
  for (quint64 at = dynamic->offset; at + entrySize <= dynamic->offset + dynamic->filesz; at += entrySize) {
    const quint64 tag = r.word(at, ok), value = r.word(at + entrySize / 2, ok);
    if (!ok || entries.size() > kMaxEntries) return Fail(error, QStringLiteral("damaged dynamic segment"));
    if (tag == kDtNull) break;
    // The entry's own position is kept because RunpathToRpath later writes to it.
    entries.append({tag, value, at});
  }
  quint64 strtab = 0, strsz = 0, verneed = 0, verneedNum = 0;
  bool haveStrtab = false;
  for (const Dyn& d : entries) {
    if (d.tag == kDtStrtab) haveStrtab = true, strtab = d.value;
    if (d.tag == kDtStrsz) strsz = d.value;
    if (d.tag == kDtVerneed) verneed = d.value;
    if (d.tag == kDtVerneedNum) verneedNum = d.value;
  }
  // Without a string table no name can be resolved, so the lists stay empty, which is not treated
  // as damage.
  if (!haveStrtab) return info;
  const auto strings = fileOffset(strtab);
  if (!strings || !r.has(*strings, strsz)) return Fail(error, QStringLiteral("damaged string table"));
  // Both the start and the closing NUL must lie inside the string table, so a name cannot run on
  // into whatever follows it.
  const auto string = [&](quint64 index) { return index < strsz ? r.text(*strings + index, *strings + strsz) : std::nullopt; };

  for (const Dyn& d : entries) {
    if (d.tag != kDtNeeded && d.tag != kDtSoname && d.tag != kDtRpath && d.tag != kDtRunpath) continue;
    const auto value = string(d.value);
    if (!value) return Fail(error, QStringLiteral("damaged dynamic entry"));
    if (d.tag == kDtNeeded) info.needed << *value;
    if (d.tag == kDtSoname) info.soname = *value;
    if (d.tag == kDtRpath) info.rpath = value->split(QLatin1Char(':'));
    if (d.tag == kDtRunpath) {
      info.runpath = value->split(QLatin1Char(':'));
      info.runpathTagOffset = qint64(d.at);
    }
  }

  if (verneed != 0) {
    const auto first = fileOffset(verneed);
    if (!first) return Fail(error, QStringLiteral("damaged version table"));
    quint64 at = *first;
    // Both the count and the links come from the file, so the cap ends a chain that loops back on
    // itself.
    for (quint64 n = 0; n < verneedNum && n < quint64(kMaxEntries); ++n) {
      const quint64 count = r.u(at + 2, 2, ok), file = r.u(at + 4, 4, ok), aux = r.u(at + 8, 4, ok),
                    next = r.u(at + 12, 4, ok);
      const auto fileName = string(file);
      if (!ok || !fileName) return Fail(error, QStringLiteral("damaged version table"));
      // Links are relative: `aux` and `next` count from this record, `auxNext` from its own
      // auxiliary entry.
      quint64 auxAt = at + aux;
      for (quint64 k = 0; k < count; ++k) {
        const quint64 name = r.u(auxAt + 8, 4, ok), auxNext = r.u(auxAt + 12, 4, ok);
        const auto version = string(name);
        if (!ok || !version) return Fail(error, QStringLiteral("damaged version table"));
        info.versionNeeds.append({*fileName, *version});
        // A zero link marks the last entry; following it would read the same one again.
        if (auxNext == 0) break;
        auxAt += auxNext;
      }
      if (next == 0) break;
      at += next;
    }
  }
  return info;
}

// The names of the symbols the image takes from other files: the undefined entries of its
// dynamic symbol table, found through the section headers (which a stripped file keeps).
std::optional<QStringList> Imports(const uchar* data, qint64 size, QString* error) {
  // Does the work of Fail for this function's different result type.
  const auto fail = [error](const QString& why) -> std::optional<QStringList> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (size < 52 || std::memcmp(data, "\x7f" "ELF", 4) != 0) return fail(QStringLiteral("not an ELF file"));
  Reader r(data, size);
  if ((data[4] != 1 && data[4] != 2) || (data[5] != 1 && data[5] != 2))
    return fail(QStringLiteral("unknown ELF class or byte order"));
  r.is64 = data[4] == 2;
  r.littleEndian = data[5] == 1;
  bool ok = true;
  const quint64 shoff = r.is64 ? r.u(40, 8, ok) : r.u(32, 4, ok);
  const quint64 shentsize = r.u(r.is64 ? 58 : 46, 2, ok);
  const quint64 shnum = r.u(r.is64 ? 60 : 48, 2, ok);
  // A file without sections passes whatever its entry size, and ends with an empty list.
  if (!ok || (shnum > 0 && shentsize < (r.is64 ? 64u : 40u))) return fail(QStringLiteral("damaged ELF header"));
  struct Section {
    quint64 type = 0, offset = 0, size = 0, link = 0;
  };
  // A header outside the file clears `ok` and reads as zeros, so the result counts only once `ok`
  // has been tested.
  const auto section = [&](quint64 i) {
    const quint64 at = shoff + i * shentsize;
    Section s;
    s.type = r.u(at + 4, 4, ok);
    s.offset = r.is64 ? r.u(at + 24, 8, ok) : r.u(at + 16, 4, ok);
    s.size = r.is64 ? r.u(at + 32, 8, ok) : r.u(at + 20, 4, ok);
    s.link = r.u(at + (r.is64 ? 40 : 24), 4, ok);
    return s;
  };
  constexpr quint64 kShtDynsym = 11;
  QStringList names;
  for (quint64 i = 0; i < shnum && ok; ++i) {
    const Section symbols = section(i);
    if (symbols.type != kShtDynsym) continue;
    // The link of a symbol table names its string table. An index out of range gives an empty
    // section, in which looking up any name fails.
    const Section strings = symbols.link < shnum ? section(symbols.link) : Section{};
    if (!ok || !r.has(symbols.offset, symbols.size) || !r.has(strings.offset, strings.size))
      return fail(QStringLiteral("damaged symbol table"));
    const quint64 entry = r.is64 ? 24 : 16;
    // Starts at the second entry, because the first one of an ELF symbol table is reserved and
    // names nothing.
    for (quint64 at = symbols.offset + entry; at + entry <= symbols.offset + symbols.size; at += entry) {
      const quint64 name = r.u(at, 4, ok), index = r.u(at + (r.is64 ? 6 : 14), 2, ok);
      if (!ok) return fail(QStringLiteral("damaged symbol table"));
      if (index != 0 || name == 0) continue;  // defined here, or nameless
      const auto text = r.text(strings.offset + name, strings.offset + strings.size);
      if (!text) return fail(QStringLiteral("damaged symbol table"));
      names << *text;
    }
  }
  // An unreadable section header has type 0 and is skipped above, so without this test a cut-off
  // file would pass as one with few or no imports.
  if (!ok) return fail(QStringLiteral("damaged section headers"));
  return names;
}

// Maps the file at `path` for reading and hands it to `read`.
template <typename Result, typename Read>
std::optional<Result> WithMappedFile(const QString& path, QString* error, Read read) {
  const auto fail = [error](const QString& why) -> std::optional<Result> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Opened by the path's own bytes, which Qt would spell otherwise for a name that is not UTF-8.
  QFile file;
  // O_NONBLOCK lets the open of a FIFO without a writer return, so that the check below can turn
  // it down.
  const int fd = ::open(EncodeText(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(file.errorString());
  }
  // Only a regular file is mapped; a FIFO or a device would block or never end.
  if (file.isSequential()) return fail(QStringLiteral("not a regular file"));
  const qint64 size = file.size();
  if (size < 52) return fail(QStringLiteral("not an ELF file"));
  const uchar* data = file.map(0, size);
  if (!data) return fail(file.errorString());
  // The result must not point into the mapping, which is gone after the next line; the readers
  // copy each text into a QString.
  auto result = read(data, size, error);
  file.unmap(const_cast<uchar*>(data));
  return result;
}

}  // namespace

std::optional<ElfDynamicInfo> ReadElfDynamic(const QByteArray& data, QString* error) {
  return Read(reinterpret_cast<const uchar*>(data.constData()), data.size(), error);
}

std::optional<ElfDynamicInfo> ReadElfFile(const QString& path, QString* error) {
  return WithMappedFile<ElfDynamicInfo>(path, error, Read);
}

std::optional<QStringList> ReadElfImports(const QByteArray& data, QString* error) {
  return Imports(reinterpret_cast<const uchar*>(data.constData()), data.size(), error);
}

std::optional<QStringList> ReadElfFileImports(const QString& path, QString* error) {
  return WithMappedFile<QStringList>(path, error, Imports);
}

QStringList ExpandOrigin(const QStringList& paths, const QString& origin) {
  QStringList expanded;
  for (QString path : paths) {
    // With origin "/opt/app", "$ORIGIN/../lib" becomes "/opt/app/../lib"; the path is not
    // normalised.
    path.replace(QStringLiteral("${ORIGIN}"), origin);
    path.replace(QStringLiteral("$ORIGIN"), origin);
    expanded << (path.isEmpty() ? QStringLiteral(".") : path);
  }
  return expanded;
}

// `fd` must be open for writing on a file with the same bytes at the same places as the one `info`
// was read from. Only the tag changes, so the text offset beside it and the file size stay valid.
// `info` itself still describes the old entry.
bool RunpathToRpath(int fd, const ElfDynamicInfo& info) {
  if (info.runpathTagOffset < 0) return true;
  const int bytes = info.is64 ? 8 : 4;
  uchar tag[8] = {};
  for (int i = 0; i < bytes; ++i) {
    const quint64 b = (kDtRpath >> (8 * i)) & 0xff;
    // Lays out the tag in the file's byte order and width: 15 becomes 0F 00 00 00 in a 32-bit
    // little-endian file and 00 00 00 0F in a big-endian one.
    tag[info.littleEndian ? i : bytes - 1 - i] = uchar(b);
  }
  // A short write counts as failure too.
  return ::pwrite(fd, tag, size_t(bytes), off_t(info.runpathTagOffset)) == bytes;
}

QString HighestVersion(const QList<ElfVersionNeed>& needs, const QString& family) {
  QString best;
  QVersionNumber bestNumber;
  // The underscore keeps the family "GLIBC" from matching "GLIBCXX_3.4".
  const QString prefix = family + QLatin1Char('_');
  for (const ElfVersionNeed& need : needs) {
    if (!need.version.startsWith(prefix)) continue;
    const QVersionNumber number = QVersionNumber::fromString(need.version.mid(prefix.size()));
    // Names without a number, such as "GLIBC_PRIVATE", take no part.
    if (number.isNull()) continue;
    // Compares number by number, so 2.34 beats 2.9, which a text comparison would order the other
    // way.
    if (best.isEmpty() || number > bestNumber) {
      best = need.version;
      bestNumber = number;
    }
  }
  return best;
}
