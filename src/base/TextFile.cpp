#include "base/TextFile.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/HostPath.h"

QStringList SplitTextLines(const QByteArray& data) {
  QStringList lines;
  const char* p = data.constData();
  const qsizetype n = data.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    if (c != '\r' && c != '\n') continue;
    lines << QString::fromUtf8(p + start, i - start);
    if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << QString::fromUtf8(p + start, n - start);
  return lines;
}

QByteArray JoinTextLines(const QStringList& lines) {
  QByteArray out;
  qsizetype total = 0;
  for (const QString& l : lines) total += l.size() + 2;
  out.reserve(total);
  for (const QString& l : lines) {
    out += l.toUtf8();
    out += "\r\n";
  }
  return out;
}

bool ReadFileBytes(const QString& path, QByteArray& data, qint64 maxBytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only regular files are read.
  const int fd = ::open(QFile::encodeName(HostPath(path)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (file.write(data) != data.size()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
