#include "platform/DeferredDelete.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "platform/DesktopEntry.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

const QString kRunOnceKey = QStringLiteral("X-Korvex-RunOnce");

QString WithSeparator(const QString& dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString AbsoluteHostPath(const QString& path) {
  QString absolute = QFileInfo(HostPath(path)).absoluteFilePath();
  while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/'))) absolute.chop(1);
  return absolute;
}

// CR LF pairs end lines only outside quotes; inside, they belong to a path.
QString UnixLineEnds(const QString& commands) {
  QString out;
  out.reserve(commands.size());
  bool quoted = false;
  for (qsizetype i = 0; i < commands.size(); ++i) {
    const QChar c = commands[i];
    if (!quoted && c == QLatin1Char('\\') && i + 1 < commands.size()) {
      out += c;
      out += commands[++i];  // an escaped character, such as the quote of '\''
      continue;
    }
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('\r') && i + 1 < commands.size() && commands[i + 1] == QLatin1Char('\n')) continue;
    out += c;
  }
  return out;
}

// The temporary folder is shared with other users: the script is made under a fresh name that
// nobody else can have opened or linked, and renamed into place. A rename never follows a link
// at the target, and in a sticky folder it fails rather than replace another user's file.
bool WriteScript(const QString& path, const QByteArray& data) {
  QByteArray pattern = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.korvex-XXXXXX"));
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  const bool written = WriteAllToFd(fd, data.constData(), size_t(data.size())) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(pattern.constData());
    return false;
  }
  return true;
}

}  // namespace

QString ShellQuote(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString DeleteFileCommand(const QString& path) {
  return QStringLiteral("rm -f -- ") + ShellQuote(AbsoluteHostPath(path)) + QLatin1Char('\n');
}

QString RemoveDirCommand(const QString& path) {
  // Run-once entries start together at login, so the folder may still hold the installer that
  // Korv_Del01 is about to delete: try again for a few seconds before giving up.
  return QStringLiteral("for _ in 1 2 3 4 5; do rmdir -- ") + ShellQuote(AbsoluteHostPath(path)) +
         QStringLiteral(" 2>/dev/null && break; sleep 1; done\n");
}

QString RunOnceEntryFile(const QString& name) {
  return XdgConfigHome() + QStringLiteral("/autostart/") + SafeFileName(name) + QStringLiteral(".desktop");
}

QString RunOnceScriptFile(const QString& name) {
  return XdgConfigHome() + QStringLiteral("/autostart/") + SafeFileName(name) + QStringLiteral(".sh");
}

bool SetRunOnceValue(const QString& name, const QString& command, bool set) {
  const QString file = RunOnceEntryFile(name);
  const QString script = RunOnceScriptFile(name);
  if (!set) {
    if (!QFileInfo::exists(file)) return true;
    if (ReadDesktopEntry(file).value(kRunOnceKey) != QLatin1String("true")) return false;
    if (!QFile::remove(file)) return false;
    QFile::remove(script);
    return true;
  }
  // The command goes into a script, so that Exec holds only its path: sessions read escapes in
  // Exec differently (systemd's autostart generator drops or misreads backslashes, so "$" or a
  // quote in a command would not reach the shell as written). An Exec that needs any escape,
  // which only a home folder with such characters can cause, is not written.
  const QStringList argv{QStringLiteral("/bin/sh"), script};
  if (EscapeDesktopString(ExecLine(argv)) != ExecLine(argv)) return false;
  const QString text = QStringLiteral("#!/bin/sh\nrm -f -- ") + ShellQuote(file) + QLatin1Char(' ') +
                       ShellQuote(script) + QLatin1Char('\n') + UnixLineEnds(command);
  if (!WriteDesktopFile(script, text.toUtf8(), false, kMode0644)) return false;
  DesktopEntry entry;
  entry.setString(QStringLiteral("Type"), QStringLiteral("Application"));
  entry.setString(QStringLiteral("Name"), name);
  entry.setExec(argv);
  entry.setBool(QStringLiteral("Terminal"), false);
  entry.setBool(kRunOnceKey, true);
  if (WriteDesktopFile(file, entry.text(), false, kMode0644)) return true;
  QFile::remove(script);
  return false;
}

QString DeleteBatchPath(QChar letter, const QString& tempDir) {
  return WithSeparator(tempDir) + letter + QStringLiteral("Del_me.sh");
}

QString DeleteBatchScript(const QString& tempDir, const QString& scriptPath, const QString& commands,
                          bool testMode, int delaySeconds) {
  QString text = QStringLiteral("#!/bin/sh\n");
  text += QStringLiteral("sleep %1\n").arg(std::max(0, delaySeconds));
  text += QStringLiteral("cd -- ") + ShellQuote(WithSeparator(tempDir)) + QStringLiteral(" || exit\n");
  text += QLatin1Char('\n');
  text += UnixLineEnds(commands);
  text += QStringLiteral("\n\n\n");
  if (!testMode) text += QStringLiteral("rm -f -- ") + ShellQuote(scriptPath) + QStringLiteral("\n\n");
  text += QStringLiteral("exit\n\n");
  return text;
}

bool RunDeleteBatch(QChar letter, const QString& commands, const DeleteBatchOptions& options) {
  const QString tempDir = options.tempDir.isEmpty() ? GetTempDir() : options.tempDir;
  if (tempDir.isEmpty()) return false;
  const QString script = DeleteBatchPath(letter, tempDir);
  const QString text = DeleteBatchScript(tempDir, script, commands, options.testMode, options.delaySeconds);
  if (!WriteScript(script, text.toUtf8())) return false;
  LaunchRequest request;
  request.argv = QStringList{QStringLiteral("/bin/sh"), script};
  request.workingDir = tempDir;
  request.shown = false;
  return Launch(request) == 0;
}
