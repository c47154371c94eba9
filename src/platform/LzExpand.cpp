#include "platform/LzExpand.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "platform/PlaceFiles.h"

namespace {

constexpr uchar kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr uchar kQBasicMagic[8] = {'S', 'Z', ' ', 0x88, 0xF0, 0x27, 0x33, 0xD1};
constexpr qsizetype kReadChunk = 64 * 1024;

quint32 ReadLe32(const char* p) {
  const auto* u = reinterpret_cast<const uchar*>(p);
  return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// Reads up to `size` bytes, going on after short reads; -1 on a read error.
qint64 ReadFully(QFile& file, char* data, qint64 size) {
  qint64 total = 0;
  while (total < size) {
    const qint64 n = file.read(data + total, size - total);
    if (n < 0) return -1;
    if (n == 0) break;
    total += n;
  }
  return total;
}

// Opens an existing regular file for reading. Anything else is refused without blocking: opening
// a FIFO named by a distribution would otherwise wait for a writer forever.
bool OpenRegularFile(const QString& path, QFile& file) {
  const int fd = ::open(EncodeText(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

// Where the file name of a path text begins: after its last "/" or "\".
qsizetype FileNameStart(const QString& path) {
  return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

// The extension of a path text, "." included; empty when its file name has no dot.
qsizetype ExtensionStart(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot >= FileNameStart(path) ? dot : path.size();
}

bool IsAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A recorded name character we put into a file name: printable ASCII that is not a separator.
// Anything else (a control byte, a "/" that would lead into another folder) is not trusted.
bool UsableNameChar(char c) {
  return c > ' ' && c < 0x7F && c != '/' && c != '\\';
}

}  // namespace

bool ReadLzHeader(const char* data, qsizetype size, LzHeader& header) {
  header = LzHeader{};
  const auto starts = [&](const uchar* magic) {
    return size >= 8 && std::memcmp(data, magic, 8) == 0;
  };
  if (starts(kSzddMagic)) {
    if (size < 14 || data[8] != 'A') return false;
    header.kind = LzKind::Szdd;
    header.missingChar = data[9];
    header.length = ReadLe32(data + 10);
    header.dataOffset = 14;
    return true;
  }
  if (starts(kQBasicMagic)) {
    if (size < 12) return false;
    header.kind = LzKind::QBasic;
    header.length = ReadLe32(data + 8);
    header.dataOffset = 12;
    return true;
  }
  return true;
}

LzDecoder::LzDecoder(const LzHeader& header, Sink sink)
    : sink_(std::move(sink)),
      // A small file needs no more than its length (and room for one pair).
      outSize_(qsizetype(std::min<quint64>(kOutChunk, quint64(header.length) + 18))),
      writePos_(header.kind == LzKind::QBasic ? kWindow - 18 : kWindow - 16),
      length_(header.length) {
  // The window starts out as blanks, and matches may copy from it before anything was written.
  window_.fill(' ');
  out_.reset(new uchar[size_t(outSize_)]);
  if (header.kind == LzKind::Plain) bad_ = true;
}

bool LzDecoder::Flush() {
  if (outPos_ == 0) return true;
  const bool ok = sink_(reinterpret_cast<const char*>(out_.get()), outPos_);
  outPos_ = 0;
  if (!ok) bad_ = true;
  return ok;
}

bool LzDecoder::Feed(const char* data, qsizetype size) {
  if (bad_) return false;
  const auto* p = reinterpret_cast<const uchar*>(data);
  const uchar* const end = p + size;

  // The hot state lives in locals for the loop and goes back into the members at every exit.
  uchar* const window = window_.data();
  uchar* const outBase = out_.get();
  unsigned wp = writePos_;
  unsigned control = control_;
  int bits = bitsLeft_;
  quint64 left = length_ - produced_;  // bytes still owed to the header's length
  qsizetype o = outPos_;
  bool ok = true;

  const auto save = [&] {
    writePos_ = wp;
    control_ = control;
    bitsLeft_ = bits;
    produced_ = length_ - left;
    outPos_ = o;
  };
  // Room for the longest item (18 bytes) before each item.
  const auto room = [&] {
    if (outSize_ - o >= 18) return true;
    outPos_ = o;
    const bool flushed = Flush();
    o = outPos_;
    return flushed;
  };
  // One pair: copy from its absolute window position, byte by byte, since source and
  // destination may overlap (that is how runs are coded).
  const auto pair = [&](unsigned b0, unsigned b1) {
    unsigned pos = b0 | ((b1 & 0xF0) << 4);
    unsigned n = (b1 & 0x0F) + 3;
    if (n > left) return false;  // data beyond the header's length
    left -= n;
    uchar* dst = outBase + o;
    o += n;
    while (n--) {
      const uchar c = window[pos];
      pos = (pos + 1) & (kWindow - 1);
      window[wp] = c;
      wp = (wp + 1) & (kWindow - 1);
      *dst++ = c;
    }
    return true;
  };

  if (pendingFirst_ >= 0 && p < end) {
    if (!room()) {
      save();
      return false;
    }
    ok = pair(unsigned(pendingFirst_), *p++);
    pendingFirst_ = -1;
    control >>= 1;
    --bits;
  }

  while (ok && p < end) {
    if (bits == 0) {
      if (anyGroup_) laterGroup_ = true;
      anyGroup_ = true;
      control = *p++;
      bits = 8;
      continue;
    }
    if (!room()) {
      ok = false;
      break;
    }
    if (control & 1) {
      const uchar c = *p++;
      if (left != 0) {
        window[wp] = c;
        wp = (wp + 1) & (kWindow - 1);
        outBase[o++] = c;
        --left;
      } else if (length_ != 0 || laterGroup_ || bits != 8) {
        // Data beyond the header's length. The one exception is mscompress's padding of an
        // empty file: a single literal as the first item.
        ok = false;
        break;
      }
    } else {
      if (end - p < 2) {
        pendingFirst_ = *p++;  // the rest of this pair comes with the next piece
        break;
      }
      ok = pair(p[0], p[1]);
      p += 2;
    }
    control >>= 1;
    --bits;
  }
  save();
  if (!ok) bad_ = true;
  return !bad_;
}

bool LzDecoder::Finish() {
  if (bad_) return false;
  if (pendingFirst_ >= 0 || produced_ != length_) {
    bad_ = true;
    return false;
  }
  return Flush();
}

bool ExpandLzData(const QByteArray& image, QByteArray& out, qint64 maxOutput) {
  out.clear();
  LzHeader header;
  if (!ReadLzHeader(image.constData(), image.size(), header)) return false;
  if (header.kind == LzKind::Plain) {
    if (image.size() > maxOutput) return false;
    out = image;
    return true;
  }
  if (qint64(header.length) > maxOutput) return false;
  // Room for what the data can give at most (a control byte and eight 2-byte pairs give 144
  // bytes), never simply what the header claims.
  out.reserve(qsizetype(std::min<qint64>(header.length, (image.size() - header.dataOffset) * 9)));
  LzDecoder decoder(header, [&out](const char* data, qsizetype size) {
    out.append(data, size);
    return true;
  });
  const bool ok = decoder.Feed(image.constData() + header.dataOffset, image.size() - header.dataOffset) &&
                  decoder.Finish();
  if (!ok) out.clear();
  return ok;
}

QString GetExpandedName(const QString& source, bool* ok) {
  if (ok) *ok = false;
  QFile file;
  if (!OpenRegularFile(HostPath(source), file)) return source;
  char head[kLzHeaderBytes];
  const qint64 n = ReadFully(file, head, sizeof head);
  if (n < 0) return source;
  if (ok) *ok = true;

  LzHeader header;
  if (!ReadLzHeader(head, n, header) || header.kind != LzKind::Szdd) return source;
  char c = header.missingChar;
  if (!source.endsWith(QLatin1Char('_'))) return source;
  if (c == 0) {
    // Nothing recorded. mscompress, the compressor of this platform, appends "_" to the whole
    // name ("readme.txt_", "notes_"); only a three-character extension such as ".TX_" may be a
    // replaced last character, whose letter is then unknown.
    const qsizetype dot = ExtensionStart(source);
    const bool replacedStyle = dot < source.size() && source.size() - dot - 1 == 3;
    return replacedStyle ? source : source.chopped(1);
  }
  if (!UsableNameChar(c)) return source;
  const qsizetype nameStart = FileNameStart(source);
  // A restored letter follows the case of the name's last letter (readme.tx_ -> readme.txt).
  for (qsizetype i = source.size() - 2; i >= nameStart; --i) {
    const QChar letter = source[i];
    if (!IsAsciiLetter(letter)) continue;
    if (c >= 'a' && c <= 'z' && letter.isUpper()) c = char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z' && letter.isLower()) c = char(c - 'A' + 'a');
    break;
  }
  QString name = source;
  name[name.size() - 1] = QLatin1Char(c);
  return name;
}

QString ReplaceExtension(const QString& target, const QString& name) {
  return target.left(ExtensionStart(target)) + name.mid(ExtensionStart(name));
}

namespace {

// Expands the open `in` through `write`; the source's permission bits go to `mode`.
bool ExpandOpenFile(QFile& in, const std::function<bool(const char*, qsizetype)>& write, mode_t& mode) {
  // One byte more than the file holds, so that a short read tells the end at once.
  QByteArray buffer(std::clamp<qint64>(in.size() + 1, kLzHeaderBytes, kReadChunk), Qt::Uninitialized);
  qint64 got = ReadFully(in, buffer.data(), buffer.size());
  if (got < 0) return false;
  LzHeader header;
  if (!ReadLzHeader(buffer.constData(), got, header)) return false;
  bool ok = true;
  if (header.kind == LzKind::Plain) {
    while (ok && got > 0) {
      ok = write(buffer.constData(), got);
      if (ok) got = ReadFully(in, buffer.data(), buffer.size());
      if (got < 0) ok = false;
    }
  } else {
    LzDecoder decoder(header, write);
    ok = decoder.Feed(buffer.constData() + header.dataOffset, got - header.dataOffset);
    while (ok && got == buffer.size()) {
      got = ReadFully(in, buffer.data(), buffer.size());
      ok = got >= 0 && decoder.Feed(buffer.constData(), got);
    }
    ok = ok && decoder.Finish();
  }
  struct stat sourceStat {};
  if (ok && ::fstat(in.handle(), &sourceStat) == 0) mode = sourceStat.st_mode & 0777;
  return ok;
}

}  // namespace

int ExpandLzFile(const QString& source, QString& target) {
  bool named = false;
  const QString expanded = GetExpandedName(source, &named);
  if (named) target = ReplaceExtension(target, expanded);

  QFile in;
  if (!OpenRegularFile(HostPath(source), in)) return -1;
  struct stat sourceStat {};
  if (::fstat(in.handle(), &sourceStat) != 0) return -1;
  // The expanded file keeps the source's permission bits, as a copied file does: a compressed
  // program stays runnable. Not synced, as a copy is not: the caller syncs what it needs to.
  ReplaceOptions how;
  how.durability = Durability::Batched;
  const FileResult replaced = ReplaceAt(HostPath(target), int(sourceStat.st_mode & 0777), [&in](int out) {
    mode_t mode = 0600;
    return ExpandOpenFile(
        in, [out](const char* data, qsizetype size) { return WriteAllToFd(out, data, std::size_t(size)); }, mode);
  }, how);
  return replaced.ok() ? 0 : -1;
}

int ExpandLzToFd(const QString& source, int outFd) {
  QFile in;
  if (!OpenRegularFile(HostPath(source), in)) return -1;
  mode_t mode = 0600;
  const bool ok = ExpandOpenFile(
      in, [outFd](const char* data, qsizetype size) { return WriteAllToFd(outFd, data, std::size_t(size)); }, mode);
  if (ok) ::fchmod(outFd, mode);
  return ok ? 0 : -1;
}
