#include "base/TextFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/HostPath.h"

namespace {

bool IsByteEscape(char32_t c) { return c >= kByteEscapeFirst && c <= kByteEscapeLast; }

// The valid UTF-8 sequence at p[0..n): its length and code point, or 0 when there is none there
// (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
int Utf8Sequence(const uchar* p, qsizetype n, char32_t& cp) {
  const uchar lead = p[0];
  int len = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

QString DecodeText(QByteArrayView data) {
  const auto* p = reinterpret_cast<const uchar*>(data.data());
  const qsizetype n = data.size();
  // Every byte gives at most one UTF-16 unit (four bytes give two).
  QString out(n, Qt::Uninitialized);
  char16_t* dst = reinterpret_cast<char16_t*>(out.data());
  qsizetype used = 0;
  for (qsizetype i = 0; i < n;) {
    char32_t cp = 0;
    const int len = Utf8Sequence(p + i, n - i, cp);
    if (len == 0 || IsByteEscape(cp)) {
      dst[used++] = char16_t(kByteEscapeBase + p[i]);
      ++i;
      continue;
    }
    if (cp < 0x10000) {
      dst[used++] = char16_t(cp);
    } else {
      dst[used++] = QChar::highSurrogate(cp);
      dst[used++] = QChar::lowSurrogate(cp);
    }
    i += len;
  }
  out.truncate(used);
  return out;
}

QByteArray EncodeText(QStringView text) {
  QByteArray out;
  out.reserve(text.size());
  qsizetype run = 0;  // start of the characters not yet written
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!IsByteEscape(c)) continue;
    out += text.mid(run, i - run).toUtf8();
    out += char(c - kByteEscapeBase);
    run = i + 1;
  }
  out += text.mid(run).toUtf8();
  return out;
}

QStringList DecodeArguments(int argc, char** argv, int first) {
  QStringList arguments;
  for (int i = first; i < argc; ++i) arguments << DecodeText(argv[i]);
  return arguments;
}

QStringList SplitTextLines(const QByteArray& data) {
  QStringList lines;
  const char* p = data.constData();
  const qsizetype n = data.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    if (c != '\r' && c != '\n') continue;
    lines << DecodeText(QByteArrayView(p + start, i - start));
    if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << DecodeText(QByteArrayView(p + start, n - start));
  return lines;
}

QByteArray JoinTextLines(const QStringList& lines) {
  QByteArray out;
  qsizetype total = 0;
  for (const QString& l : lines) total += l.size() + 2;
  out.reserve(total);
  for (const QString& l : lines) {
    out += EncodeText(l);
    out += "\r\n";
  }
  return out;
}

bool ReadFileBytes(const QString& path, QByteArray& data, qint64 maxBytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only regular files are read.
  const int fd = ::open(EncodeText(HostPath(path)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  QFile file;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  if (file.size() > maxBytes) return false;
  // Read in slices: the file may grow while it is read, so its size is no limit.
  QByteArray content;
  content.reserve(file.size());
  char buffer[65536];
  qint64 n = 0;
  while ((n = file.read(buffer, sizeof buffer)) > 0) {
    content.append(buffer, n);
    if (content.size() > maxBytes) return false;
  }
  if (n < 0) return false;
  data = std::move(content);
  return true;
}

bool ReadTextFileLines(const QString& path, QStringList& lines, qint64 maxBytes) {
  QByteArray data;
  if (!ReadFileBytes(path, data, maxBytes)) return false;
  lines = SplitTextLines(data);
  return true;
}

