/*
 * Sends the text of a run without a window to file descriptors, each line encoded, ended with a
 * newline and handed to WriteAllToFd. Report lines come in through ReportLinesAdded and boxes
 * through Write; both end in line(), so standard output and the log get them in the same order.
 * Nothing is held back for a log opened late, so openLog has to come before the first line that
 * belongs in it.
 */
#include "app/ConsoleOutput.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/FdWrite.h"
#include "base/TextFile.h"

// Blank lines drop out: "Disk full", an empty line and "Retry?" become "Disk full / Retry?".
QString OneLine(const QString& text) {
  QStringList parts;
  for (const QString& line : ReportTextLines(text))
    if (!line.trimmed().isEmpty()) parts << line.trimmed();
  return parts.join(QStringLiteral(" / "));
}

ConsoleOutput::~ConsoleOutput() {
  if (logFd_ >= 0) ::close(logFd_);
}

bool ConsoleOutput::openLog(const QString& path, QString& error) {
  const QByteArray name = EncodeText(path);
  const auto refuse = [&](const QString& reason) {
    error = QStringLiteral("Unable to write the log file: ") + path + QStringLiteral(" (") + reason + QLatin1Char(')');
    return false;
  };
  struct stat st {};
  // Never through a link: one planted there would make the run truncate whatever it points at.
  if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
    return refuse(S_ISLNK(st.st_mode) ? QStringLiteral("a symbolic link") : QStringLiteral("not a regular file"));
  // No O_TRUNC here: the file is emptied only after fstat has shown a regular one. O_NONBLOCK
  // makes a FIFO without a reader fail at once instead of waiting.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0)
    return refuse(errno == ELOOP ? QStringLiteral("a symbolic link") : QString::fromLocal8Bit(std::strerror(errno)));
  // Looked at again on the open file: it may have been replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    // Kept because close() may change errno.
    const int failure = errno;
    ::close(fd);
    return refuse(S_ISREG(st.st_mode) ? QString::fromLocal8Bit(std::strerror(failure)) : QStringLiteral("not a regular file"));
  }
  logFd_ = fd;
  logPath_ = path;
  return true;
}

void ConsoleOutput::line(const QString& text) {
  const QByteArray bytes = EncodeText(text) + '\n';
  // One failed write ends this copy for good, while the log goes on.
  if (stdoutOk_) stdoutOk_ = WriteAllToFd(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
  if (logFd_ >= 0 && !WriteAllToFd(logFd_, bytes.constData(), size_t(bytes.size()))) {
    const QByteArray warning = "korvex: writing the log file failed: " + EncodeText(logPath_) + '\n';
    WriteAllToFd(STDERR_FILENO, warning.constData(), size_t(warning.size()));
    ::close(logFd_);
    // Stops further log writes, so the warning appears once, and keeps the destructor from closing
    // the descriptor again.
    logFd_ = -1;
  }
}

void ConsoleOutput::ReportLinesAdded(const QStringList& lines) {
  for (const QString& l : lines) line(l);
}

void ConsoleDialogs::Write(const QString& caption, const QString& text, BoxIcon icon) {
  out_.line(QLatin1Char('[') + caption + QStringLiteral("] ") + OneLine(text));
  if (icon == BoxIcon::Warning || icon == BoxIcon::Error) troubleShown = true;
  if (icon == BoxIcon::Error) errorShown = true;
}

void WriteConsoleError(const char* prefix, const QString& text) {
  const QByteArray bytes = QByteArray(prefix) + ": " + EncodeText(text) + '\n';
  WriteAllToFd(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}
