#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "base/HostPath.h"
#include "base/UniqueFd.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"

extern char** environ;

namespace {

Launcher& CurrentLauncher() {
  static Launcher launcher;
  return launcher;
}


bool IsFile(const QString& path) { return ExistsAt(path) && !IsFolderAt(path); }

// An existing program file named by `text`, looked up without regard to case; WinExec adds
// ".exe" to a name without an extension. Empty when there is none.
QString ExistingProgram(const QString& text) {
  if (!text.contains(QLatin1Char('/'))) return {};
  const QString exact = HostPath(text);
  if (IsFile(exact)) return exact;
  if (QFileInfo(text).suffix().isEmpty()) {
    const QString withExe = HostPath(text + QStringLiteral(".exe"));
    if (IsFile(withExe)) return withExe;
  }
  return {};
}

bool IsScript(const QString& path) {
  return path.endsWith(QLatin1String(".sh"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String(".bat"), Qt::CaseInsensitive);
}


bool IsUrl(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
}

// By its MIME type; without a MIME database, a file whose first 4 KB hold no NUL byte.
bool IsTextFile(const QFileInfo& file) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
  if (type.isValid()) return type.inherits(QStringLiteral("text/plain"));
  QFile f(file.absoluteFilePath());
  return f.open(QIODevice::ReadOnly) && !f.read(4096).contains('\0');
}

// The "edit" verb: only text files have one, and only when the user named an editor.
int EditDocument(const QString& path, const QString& workingDir) {
  QString editor = qEnvironmentVariable("VISUAL").trimmed();
  if (editor.isEmpty()) editor = qEnvironmentVariable("EDITOR").trimmed();
  const QFileInfo file(HostPath(path));
  if (editor.isEmpty() || !file.isFile() || !IsTextFile(file)) return ENOENT;
  LaunchRequest request;
  request.argv = SplitCommandLine(editor) << file.absoluteFilePath();
  request.workingDir = workingDir;
  return Launch(request);
}

int OpenWithDefaultVerb(const QString& path) {
  const QString resolved = HostPath(path);
  const QFileInfo info(resolved);
  LaunchRequest request;
  // xdg-open ends with a failing status when no program takes the document. What it and the
  // programs it hands the document to print (a dozen lines of desktop warnings) is no message for
  // the user: the status says whether it opened.
  request.waitForStatus = true;
  request.shown = false;
  if (!ExistsAt(resolved)) {
    if (!IsUrl(path)) return ENOENT;
    request.argv = QStringList{QStringLiteral("xdg-open"), path};
    return Launch(request);
  }
  // Absolute, so a name starting with "-" never reads as an option.
  const QString absolute = QDir::cleanPath(info.absoluteFilePath());
  request.workingDir = QFileInfo(absolute).absolutePath();
  if (IsRunnableProgram(absolute)) {
    request.argv = QStringList{absolute};
    request.waitForStatus = false;  // a program's own status says nothing about its start
    request.shown = true;
  } else {
    request.argv = QStringList{QStringLiteral("xdg-open"), absolute};
  }
  return Launch(request);
}

}  // namespace

bool IsRunnableProgram(const QString& path) {
  if (!IsRegularFileAt(path) || ::access(EncodeText(path).constData(), X_OK) != 0) return false;
  QFile file;
  const int fd = ::open(EncodeText(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  const QByteArray head = file.read(4);
  return head == "\x7f" "ELF" || head.startsWith("#!");
}

namespace {

// A field of `size` bytes at `offset` of an ELF header in the file's byte order; 0 past the end.
quint64 ElfField(const QByteArray& bytes, qsizetype offset, int size, bool bigEndian) {
  if (offset < 0 || offset + size > bytes.size()) return 0;
  quint64 value = 0;
  for (int i = 0; i < size; ++i) {
    const quint64 byte = quint8(bytes[offset + (bigEndian ? i : size - 1 - i)]);
    value = value << 8 | byte;
  }
  return value;
}

QByteArray ReadAt(int fd, qsizetype size, off_t offset) {
  QByteArray bytes(size, '\0');
  qsizetype done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  bytes.truncate(done);
  return bytes;
}

}  // namespace

bool IsProgramImage(int fd) {
  const QByteArray head = ReadAt(fd, 64, 0);
  if (head.startsWith("#!")) return true;
  if (!head.startsWith("\x7f" "ELF") || head.size() < 52) return false;
  const bool wide = head[4] == 2;  // ELFCLASS64
  const bool bigEndian = head[5] == 2;
  const quint64 type = ElfField(head, 16, 2, bigEndian);
  constexpr quint64 kExec = 2, kDyn = 3, kInterp = 3;
  if (type == kExec) return true;
  if (type != kDyn) return false;
  const quint64 phoff = ElfField(head, wide ? 32 : 28, wide ? 8 : 4, bigEndian);
  const quint64 phentsize = ElfField(head, wide ? 54 : 42, 2, bigEndian);
  const quint64 phnum = ElfField(head, wide ? 56 : 44, 2, bigEndian);
  // The headers of a real program fit in a few kilobytes; anything else is no program.
  if (phentsize < 4 || phnum == 0 || phnum > 512 || phoff > (quint64(1) << 30)) return false;
  const QByteArray table = ReadAt(fd, qsizetype(phentsize * phnum), off_t(phoff));
  for (quint64 i = 0; i < phnum; ++i)
    if (ElfField(table, qsizetype(i * phentsize), 4, bigEndian) == kInterp) return true;
  return false;
}

int Launch(const LaunchRequest& request) {
  const Launcher& launcher = CurrentLauncher();
  return launcher ? launcher(request) : SpawnDetached(request);
}

namespace {

// The words of a request as the bytes the system takes, and their argv over them.
struct SpawnWords {
  explicit SpawnWords(const QStringList& list) {
    for (const QString& word : list) words.push_back(EncodeText(word));
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
  }
  std::vector<QByteArray> words;
  std::vector<char*> argv;
};

// Starts the request's program (looked up on PATH when its name has no "/") in its working folder,
// reading from /dev/null, with default signal dispositions and an empty signal mask whatever this
// process ignores or blocks. `outputs` adds the caller's own file actions, `flags` its spawn flags.
// 0, or the error of the start.
int Spawn(const LaunchRequest& request, short flags, const std::function<void(posix_spawn_file_actions_t&)>& outputs,
          pid_t& pid) {
  if (request.argv.isEmpty() || request.argv.first().isEmpty()) return ENOENT;
  SpawnWords words(request.argv);
  const QByteArray workingDir = EncodeText(request.workingDir);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.constData());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outputs) outputs(actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  const bool onPath = !request.argv.first().contains(QLatin1Char('/'));
  char** argv = words.argv.data();
  const int error = onPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ)
                           : posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

int RunToEnd(const LaunchRequest& request, QByteArray& output, int& status) {
  if (request.argv.isEmpty() || request.argv.first().isEmpty()) return ENOENT;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  pid_t pid = 0;
  const int error = Spawn(request, 0,
                          [&](posix_spawn_file_actions_t& actions) {
                            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
                            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
                          },
                          pid);
  ::close(pipeFds[1]);
  if (error == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) output.append(buffer, n);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
  }
  ::close(pipeFds[0]);
  if (error != 0) return error;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + (WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0);
  return 0;
}

int SpawnDetached(const LaunchRequest& request) {
  if (request.argv.isEmpty() || request.argv.first().isEmpty()) return ENOENT;
  // Copied above the number first: a dup2 onto itself would keep its close-on-exec flag.
  UniqueFd inherited(request.inheritFd >= 0 ? ::fcntl(request.inheritFd, F_DUPFD_CLOEXEC, kInheritedFd + 1) : -1);
  if (request.inheritFd >= 0 && !inherited.ok()) return errno;
  // In a session of its own: no terminal, not hit by our job control.
  pid_t pid = 0;
  const int error = Spawn(request, POSIX_SPAWN_SETSID,
                          [&](posix_spawn_file_actions_t& actions) {
                            if (inherited.ok()) posix_spawn_file_actions_adddup2(&actions, inherited.get(), kInheritedFd);
                            if (!request.shown) {
                              posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
                              posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
                            }
                          },
                          pid);
  if (error != 0) return error;

  if (request.waitForStatus) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      int status = 0;
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid) {
        if (WIFEXITED(status)) return -WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return -(128 + WTERMSIG(status));
      } else if (ended < 0 && errno != EINTR) {
        return 0;
      }
      if (timer.elapsed() >= kLaunchStatusWaitMs) break;
      ::usleep(10 * 1000);
    }
  }

  // Nobody waits for the program; reap it when it ends so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

void SetLauncher(Launcher launcher) { CurrentLauncher() = std::move(launcher); }

QStringList SplitCommandLine(const QString& line, QuoteInQuotes quoteInQuotes) {
  QStringList words;
  QString word;
  bool inWord = false, quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QLatin1Char('"')) {
      inWord = true;
      if (quoteInQuotes == QuoteInQuotes::Doubled && quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
        word += c;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words << word;
  return words;
}

int StartFailureCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return 2;
    case EACCES:
    case EPERM: return 5;
    default: return 8;
  }
}

namespace {

// The program and its parameters, before a script gets its interpreter.
QStringList ProgramWords(const QString& program, const QString& parameters) {
  QString whole = program.trimmed();
  if (whole.size() >= 2 && whole.startsWith(QLatin1Char('"')) && whole.endsWith(QLatin1Char('"')))
    whole = whole.mid(1, whole.size() - 2);
  const QString existing = ExistingProgram(whole);
  if (!existing.isEmpty()) return QStringList{existing} + SplitCommandLine(parameters);
  QStringList words = SplitCommandLine(program + QLatin1Char(' ') + parameters);
  if (!words.isEmpty()) {
    const QString found = ExistingProgram(words.first());
    if (!found.isEmpty()) words.first() = found;
  }
  return words;
}

QStringList WithInterpreter(QStringList words) {
  if (!words.isEmpty() && IsScript(words.first())) words.prepend(QStringLiteral("/bin/sh"));
  return words;
}

}  // namespace

QStringList RunProgramArgv(const QString& program, const QString& parameters) {
  return WithInterpreter(ProgramWords(program, parameters));
}

int StartProgram(const QString& program, const QString& parameters, bool shown) {
  const QStringList words = ProgramWords(program, parameters);
  if (words.isEmpty()) return ENOENT;
  // As with a drive-letter path on Windows: the program's folder becomes our current directory.
  if (words.first().startsWith(QLatin1Char('/'))) SetCurrentFolder(QFileInfo(words.first()).absolutePath());
  LaunchRequest request;
  request.argv = WithInterpreter(words);
  request.shown = shown;
  return Launch(request);
}

int StartOpenDocument(const QString& path, bool edit, const QString& editWorkingDir) {
  int error = edit ? EditDocument(path, editWorkingDir) : ENOENT;
  if (!edit || error != 0) error = OpenWithDefaultVerb(path);
  return error;
}
