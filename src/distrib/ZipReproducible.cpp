/*
 * Takes umask-dependent permission bits and, on request, too-late dates out of a finished ZIP
 * file. NormaliseZipArchive finds the central directory from the file's end, loads it whole, edits
 * that copy while walking it and notes which local headers need the same date. Writing starts only
 * after the walk has passed, local headers first and the directory last. SourceDateEpoch only
 * reads the environment; handing its value on as the limit is left to the caller.
 */
#include "distrib/ZipReproducible.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "base/TextFile.h"
#include "base/UniqueFd.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50, kLocator64Signature = 0x07064b50, kEnd64Signature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50, kLocalSignature = 0x04034b50;
// Fixed parts only: a central header with a 9-byte name and no extra field or comment takes 46 + 9
// = 55 bytes.
constexpr size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kCentralSize = 46, kLocalSize = 30;
constexpr unsigned kHostUnix = 3;

// Built byte by byte, so the little-endian fields read the same on any host and at odd addresses.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }
void Put16(unsigned char* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

// True only when all `size` bytes came: short reads go on, and the end of the file counts as
// failure.
bool ReadAt(int fd, unsigned char* to, size_t size, uint64_t pos) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, to + done, size - done, off_t(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool WriteAt(int fd, const unsigned char* from, size_t size, uint64_t pos) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, from + done, size - done, off_t(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The DOS date and time as stored: time in the low half of the central header's pair.
uint32_t StoredDosDateTime(const unsigned char* timeField) { return uint32_t(U16(timeField + 2)) << 16 | U16(timeField); }
void PutDosDateTime(unsigned char* timeField, uint32_t dateTime) {
  Put16(timeField, uint16_t(dateTime));
  Put16(timeField + 2, uint16_t(dateTime >> 16));
}

}  // namespace

std::optional<qint64> SourceDateEpoch() {
  const QByteArray value = qgetenv("SOURCE_DATE_EPOCH").trimmed();
  // Digits alone pass, so a sign is refused here although toLongLong would take it; a number too
  // large for qint64 fails below through `ok`.
  if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  bool ok = false;
  const qint64 seconds = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(seconds) : std::nullopt;
}

// 1000000000 is 2001-09-09 01:46:40: the date is 21<<9 | 9<<5 | 9 = 0x2b29, the time 1<<11 | 46<<5
// | 20 = 0x0dd4, together 0x2b290dd4. Seconds are stored halved, so an odd one rounds down.
uint32_t DosDateTimeUtc(qint64 seconds) {
  constexpr uint32_t kFirst = (0u << 9 | 1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  constexpr uint32_t kLast = (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  if (seconds < 315532800) return kFirst;
  const time_t t = time_t(seconds);
  struct tm u {};
  if (!gmtime_r(&t, &u)) return kLast;
  if (u.tm_year - 80 > 127) return kLast;
  const uint32_t date = uint32_t(u.tm_year - 80) << 9 | uint32_t(u.tm_mon + 1) << 5 | uint32_t(u.tm_mday);
  const uint32_t time = uint32_t(u.tm_hour) << 11 | uint32_t(u.tm_min) << 5 | uint32_t(u.tm_sec / 2);
  return date << 16 | time;
}

// The Unix mode is the high half. 0100664 becomes 0100644 and 0100775 becomes 0100755; setuid,
// setgid and sticky bits are dropped. A mode without type bits is treated as a regular file and
// stays without them.
uint32_t NormalisedExternalAttributes(uint32_t external, unsigned madeByHost) {
  if (madeByHost != kHostUnix) return external;
  const uint32_t mode = external >> 16;
  const uint32_t type = mode & S_IFMT;
  uint32_t bits;
  if (type == S_IFDIR)
    bits = 0755;
  else if (type == S_IFREG || type == 0)
    bits = 0444 | (mode & S_IWUSR) | ((mode & 0111) ? 0111 : 0);
  else
    return external;
  return (type | bits) << 16 | (external & 0xffff);
}

ZipNormalised NormaliseZipArchive(const QString& archive, std::optional<qint64> clampTo) {
  constexpr ZipNormalised damaged = ZipNormalised::NotZip;
  // A symbolic link as the last path component is not followed; like a file that cannot be opened
  // or is not regular, it gives WriteFailed, not NotZip.
  UniqueFd fd(::open(EncodeText(archive).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!fd.ok() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ZipNormalised::WriteFailed;
  const uint64_t fileSize = uint64_t(info.st_size);
  if (fileSize < kEndSize) return damaged;

  // The end record, found from the back: its comment reaches the end of the file exactly.
  const size_t tailSize = size_t(std::min<uint64_t>(fileSize, kEndSize + 65535));
  std::vector<unsigned char> tail(tailSize);
  if (!ReadAt(fd.get(), tail.data(), tailSize, fileSize - tailSize)) return damaged;
  // One past the last possible place, because the loop counts down before it looks: a 22-byte tail
  // starts at 1 and tests only 0.
  size_t at = tailSize - kEndSize + 1;
  bool found = false;
  while (at-- > 0)
    if (U32(&tail[at]) == kEndSignature && at + kEndSize + U16(&tail[at + 20]) == tailSize) {
      found = true;
      break;
    }
  if (!found) return damaged;
  const uint64_t endPos = fileSize - tailSize + at;
  uint64_t cdSize = U32(&tail[at + 12]), cdOffset = U32(&tail[at + 16]), recordPos = endPos;
  unsigned char locator[kLocatorSize];
  if (endPos >= kLocatorSize && ReadAt(fd.get(), locator, kLocatorSize, endPos - kLocatorSize) &&
      U32(locator) == kLocator64Signature) {
    unsigned char record[kEnd64Size];
    // May wrap for a small endPos; the size test that follows stops before the value is used for a
    // read.
    recordPos = endPos - kLocatorSize - kEnd64Size;
    if (endPos < kLocatorSize + kEnd64Size || !ReadAt(fd.get(), record, kEnd64Size, recordPos) ||
        U32(record) != kEnd64Signature)
      return damaged;
    cdSize = U64(record + 40);
    cdOffset = U64(record + 48);
  }
  // Compared in two steps because cdOffset + cdSize could overflow. With recordPos 1000, size 200
  // and offset 700, `delta` becomes 100 and the directory is read from 800.
  if (cdSize > recordPos || cdOffset > recordPos - cdSize) return damaged;
  // Bytes in front of the archive move every recorded offset by as many.
  const uint64_t delta = recordPos - cdSize - cdOffset;
  // Bounds the memory taken on the word of a size field.
  if (cdSize > (uint64_t(1) << 31)) return damaged;
  std::vector<unsigned char> cd(static_cast<size_t>(cdSize));
  if (!ReadAt(fd.get(), cd.data(), cd.size(), cdOffset + delta)) return damaged;

  const uint32_t clamp = clampTo ? DosDateTimeUtc(*clampTo) : 0;
  std::vector<uint64_t> locals;  // the local headers whose date goes back to `clamp`
  for (size_t pos = 0; pos < cd.size();) {
    if (cd.size() - pos < kCentralSize || U32(&cd[pos]) != kCentralSignature) return damaged;
    unsigned char* h = &cd[pos];
    const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    const size_t recordSize = kCentralSize + nameLength + extraLength + commentLength;
    if (cd.size() - pos < recordSize) return damaged;
    uint64_t local = U32(h + 42);
    if (local == 0xffffffff) {
      // The ZIP64 field holds, in this order, the sizes and the offset whose small field is full.
      const unsigned char* x = h + kCentralSize + nameLength;
      for (size_t e = 0; e + 4 <= extraLength;) {
        const size_t length = U16(x + e + 2);
        if (e + 4 + length > extraLength) break;
        if (U16(x + e) == 0x0001) {
          // The offset follows only those sizes that are present: with both small size fields full
          // it starts at byte 16, so the field needs at least 24 bytes.
          size_t skip = (U32(h + 24) == 0xffffffff ? 8 : 0) + (U32(h + 20) == 0xffffffff ? 8 : 0);
          if (skip + 8 > length) return damaged;
          local = U64(x + e + 4 + skip);
        }
        e += 4 + length;
      }
      if (local == 0xffffffff) return damaged;
    }
    // The high byte of the "made by" field names the host system. Only the copy in memory changes
    // here.
    Put32(h + 38, NormalisedExternalAttributes(U32(h + 38), U16(h + 4) >> 8));
    // The date sits in the high half, so comparing the numbers compares the times. A date equal to
    // the limit is left, so a second run finds none to change.
    if (clampTo && StoredDosDateTime(h + 12) > clamp) {
      PutDosDateTime(h + 12, clamp);
      unsigned char header[kLocalSize];
      // The signature is checked now, since four bytes will later be written blindly into this
      // header.
      if (local > UINT64_MAX - delta || !ReadAt(fd.get(), header, kLocalSize, local + delta) ||
          U32(header) != kLocalSignature)
        return damaged;
      locals.push_back(local + delta);
    }
    pos += recordSize;
  }
  // Written only once the whole directory was read: a damaged archive stays as it was.
  unsigned char stamp[4];
  // Time then date, the same four bytes in both headers, at offset 10 in the local one and 12 in
  // the central one.
  PutDosDateTime(stamp, clamp);
  for (const uint64_t local : locals)
    if (!WriteAt(fd.get(), stamp, sizeof stamp, local + 10)) return ZipNormalised::WriteFailed;
  // Comes after the local headers: if one of those writes fails, the directory on file still shows
  // the late dates, and another call picks up the same entries.
  if (!WriteAt(fd.get(), cd.data(), cd.size(), cdOffset + delta)) return ZipNormalised::WriteFailed;
  // Taken by fstat before the first write and set after the last one, which would otherwise renew
  // the modification time.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(fd.get(), times) != 0 || !fd.close()) return ZipNormalised::WriteFailed;
  return ZipNormalised::Done;
}
