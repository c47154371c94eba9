#include "base/AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include "base/FdWrite.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"

namespace {

QString ErrnoText(const QString& what, const QString& path) {
  return what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The longest name a temporary is made for whole: a Linux name holds 255 bytes.
constexpr qsizetype kLongestWholeName = 255 - 8;

template <typename Text>
void AppendRandomLetters(Text& text) {
  for (int i = 0; i < 6; ++i) text += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
}

// A new file under `prefix` + six random characters, made here and now: O_EXCL never opens a
// name that exists, O_NOFOLLOW never a link planted there.
int CreateTemporary(const QByteArray& prefix, mode_t mode, QByteArray& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix;
    AppendRandomLetters(name);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

QString AtomicWriteTempName(const QString& name) {
  QString kept = name;
  while (EncodeText(kept).size() > kLongestWholeName) kept.chop(1);
  QString temp = QLatin1Char('.') + kept + QLatin1Char('.');
  QByteArray letters;
  AppendRandomLetters(letters);
  return temp + QString::fromLatin1(letters);
}

QString AtomicWriteTargetName(const QString& name) {
  // "." + the name + "." + six letters and digits.
  const qsizetype n = name.size();
  if (n < 9 || name.front() != QLatin1Char('.') || name[n - 7] != QLatin1Char('.')) return {};
  for (qsizetype i = n - 6; i < n; ++i) {
    const char16_t c = name[i].unicode();
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return {};
  }
  return name.mid(1, n - 8);
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error, const AtomicWriteOptions& options) {
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  const QByteArray target = EncodeText(path);
  const QString prefix =
      options.tempPrefix.isEmpty() ? QLatin1Char('.') + info.fileName() + QLatin1Char('.') : options.tempPrefix;
  // The mode of the file replaced, not of what a link there points to.
  int mode = options.mode;
  struct stat old {};
  if (mode < 0 && ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) mode = int(old.st_mode & 07777);

  QByteArray temp;
  const int fd = CreateTemporary(EncodeText(dir + QLatin1Char('/') + prefix), mode < 0 ? 0666 : 0600, temp);
  if (fd < 0) {
    if (error) *error = ErrnoText(QStringLiteral("cannot create a file in"), dir);
    return false;
  }
  bool ok = WriteAllToFd(fd, data.constData(), size_t(data.size())) && ::fsync(fd) == 0 &&
            (mode < 0 || ::fchmod(fd, mode_t(mode)) == 0);
  if (!ok && error) *error = ErrnoText(QStringLiteral("cannot write"), DecodeText(temp));
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = ErrnoText(QStringLiteral("cannot write"), DecodeText(temp));
  }
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    if (error) *error = ErrnoText(QStringLiteral("cannot replace"), path);
  }
  if (!ok) {
    ::unlink(temp.constData());
    return false;
  }
  if (options.syncFolder) {
    const UniqueFd dirFd(::open(EncodeText(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.ok()) ::fsync(dirFd.get());
  }
  return true;
}
