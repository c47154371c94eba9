#include "platform/DeferredDelete.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "base/AtomicWrite.h"
#include "base/AsciiCase.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "platform/DesktopEntry.h"
#include "platform/PlaceFiles.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"

namespace {

const QString kRunOnceKey = QStringLiteral("X-Korvex-RunOnce");
// What Qt makes of a byte sequence in a file name that is not UTF-8.
constexpr QChar kLost = QChar::ReplacementCharacter;

QString WithSeparator(const QString& dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString AbsoluteHostPath(const QString& path) {
  QString absolute = QFileInfo(HostPath(path)).absoluteFilePath();
  while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/'))) absolute.chop(1);
  return absolute;
}

// The bytes of the entry `name` of the folder `folder`, found as HostPath finds it (the exact
// name, else the first case variant in sorted order; a name not there is kept as given). A name
// that lost bytes must match one entry alone: nullopt when it matches none or several.
std::optional<QByteArray> EntryBytes(const QByteArray& folder, const QString& name) {
  const QByteArray given = EncodeText(name);
  const bool lost = name.contains(kLost);
  struct stat st {};
  if (!lost && ::lstat((folder + '/' + given).constData(), &st) == 0) return given;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.isEmpty() ? "/" : folder.constData()), ::closedir);
  if (!dir) return lost ? std::nullopt : std::optional<QByteArray>(given);
  QList<QByteArray> exact, variants;
  while (const dirent* entry = ::readdir(dir.get())) {
    // A name that lost bytes came through Qt's own decoding, and is compared as Qt decodes.
    const QString read = lost ? QFile::decodeName(entry->d_name) : DecodeText(entry->d_name);
    if (read == name)
      exact << QByteArray(entry->d_name);
    else if (SameIgnoringAsciiCase(read, name))
      variants << QByteArray(entry->d_name);
  }
  if (exact.size() == 1) return exact.first();
  if (!exact.isEmpty() || (lost && variants.size() != 1)) return std::nullopt;
  if (variants.isEmpty()) return given;
  std::sort(variants.begin(), variants.end());
  return variants.first();
}

// The bytes on the disk of an absolute path whose text lost bytes (U+FFFD). Names after a lost
// one are looked up here too: HostPath could not see into a folder it could not name.
std::optional<QByteArray> DiskBytes(const QString& absolute) {
  QByteArray bytes;
  for (const QString& name : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const std::optional<QByteArray> entry = EntryBytes(bytes, name);
    if (!entry) return std::nullopt;
    bytes += '/' + *entry;
  }
  return bytes.isEmpty() ? QByteArray("/") : bytes;
}

// A command on the path `absolute`, which `use` names by a shell word. A path whose text lost
// bytes is first put into a variable by printf from its bytes on the disk, with every byte that
// is not plain ASCII written as an octal escape; the "x" after it keeps command substitution from
// eating line feeds at its end.
QString PathCommand(const QString& absolute, const std::function<QString(const QString&)>& use) {
  if (!absolute.contains(kLost)) return use(ShellQuote(absolute));
  const std::optional<QByteArray> bytes = DiskBytes(absolute);
  if (!bytes) return use(ShellQuote(absolute));  // keeps its U+FFFD: the writers refuse it
  QString format;
  for (const char c : *bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\')
      format += QStringLiteral("\\\\");
    else if (c == '%')
      format += QStringLiteral("%%");
    else if (u > 0x20 && u < 0x7F && c != '\'')
      format += QLatin1Char(c);
    else
      format += QStringLiteral("\\%1").arg(u, 3, 8, QLatin1Char('0'));
  }
  return QStringLiteral("korvex_path=$(printf '") + format + QStringLiteral("x') && ") +
         use(QStringLiteral("\"${korvex_path%x}\""));
}

// A text that names a path whose bytes are lost, or a command that does.
bool LostBytes(const QString& text) { return text.contains(kLost); }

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
  return WriteFileAtomic(path, data, nullptr, 0600);
}

// A pattern of find's -path that matches `text` literally. Lost bytes (U+FFFD) match anything:
// the inode beside the pattern says which entry it is.
QString GlobLiteral(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == kLost) {
      out += QLatin1Char('*');
      continue;
    }
    if (c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
      out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

// The bytes of an absolute path as the system knows them.
QByteArray PathBytes(const QString& absolute) {
  if (!absolute.contains(kLost)) return EncodeText(absolute);
  return DiskBytes(absolute).value_or(QByteArray());
}

// The file beside a target's lock that says a deferred deletion holds that lock.
QString PendingMarkFile(const QString& target) {
  const QString dir = TargetRecordDir(target);
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/deleting");
}

}  // namespace

QString DeleteEntriesCommand(const QString& top, const QStringList& names) {
  const QString absolute = AbsoluteHostPath(top);
  const QByteArray topBytes = PathBytes(absolute);
  const UniqueFd topFd(topBytes.isEmpty() ? -1 : ::open(topBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat topStat {};
  if (!topFd.ok() || ::fstat(topFd.get(), &topStat) != 0) return {};
  const QString prefix = WithSeparator(absolute);
  QString tests;
  qsizetype depth = 0;
  for (const QString& name : names) {
    const QString resolved = HostPath(prefix + name);
    if (!resolved.startsWith(prefix)) continue;
    const QStringList parts = resolved.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) continue;
    // Reached now as find will reach it later: folder by folder, never through a link.
    UniqueFd dir(::fcntl(topFd.get(), F_DUPFD_CLOEXEC, 0));
    for (qsizetype i = 0; i + 1 < parts.size() && dir.ok(); ++i)
      dir = UniqueFd(::openat(dir.get(), EncodeText(parts[i]).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir.ok() || ::fstatat(dir.get(), EncodeText(parts.last()).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != topStat.st_dev || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
      continue;
    if (!tests.isEmpty()) tests += QStringLiteral(" -o ");
    // A freed inode number is soon given again, even to a link at the same place: the kind and
    // a file's size must match too.
    tests += QStringLiteral("-inum %1 ").arg(quint64(st.st_ino)) +
             (S_ISDIR(st.st_mode) ? QStringLiteral("-type d") : QStringLiteral("-type f -size %1c").arg(qint64(st.st_size))) +
             QStringLiteral(" -path ") + ShellQuote(QStringLiteral("*/") + GlobLiteral(parts.join(QLatin1Char('/'))));
    depth = std::max(depth, parts.size());
  }
  if (tests.isEmpty()) return {};
  return PathCommand(absolute, [&](const QString& word) {
    return QStringLiteral("find -P ") + word + QStringLiteral(" -xdev -mindepth 1 -maxdepth %1 \\( ").arg(depth) + tests +
           QStringLiteral(" \\) -delete 2>/dev/null\n");
  });
}

QString DeleteLinkCommand(const QString& top, const QString& name) {
  const QString absolute = AbsoluteHostPath(top);
  const QByteArray topBytes = PathBytes(absolute);
  const UniqueFd topFd(topBytes.isEmpty() ? -1 : ::open(topBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!topFd.ok() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
      ::fstatat(topFd.get(), EncodeText(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
    return {};
  return PathCommand(absolute, [&](const QString& word) {
    return QStringLiteral("find -P ") + word + QStringLiteral(" -mindepth 1 -maxdepth 1 -inum %1 -type l -name ").arg(quint64(st.st_ino)) +
           ShellQuote(GlobLiteral(name)) + QStringLiteral(" -delete 2>/dev/null\n");
  });
}

UniqueFd LockForDeletion(const QString& target, int held) {
  const QString mark = PendingMarkFile(target);
  if (mark.isEmpty()) return UniqueFd();
  const QString dir = TargetRecordDir(target);
  struct stat heldStat {}, lockStat {};
  UniqueFd lock;
  if (held >= 0 && ::fstat(held, &heldStat) == 0 &&
      ::lstat(EncodeText(dir + QStringLiteral("/lock")).constData(), &lockStat) == 0 &&
      heldStat.st_dev == lockStat.st_dev && heldStat.st_ino == lockStat.st_ino)
    lock = UniqueFd(::fcntl(held, F_DUPFD_CLOEXEC, 0));
  else
    lock = LockTarget(target);
  if (!lock.ok()) return lock;
  const UniqueFd fd(::open(EncodeText(mark).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd.ok() ? std::move(lock) : UniqueFd();
}

QString EndOfDeletionCommands(const QString& target) {
  const QString dir = TargetRecordDir(target);
  if (dir.isEmpty()) return {};
  // A lock file is made again by whoever locks next; nobody else holds it while the script runs.
  return QStringLiteral("rm -f -- ") + ShellQuote(PendingMarkFile(target)) + QLatin1Char(' ') +
         ShellQuote(dir + QStringLiteral("/lock")) + QStringLiteral("\nrmdir -- ") + ShellQuote(dir) +
         QStringLiteral(" 2>/dev/null\n");
}

UniqueFd LockTargetAfterDeletion(const QString& target, int waitSeconds, bool* busy,
                                 const std::function<void()>& waiting) {
  bool locked = false, pending = false;
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    UniqueFd lock = LockTarget(target, &locked);
    if (busy) *busy = locked;
    const QString mark = PendingMarkFile(target);
    if (lock.ok()) {
      if (!mark.isEmpty()) ::unlink(EncodeText(mark).constData());
      return lock;
    }
    pending = pending || (!mark.isEmpty() && QFileInfo::exists(mark));
    if (!locked || !pending || timer.elapsed() >= qint64(waitSeconds) * 1000) return lock;
    if (waiting) waiting();
    ::usleep(100 * 1000);
  }
}

QString ShellQuote(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString DeleteFileCommand(const QString& path) {
  return PathCommand(AbsoluteHostPath(path),
                     [](const QString& word) { return QStringLiteral("rm -f -- ") + word + QLatin1Char('\n'); });
}

QString RemoveDirCommand(const QString& path) {
  // Run-once entries start together at login, so the folder may still hold the installer that
  // Korv_Del01 is about to delete: try again for a few seconds before giving up.
  return PathCommand(AbsoluteHostPath(path), [](const QString& word) {
    return QStringLiteral("for _ in 1 2 3 4 5; do rmdir -- ") + word +
           QStringLiteral(" 2>/dev/null && break; sleep 1; done\n");
  });
}

QString RemoveEmptyDirCommand(const QString& path) {
  return PathCommand(AbsoluteHostPath(path),
                     [](const QString& word) { return QStringLiteral("rmdir -- ") + word + QStringLiteral(" 2>/dev/null\n"); });
}

QString RunOnceEntryFile(const QString& name) {
  return XdgConfigHome() + QStringLiteral("/autostart/") + SafeFileName(name) + QStringLiteral(".desktop");
}

QString RunOnceScriptFile(const QString& name) {
  return XdgDataHome() + QStringLiteral("/korvex/runonce/") + SafeFileName(name) + QStringLiteral(".sh");
}

bool RunOnceRunsAtLogin() {
  if (MachineWide()) return false;
  for (const char* variable : {"XDG_CURRENT_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY"})
    if (!qEnvironmentVariableIsEmpty(variable)) return true;
  const QString session = qEnvironmentVariable("XDG_SESSION_TYPE");
  return session == QLatin1String("x11") || session == QLatin1String("wayland") || session == QLatin1String("mir");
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

namespace {

// Writes the delete script `script` in the temporary folder and starts it.
bool StartDeleteScript(const QString& script, const QString& tempDir, const QString& commands,
                       const DeleteBatchOptions& options) {
  if (LostBytes(commands) || LostBytes(script)) return false;
  const QString text = DeleteBatchScript(tempDir, script, commands, options.testMode, options.delaySeconds);
  if (!WriteScript(script, EncodeText(text))) return false;
  LaunchRequest request;
  request.argv = QStringList{QStringLiteral("/bin/sh"), script};
  request.workingDir = tempDir;
  request.shown = false;
  request.inheritFd = options.lockFd;
  return Launch(request) == 0;
}

QString TempDirOf(const DeleteBatchOptions& options) {
  return options.tempDir.isEmpty() ? GetTempDir() : options.tempDir;
}

// Where scripts were kept before: beside their entries.
QString LegacyScriptFile(const QString& name) {
  return XdgConfigHome() + QStringLiteral("/autostart/") + SafeFileName(name) + QStringLiteral(".sh");
}

// Removes the entry of the value `name` when it is ours, with its script (also from where scripts were kept
// beside their entries before). True when no entry of ours is left.
bool RemoveRunOnceEntry(const QString& name) {
  const QString file = RunOnceEntryFile(name);
  if (!ExistsAt(file)) return true;
  if (ReadDesktopEntry(file).value(kRunOnceKey) != QLatin1String("true")) return false;
  if (!RemoveFileAt(file)) return false;
  RemoveFileAt(RunOnceScriptFile(name));
  RemoveFileAt(LegacyScriptFile(name));
  return true;
}

}  // namespace

bool SetRunOnceValue(const QString& name, const QString& command, bool set, const RunOnceOptions& options) {
  if (!set) return RemoveRunOnceEntry(name);
  if (LostBytes(command)) return false;
  if (!RunOnceRunsAtLogin()) {
    // The entry would wait for a login that never comes: delete now, once this process has ended.
    if (!RemoveRunOnceEntry(name)) return false;
    const QString tempDir = TempDirOf(options.fallback);
    if (tempDir.isEmpty()) return false;
    return StartDeleteScript(WithSeparator(tempDir) + SafeFileName(name) + QStringLiteral(".sh"), tempDir, command,
                             options.fallback);
  }
  const QString file = RunOnceEntryFile(name);
  const QString script = RunOnceScriptFile(name);
  if (LostBytes(file) || LostBytes(script)) return false;
  // The command goes into a script, so that Exec holds only its path: sessions read escapes in
  // Exec differently (systemd's autostart generator drops or misreads backslashes, so "$" or a
  // quote in a command would not reach the shell as written). An Exec that needs any escape,
  // which only a home folder with such characters can cause, is not written.
  const QStringList argv{QStringLiteral("/bin/sh"), script};
  if (EscapeDesktopString(ExecLine(argv)) != ExecLine(argv)) return false;
  const QString text = QStringLiteral("#!/bin/sh\nrm -f -- ") + ShellQuote(file) + QLatin1Char(' ') +
                       ShellQuote(script) + QLatin1Char('\n') + UnixLineEnds(command);
  // An entry of ours written before scripts moved out of the autostart folder has its script
  // beside it.
  const bool replacesOurs = ReadDesktopEntry(file).value(kRunOnceKey) == QLatin1String("true");
  if (!WriteDesktopFile(script, EncodeText(text), false, kMode0644)) return false;
  // A label on one line: control characters in a path become blanks.
  QString what = options.what.isEmpty() ? QStringLiteral("files") : options.what;
  for (QChar& c : what)
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  DesktopEntry entry;
  entry.setString(QStringLiteral("Type"), QStringLiteral("Application"));
  entry.setString(QStringLiteral("Name"), QStringLiteral("Korvex: finish removing ") + what);
  entry.setString(QStringLiteral("Comment"),
                  QStringLiteral("Deletes what Korvex setup could not delete while it was running. Runs once, then "
                                 "removes itself."));
  entry.setExec(argv);
  entry.setBool(QStringLiteral("Terminal"), false);
  entry.setBool(kRunOnceKey, true);
  if (!WriteDesktopFile(file, entry.text(), false, kMode0644)) {
    RemoveFileAt(script);
    return false;
  }
  if (replacesOurs) RemoveFileAt(LegacyScriptFile(name));
  return true;
}

bool RunDeleteBatch(QChar letter, const QString& commands, const DeleteBatchOptions& options) {
  const QString tempDir = TempDirOf(options);
  if (tempDir.isEmpty()) return false;
  return StartDeleteScript(DeleteBatchPath(letter, tempDir), tempDir, commands, options);
}
