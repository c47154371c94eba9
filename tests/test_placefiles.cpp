// Replacing a file in an open folder: the one way every layer puts a whole file in place.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <functional>

#include "base/AtomicWrite.h"
#include "base/FdWrite.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"
#include "platform/PlaceFiles.h"
#include "support/Sandbox.h"

namespace {

QByteArray Native(const QString& path) { return EncodeText(path); }

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The entries of `dir` that are temporaries by the one name rule.
QStringList TemporariesIn(const QString& dir) {
  QStringList left;
  for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (!AtomicWriteTargetName(name).isEmpty()) left << name;
  return left;
}

bool Write(int fd, const QByteArray& bytes) { return WriteAllToFd(fd, bytes.constData(), size_t(bytes.size())); }

// Runs `body` in a child process and gives its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class PlaceFilesTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(path("d")));
    dir = UniqueFd(::open(Native(path("d")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.ok());
  }
  UniqueFd dir;
};

}  // namespace

// What stands at the name, what the fill does, and what is there afterwards.
TEST_F(PlaceFilesTest, ReplaceAtPutsAWholeFileInPlaceOrLeavesTheOldEntry) {
  const mode_t mask = ProcessUmask();
  enum class There { Nothing, File, Link, Fifo, Folder };
  const struct {
    const char* what;
    There there;
    int mode;
    bool fillWorks;
    bool refuseTemporary;
    int error;          // 0: replaced
    mode_t modeAfter;   // of the file at the name when replaced
  } cases[] = {
      {"a new file takes the mode given", There::Nothing, 0640, true, false, 0, 0640},
      {"a new file kept to the umask", There::Nothing, kKeepMode, true, false, 0, 0666 & ~mask},
      {"a file keeps its own mode", There::File, kKeepMode, true, false, 0, 0750},
      {"a file takes the mode given", There::File, 0600, true, false, 0, 0600},
      {"a failed fill leaves the file", There::File, kKeepMode, false, false, ENOSPC, 0},
      {"a failed fill makes nothing", There::Nothing, 0644, false, false, ENOSPC, 0},
      {"a link is replaced, not followed", There::Link, kKeepMode, true, false, 0, 0666 & ~mask},
      {"a FIFO is replaced, never opened", There::Fifo, 0644, true, false, 0, 0644},
      {"a folder is not replaced", There::Folder, 0644, true, false, EISDIR, 0},
      {"a refused temporary makes nothing", There::File, 0644, true, true, ECANCELED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("d")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("d")));
    dir = UniqueFd(::open(Native(path("d")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QString target = path("d/x"), outside = writeFile("outside.txt", "theirs");
    switch (c.there) {
      case There::Nothing: break;
      case There::File:
        writeFile("d/x", "old");
        ASSERT_EQ(::chmod(Native(target).constData(), 0750), 0);
        break;
      case There::Link: ASSERT_EQ(::symlink(Native(outside).constData(), Native(target).constData()), 0); break;
      case There::Fifo: ASSERT_EQ(::mkfifo(Native(target).constData(), 0644), 0); break;
      case There::Folder: ASSERT_TRUE(QDir().mkpath(path("d/x/inner"))); break;
    }
    const mode_t before = ModeOf(target);
    QString temporary;
    bool filled = false;
    ReplaceOptions how;
    how.beforeCreate = [&](const QString& name) {
      temporary = name;
      return !c.refuseTemporary;
    };
    const FileResult result = ReplaceAt(dir.get(), "x", c.mode, [&](int fd) {
      filled = true;
      // The name keeps what stood there until the new file is whole.
      EXPECT_EQ(ModeOf(target), before);
      if (!Write(fd, "new")) return false;
      if (c.fillWorks) return true;
      errno = ENOSPC;
      return false;
    }, how);

    EXPECT_EQ(AtomicWriteTargetName(temporary), "x") << qPrintable(temporary);
    EXPECT_EQ(TemporariesIn(path("d")), QStringList());
    EXPECT_EQ(readFile("outside.txt"), "theirs");
    EXPECT_EQ(result.error, c.error) << qPrintable(result.message);
    EXPECT_EQ(filled, !c.refuseTemporary);
    if (c.error == 0) {
      EXPECT_TRUE(result.message.isEmpty());
      EXPECT_EQ(readFile("d/x"), "new");
      EXPECT_EQ(ModeOf(target), S_IFREG | c.modeAfter);
      continue;
    }
    EXPECT_TRUE(result.message.contains("x")) << qPrintable(result.message);
    EXPECT_EQ(ModeOf(target), before);
    if (c.there == There::File) {
      EXPECT_EQ(readFile("d/x"), "old");
    }
  }
}

// The path form names the file in its messages; a folder that is not there is refused.
TEST_F(PlaceFilesTest, ReplaceAtByPathAndItsThinCallers) {
  const auto write = [](int fd) { return Write(fd, "by path"); };
  EXPECT_TRUE(ReplaceAt(path("d/p.txt"), 0644, write).ok());
  EXPECT_EQ(readFile("d/p.txt"), "by path");
  const FileResult missing = ReplaceAt(path("missing/p.txt"), 0644, write);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_TRUE(missing.message.contains(path("missing/p.txt"))) << qPrintable(missing.message);

  // A name that is not UTF-8 goes to the system as its bytes.
  const QString latin1 = path("d/") + DecodeText("caf\xe9.txt");
  QString error;
  ASSERT_TRUE(WriteFileAtomic(latin1, "bytes", &error)) << qPrintable(error);
  struct stat st {};
  EXPECT_EQ(::stat((Native(path("d")) + "/caf\xe9.txt").constData(), &st), 0);

  // A copy keeps the source's bytes and dates; the mode is the one given or the replaced file's.
  const QString source = writeFile("src.bin", QByteArray(100000, 'z'));
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Native(source).constData(), times, 0), 0);
  writeFile("d/copy.bin", "old");
  ASSERT_EQ(::chmod(Native(path("d/copy.bin")).constData(), 0604), 0);
  ASSERT_TRUE(CopyFileAtomic(source, path("d/copy.bin")).ok());
  EXPECT_EQ(readFile("d/copy.bin"), QByteArray(100000, 'z'));
  ASSERT_EQ(::stat(Native(path("d/copy.bin")).constData(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // A source that is no regular file is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo(Native(path("fifo")).constData(), 0600), 0);
  EXPECT_EQ(CopyFileAtomic(path("fifo"), path("d/copy.bin")).error, EINVAL);
  EXPECT_EQ(CopyFileAtomic(path("d"), path("d/copy.bin")).error, EINVAL);
  EXPECT_EQ(readFile("d/copy.bin"), QByteArray(100000, 'z'));
  EXPECT_EQ(TemporariesIn(path("d")), QStringList());
}

// A folder the user may not write, a file size limit and a full disk: refused with the system's
// reason, the old file whole and no temporary left.
TEST_F(PlaceFilesTest, ReplaceAtFailsCleanlyWithoutRoomOrRights) {
  const QByteArray old(8192, 'o');
  writeFile("d/x", old);
  const QByteArray big(256 * 1024, 'n');
  const auto replace = [&] {
    return ReplaceAt(dir.get(), "x", kKeepMode, [&big](int fd) { return Write(fd, big); }).error;
  };

  // Not allowed to make a file in the folder: the folder stays root's, opened before.
  ASSERT_EQ(::chmod(Native(path("d")).constData(), 0755), 0);
  EXPECT_EQ(InChild([&] {
              if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
              return replace();
            }),
            EACCES);

  // A file size limit (as `ulimit -f`): the write fails instead of killing the process.
  EXPECT_EQ(InChild([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{64 * 1024, 64 * 1024};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
              return replace();
            }),
            EFBIG);
  EXPECT_EQ(readFile("d/x"), old);
  EXPECT_EQ(TemporariesIn(path("d")), QStringList());

  // A full disk: a small file system of its own in the child's mount namespace, checked there.
  const int full = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", Native(path("d")).constData(), "tmpfs", 0, "size=128k") != 0)
      return 200;  // no mount namespace here
    const UniqueFd small(::open(Native(path("d")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    {
      const UniqueFd fd(::openat(small.get(), "x", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (!Write(fd.get(), old)) return 101;
    }
    const int error = ReplaceAt(small.get(), "x", kKeepMode, [&big](int fd) { return Write(fd, big); }).error;
    if (!TemporariesIn(path("d")).isEmpty()) return 102;
    QFile kept(path("d/x"));
    if (!kept.open(QIODevice::ReadOnly) || kept.readAll() != old) return 103;
    return error;
  });
  if (full == 200) GTEST_SKIP() << "no mount namespace for a small file system";
  EXPECT_EQ(full, ENOSPC);
}
