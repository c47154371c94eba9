// File and folder helpers: wildcard lookups, the target directory questions, block copies with
// their codes, dates and modes, comma cutting, the temporary folder and free space.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/DiskHuge.h"
#include "core/FileHelpers.h"
#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

namespace {

// Byte i is the low byte of i * 131 + i / 7. The first term alone would repeat after 256 bytes;
// the slow second term shifts each repeat, so a block written twice or out of order shows up in a
// compare. Example: byte 0 is 0, while byte 4096 is 585 & 0xff = 73.
QByteArray Pattern(int size) {
  QByteArray data(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) data[i] = char((i * 131 + i / 7) & 0xff);
  return data;
}

// Sets access and modification time alike. ASSERT_EQ needs a void function and on failure leaves
// just this helper, so the calling test runs on with the failure recorded.
void SetTimes(const QString& path, time_t seconds, long nanos) {
  timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Uses EXPECT_EQ because an ASSERT cannot stand in a function that returns a value; after a failed
// stat the caller gets a zeroed struct. Links are followed, so tests that must see the link itself
// call lstat instead.
struct stat StatOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
  return st;
}

}  // namespace

// ---- wildcards, existence and sizes ----

TEST(Wildcard, MatchesAsWindowsDoes) {
  // The pattern has to cover the whole name, hence "*.txt" does not take "a.txt.bak". Two rows go
  // against plain globbing: "*.*" also takes names without a dot, and "foo.*" takes a bare "foo".
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme.txt", true},   {"*.*", "readme", true},         {"*.*", ".hidden", true},
      {"*", "a.b.c", true},          {"*.TXT", "readme.txt", true},   {"READ?E.txt", "readme.TXT", true},
      {"rea?me.txt", "reame.txt", false}, {"?", "", false},          {"?", "ab", false},
      {"a*b*c", "axxbyyc", true},    {"a*b*c", "axxbyy", false},      {"foo.*", "foo", true},
      {"foo.*", "foobar", false},    {"*.txt", "a.txt.bak", false},   {"*.txt", "txt", false},
      {"\xc3\x89*", "\xc3\xa9.txt", false},  // non-ASCII letters are not folded
      {"\xc3\xa9*", "\xc3\xa9.txt", true},   {"**a", "bca", true},    {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.match)
        << c.pattern << " vs " << c.name;
}

// Tests of this fixture mix path("x") with plain relative names such as "x". Both reach the same
// file because the working directory is the sandbox folder.
class FileHelpersTest : public SandboxTest {
 protected:
  DialogsRunHost host;  // the boxes go to the scripted dialogs, as a window's do
};

TEST_F(FileHelpersTest, ExistenceAndSizeSkipDirectories) {
  writeFile("data/Alpha.TXT", "12345");
  writeFile("data/beta.txt", "123");
  writeFile("data/.hidden", "1234567");
  writeFile("data/noext", "12");
  QDir().mkpath(path("data/sub.txt"));
  QDir().mkpath(path("empty/inner"));
  struct Case {
    const char* path;
    qint64 size;  // -1: nothing matches
  } cases[] = {
      {"data/*.*", 7},  // the first match in name order: ".hidden"
      {"data/*.txt", 5},       {"data/B*.TXT", 3},   {"data/.h*", 7},     {"data/noext.*", 2},
      {"data/noext", 2},       {"DATA/ALPHA.txt", 5}, {"data/sub.*", -1}, {"data/sub.txt", -1},
      {"data", -1},            {"data/", -1},         {"empty/*.*", -1},  {"missing/*.*", -1},
      {"data/nothing", -1},    {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSizeOf(c.path), c.size) << c.path;
    // The two helpers must agree: a path exists exactly when a size can be given for it. The
    // comparison is >= 0 because an empty file would still count as existing.
    EXPECT_EQ(PathExists(c.path), c.size >= 0) << c.path;
  }
  EXPECT_EQ(FileSizeOf(path("data/*.TXT")), 5);  // absolute folder part

  // The counterpart of the table above: here folders count and files do not. Case is ignored on
  // each level, a closing slash does no harm, and an empty name is no folder, not the current one.
  EXPECT_TRUE(DirExists("data"));
  EXPECT_TRUE(DirExists("DATA/Sub.TXT"));
  EXPECT_TRUE(DirExists(path("empty/")));
  EXPECT_FALSE(DirExists("data/beta.txt"));
  EXPECT_FALSE(DirExists("missing"));
  EXPECT_FALSE(DirExists(""));
}

TEST_F(FileHelpersTest, SizesAreNotCutTo32Bits) {
  // The value is 5368709123. Cut to 32 bits it would become 1073741827, which still looks like a
  // sensible size, so the test compares the exact number.
  const qint64 size = 5LL * 1024 * 1024 * 1024 + 3;  // sparse: takes no space
  QFile big(path("big.bin"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(size));
  big.close();
  EXPECT_EQ(FileSizeOf("big.bin"), size);
  // The wildcard lookup is checked as well as the plain name, so that neither way of finding the
  // file narrows the size.
  EXPECT_EQ(FileSizeOf("*.bin"), size);
}

// ---- MakeTargetDir ----

TEST_F(FileHelpersTest, MakeTargetDirAsksAboutAnExistingDirectory) {
  const QString notEmpty = "\r\n\r\nDirectory already exists and is not empty.\r\n\r\nContinue installation?";
  const QString exists = "\r\n\r\nDirectory already exists.\r\n\r\nContinue installation?";
  // The wording depends on files alone: a directory holding just the folder "inner" is reported as
  // existing, while one hidden file makes it "not empty". Yes gives 0 and lets the installation go
  // on; Cancel and Escape both give -10.
  struct Case {
    const char* file;  // made below the directory; a name ending in "/" makes a folder
    Answer answer;
    QString sentence;
    int code;
  } cases[] = {
      {"inner/", Answer::Result(mrYes), exists, 0},
      {"inner/", Answer::Result(mrCancel), exists, -10},
      {".hidden", Answer::Result(mrCancel), notEmpty, -10},
      {"file.txt", Answer::Escape(), notEmpty, -10},
      {"file.txt", Answer::Result(mrYes), notEmpty, 0},
  };
  for (const Case& c : cases) {
    // Starts each case from nothing. A file.txt left by an earlier case would turn the "exists"
    // sentence into the "not empty" one.
    QDir(path("target")).removeRecursively();
    const QString made = path("target/") + c.file;
    if (made.endsWith('/'))
      QDir().mkpath(made);
    else
      writeFile(QString("target/") + c.file, "x");
    // The answer has to be queued before the call, since MakeTargetDir asks and reads the reply
    // within it.
    dlg.answer(question::kUseExistingFolder, c.answer);
    const QString dir = path("target");
    EXPECT_EQ(MakeTargetDir(dir, true, host), c.code) << c.file;
    ASSERT_FALSE(dlg.shown.empty());
    EXPECT_EQ(dlg.last().kind, "MessageDlg");
    EXPECT_EQ(dlg.last().caption, MsgKindCaption(MsgKind::Confirmation));
    EXPECT_EQ(dlg.last().text, dir + c.sentence) << c.file;
    EXPECT_EQ(dlg.last().buttons, (QStringList{"&Yes", "Cancel"}));
  }
  // Declining the question is the user's choice and is not counted as an error.
  EXPECT_EQ(host.ErrorsTold(), 0);

  // Without asking, an existing directory is simply used.
  dlg.shown.clear();
  // The other spelling and the closing slash must still lead to the directory left by the last
  // case. The list of shown boxes was cleared first, so an empty list speaks for this call alone.
  EXPECT_EQ(MakeTargetDir(path("TARGET/"), false, host), 0);
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(FileHelpersTest, MakeTargetDirCreatesMissingLevels) {
  QDir().mkpath(path("Apps"));
  EXPECT_EQ(MakeTargetDir(path("apps/New/Deeper/"), true, host), 0);  // an existing level in other case is reused
  EXPECT_TRUE(QFileInfo(path("Apps/New/Deeper")).isDir());
  // Had the existing level not been matched without regard to case, a second folder "apps" would
  // now stand beside "Apps".
  EXPECT_FALSE(QFileInfo::exists(path("apps")));
  EXPECT_TRUE(dlg.shown.empty());

  EXPECT_EQ(MakeTargetDir("rel/two", false, host), 0);
  EXPECT_TRUE(QFileInfo(path("rel/two")).isDir());
}

TEST_F(FileHelpersTest, MakeTargetDirReportsAFailure) {
  // A regular file in the place of a parent folder makes the creation fail for root too, which a
  // folder without write permission would not.
  writeFile("plain", "x");
  const QString dir = path("plain/sub");
  // Announces the error box beforehand; the call below is meant to bring it up.
  dlg.expect(box::kFolderNotMade);
  EXPECT_EQ(MakeTargetDir(dir, true, host), -7);
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Error");
  const QString text = "Unable to create directory : " + dir + "\r\n\r\nInvalid name or no privilege?";
  // The box shows the message with two blanks added at its end; the report log below has it
  // without them.
  EXPECT_EQ(dlg.last().text, text + "  ");
  EXPECT_EQ(host.ErrorsTold(), 1);
  const QStringList log = ReportLines();
  ASSERT_GE(log.size(), 3);
  // The line breaks in the message split it into three log lines, the middle one empty, and the
  // first carries the "** " mark. Only the tail is compared because other lines may stand before
  // it.
  EXPECT_EQ(log.mid(log.size() - 3), (QStringList{"** Unable to create directory : " + dir, "", "Invalid name or no privilege?"}));
}

// ---- CopyFileBlocks and CopyFileDate ----

TEST_F(FileHelpersTest, CopiesBlocksUnderTheNormalisedName) {
  const QByteArray data = Pattern(100000);  // three full blocks and a part
  writeFile("src/MyApp.EXE", data);
  QDir().mkpath(path("Out Dir"));
  int code = 0;
  CopyFileBlocks(path("src/MyApp.EXE"), path("out dir/Other.EXE"), code);
  // On success the code is the number of bytes copied; the failures in the tests below are
  // negative, so the sign tells them apart.
  EXPECT_EQ(code, data.size());
  EXPECT_EQ(QDir(path("Out Dir")).entryList(QDir::Files), QStringList{"Other.exe"});
  EXPECT_EQ(readFile("Out Dir/Other.exe"), data);
  EXPECT_FALSE(QFileInfo::exists(path("out dir")));

  // A copy under its own name, written in any case, keeps the source's name exactly.
  const struct {
    const char* source;
    const char* target;
    const char* created;
  } names[] = {
      {"src/notes.sh", "out/NOTES.SH", "notes.sh"},
      {"src/Setup.exe", "out/SETUP.EXE", "Setup.exe"},
      {"src/tips.txt", "out/tips.txt", "tips.txt"},
      {"src/korvex", "out/SETUP.EXE", "Setup.exe"},
  };
  for (const auto& n : names) {
    writeFile(n.source, "x");
    // A target already there keeps its spelling when overwritten, so a leftover Setup.exe from the
    // second row would decide the name in the last one.
    QDir(path("out")).removeRecursively();
    QDir().mkpath(path("out"));
    CopyFileBlocks(path(n.source), path(n.target), code);
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{n.created}) << n.target;
  }
  // The first pair differs in case alone and takes the source's spelling. In the second the names
  // differ, so READ.ME is normalised to Read.me.
  EXPECT_EQ(CopyTargetName("/d/readme.txt", "/t/README.TXT"), "/t/readme.txt");
  EXPECT_EQ(CopyTargetName("/d/readme.txt", "/t/READ.ME"), "/t/Read.me");

  // Normalising touches the last path part only: its first character goes to upper case, the rest
  // to lower. In ".Profile" the dot is that first character, so the P becomes small. Non-ASCII
  // letters stay as they are, which is why both accented capitals survive.
  EXPECT_EQ(NormalisedTargetName("/Opt/My App/README.TXT"), "/Opt/My App/Readme.txt");
  EXPECT_EQ(NormalisedTargetName("setup.exe"), "Setup.exe");
  EXPECT_EQ(NormalisedTargetName("/Dir/.Profile"), "/Dir/.profile");
  EXPECT_EQ(NormalisedTargetName("/Dir/\xc3\x89T\xc3\x89.TXT"), "/Dir/\xc3\x89t\xc3\x89.txt");
}

// The new content is shorter than the old, so the old file must be cut: 3 bytes over 11 would
// otherwise leave "new content" behind. The name on disk stays README.TXT, as the copy writes into
// the existing file and makes no second one.
TEST_F(FileHelpersTest, OverwritesAnExistingTargetInOtherCase) {
  writeFile("src/readme.txt", "new");
  writeFile("dst/README.TXT", "old content");
  int code = 0;
  CopyFileBlocks(path("src/readme.txt"), path("dst/readme.txt"), code);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(QDir(path("dst")).entryList(QDir::Files), QStringList{"README.TXT"});
  EXPECT_EQ(readFile("dst/README.TXT"), "new");
}

TEST_F(FileHelpersTest, CarriesDateAndModeEvenOfAnEmptyReadOnlyFile) {
  // The empty file has no block to write, yet its date and mode must arrive all the same. Mode
  // 0444 shows that a target without write permission can still be filled and dated during the
  // copy.
  struct Case {
    QByteArray data;
    mode_t mode;
  } cases[] = {{QByteArray(), 0444}, {"#!/bin/sh\n", 0751}};
  int n = 0;
  for (const Case& c : cases) {
    const QString src = writeFile(QString("src/file%1").arg(++n), c.data);
    ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), c.mode), 0);
    // The odd second and the fraction are both there to be lost: 1000000001.7 has to arrive as
    // 1000000000 exactly.
    SetTimes(src, 1000000001, 700000000);
    // The first case leaves a Dst with mode 0444, which an ordinary user could not open for
    // writing in the second.
    QFile::remove(path("Dst"));
    // Starts from a value that is no expected result, so the 0 for the empty file proves that the
    // call has set it.
    int code = -5;
    CopyFileBlocks(src, path("dst"), code);
    EXPECT_EQ(code, c.data.size());
    ASSERT_TRUE(QFileInfo::exists(path("Dst")));
    const struct stat st = StatOf(path("Dst"));
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);  // DOS time: even seconds, rounded down
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(readFile("Dst"), c.data);
  }
}

// Opening the target for writing would empty the source before it was read. Comparing path strings
// cannot prevent this: the four targets reach the same file by other case, by "..", through a
// linked folder and through a hard link with a name of its own.
TEST_F(FileHelpersTest, NeverCopiesAFileOntoItself) {
  const QByteArray data = "precious";
  const QString file = writeFile("Data/Data.txt", data);
  SetTimes(file, 1000000001, 0);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("hard.txt")).constData()), 0);
  ASSERT_TRUE(QFile::link(path("Data"), path("linked")));
  const char* targets[] = {"DATA/DATA.TXT", "Data/../data/data.txt", "linked/Data.txt", "hard.txt"};
  for (const char* target : targets) {
    int code = 0;
    CopyFileBlocks(path("Data/Data.txt"), path(target), code);
    EXPECT_EQ(code, -255) << target;
    EXPECT_EQ(readFile("Data/Data.txt"), data) << target;
    // The odd second is deliberate. A date carried over would be rounded down to 1000000000, so
    // even a call that only touched the date would be noticed.
    EXPECT_EQ(StatOf(file).st_mtim.tv_sec, 1000000001) << target;
  }
}

TEST_F(FileHelpersTest, ReadAndCreateFailures) {
  writeFile("src/a.txt", "abc");
  QDir().mkpath(path("adir"));
  QDir().mkpath(path("out/Taken"));
  struct Case {
    // The leftover is the path that must not exist afterwards. It is empty for the last case,
    // where the folder Taken has to stay and is checked after the loop.
    QString source, target, leftover;
    // -2 stands for a source that cannot be opened or read, -101 for a target that cannot be
    // created.
    int code;
  } cases[] = {
      {path("src/none.txt"), path("out/A.txt"), path("out/A.txt"), -2},
      {path("adir"), path("out/A.txt"), path("out/A.txt"), -2},
      // Opens, then fails on the first read: the target made so far must go.
      {"/proc/self/mem", path("out/Mem"), path("out/Mem"), -2},
      {path("src/a.txt"), path("nofolder/A.txt"), path("nofolder"), -101},
      {path("src/a.txt"), path("out/taken"), QString(), -101},
  };
  for (const Case& c : cases) {
    int code = 0;
    CopyFileBlocks(c.source, c.target, code);
    EXPECT_EQ(code, c.code) << qPrintable(c.source) << " -> " << qPrintable(c.target);
    if (!c.leftover.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(c.leftover)) << qPrintable(c.leftover);
    }
  }
  EXPECT_TRUE(QFileInfo(path("out/Taken")).isDir());
  EXPECT_TRUE(dlg.shown.empty());
}

// A target that is there and is not a regular file is never opened for writing and never
// removed: run as root, an output list line naming a device would otherwise write onto it or,
// after a failed write, delete it.
TEST_F(FileHelpersTest, NeverWritesOrRemovesATargetThatIsNoRegularFile) {
  const QString src = writeFile("src/data.bin", Pattern(1000));
  QDir().mkpath(path("out"));
  struct stat devNull {}, devFull {};
  // Making device nodes needs privileges, so the device cases run only where all of these steps
  // succeed. The nodes have the numbers of /dev/null and /dev/full but lie in the sandbox, so a
  // wrongful removal would not hit the system's own.
  const bool devices = ::stat("/dev/null", &devNull) == 0 && ::stat("/dev/full", &devFull) == 0 &&
                       S_ISCHR(devNull.st_mode) && S_ISCHR(devFull.st_mode) &&
                       ::mknod(QFile::encodeName(path("out/Null")).constData(), S_IFCHR | 0666, devNull.st_rdev) == 0 &&
                       ::mknod(QFile::encodeName(path("out/Full")).constData(), S_IFCHR | 0666, devFull.st_rdev) == 0;
  ASSERT_TRUE(devices || ::geteuid() != 0) << "mknod failed although running as root";
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("out/Fifo")).constData(), 0666), 0);
  // With a reader waiting, a FIFO would take the data if it were opened for writing.
  const int reader = ::open(QFile::encodeName(path("out/Fifo")).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray sockName = QFile::encodeName(path("out/Sock"));
  // sun_path is a short fixed array. Requiring a strictly smaller length keeps the copy below
  // inside it and leaves a zero byte at the end, since the address was zeroed.
  ASSERT_LT(size_t(sockName.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockName.constData(), size_t(sockName.size()));
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(QFile::link(path("out/Full"), path("out/Tofull")));
  ASSERT_TRUE(QFile::link(path("out/Fifo"), path("out/Tofifo")));
  ASSERT_TRUE(QFile::link(path("nowhere/Made"), path("out/Dangling")));  // not followed either

  struct Case {
    const char* target;
    mode_t type;  // what stays at the name
    bool device;
  } cases[] = {
      {"out/null", S_IFCHR, true},  {"out/full", S_IFCHR, true}, {"out/tofull", S_IFLNK, true},
      {"out/fifo", S_IFIFO, false}, {"out/tofifo", S_IFLNK, false}, {"out/sock", S_IFSOCK, false},
      {"out/dangling", S_IFLNK, false},
  };
  for (const Case& c : cases) {
    if (c.device && !devices) continue;
    SCOPED_TRACE(c.target);
    struct stat before {};
    // Looks up the normalised name, the one the copy will work on ("out/fifo" becomes "out/Fifo").
    // lstat describes the entry itself, so a link is compared as a link and the dangling one can
    // be examined at all.
    ASSERT_EQ(::lstat(QFile::encodeName(NormalisedTargetName(path(c.target))).constData(), &before), 0);
    int code = 0;
    CopyFileBlocks(src, path(c.target), code);
    EXPECT_EQ(code, -101);
    struct stat after {};
    // Records the failure and goes on to the next target, where an ASSERT would end the whole
    // test.
    if (::lstat(QFile::encodeName(NormalisedTargetName(path(c.target))).constData(), &after) != 0) {
      ADD_FAILURE() << "the target was removed";
      continue;
    }
    EXPECT_EQ(after.st_mode & S_IFMT, c.type);
    // Type alone would not show a target that was deleted and made again; inode and device number
    // have to match too.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
  char buffer[16];
  // Zero means end of file, as no writer is connected, and a negative value means nothing to read.
  // A positive count would be bytes from a copy.
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);  // nothing reached the FIFO
  ::close(reader);
  ::close(sock);
  EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
  if (devices) {
    EXPECT_TRUE(QFileInfo(path("out/Full")).exists());
  }
}

// A real short write: the child may write only 40000 bytes, so the second block falls short and
// the one after fails. The copy must say -102 and leave no partial content behind: a file it made
// goes; a file that was there is not removed (the call did not make it) but stays empty.
TEST_F(FileHelpersTest, FullDiskGivesWriteErrorAndNoPartialTarget) {
  const QString src = writeFile("big.bin", Pattern(100000));
  const QString dst = path("Copy.bin");
  // The copy runs in a child because the size limit holds for a whole process, and an ordinary
  // user cannot raise the hard limit again. The code comes back through a pipe. The child ignores
  // SIGXFSZ, so a write beyond the limit returns an error instead of killing it, and it leaves by
  // _exit so that it does not run the test program's own clean-up.
  const auto copyWithSizeLimit = [&] {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{40000, 40000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      int code = 0;
      CopyFileBlocks(src, dst, code);
      const ssize_t ignored = ::write(channel[1], &code, sizeof code);
      (void)ignored;
      ::_exit(0);
    }
    ::close(channel[1]);
    int code = 0;
    // A full int arrives only if the child got past the copy. The parent has closed its own
    // writing end by now, so a child that died early gives end of file here and not an endless
    // wait.
    EXPECT_EQ(::read(channel[0], &code, sizeof code), ssize_t(sizeof code));
    ::close(channel[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return code;
  };
  EXPECT_EQ(copyWithSizeLimit(), -102);
  EXPECT_FALSE(QFileInfo::exists(dst));
  EXPECT_FALSE(QFileInfo::exists(path("copy.bin")));

  const QString existing = writeFile("Copy.bin", "an earlier version");
  // The inode tells a file that was emptied in place from one that was removed and created anew
  // under the same name.
  const ino_t inode = StatOf(existing).st_ino;
  EXPECT_EQ(copyWithSizeLimit(), -102);
  ASSERT_TRUE(QFileInfo::exists(existing));
  EXPECT_EQ(StatOf(existing).st_ino, inode);
  EXPECT_EQ(readFile("Copy.bin"), QByteArray());
}

// Message sockets show the block loop's reads and writes one by one: every read gets one
// 1024-byte message (a quarter block), and every write arrives as one message at the other end.
TEST(CopyFdBlocks, FillsEachBlockFromShortReadsBeforeWriting) {
  // The sizes cover the edges of a 4096-byte block: nothing, less than one message, exactly one
  // block, exactly two, and two blocks with a rest of 1808.
  for (const int size : {0, 999, 4096, 8192, 10000}) {
    SCOPED_TRACE(size);
    int from[2], to[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, from), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, to), 0);
    const QByteArray data = Pattern(size);
    // The whole source is queued before the copy starts, in one thread, so it has to fit the
    // socket's buffer. 10000 bytes make nine messages of 1024 and one of 784.
    for (int at = 0; at < size; at += 1024) {
      const int part = std::min(1024, size - at);
      ASSERT_EQ(::write(from[1], data.constData() + at, size_t(part)), part);
    }
    ::close(from[1]);  // the end of the source

    const BlockCopy copy = CopyFdBlocks(from[0], to[0], 4096);
    ::close(to[0]);
    EXPECT_EQ(copy.end, BlockCopyEnd::Done);
    EXPECT_EQ(copy.bytes, size);
    QByteArray written;
    std::vector<ssize_t> writes;
    char message[8192];
    // The buffer is larger than a block because a message socket drops whatever does not fit the
    // read. The loop ends with 0, as the writing end is closed.
    for (ssize_t n; (n = ::read(to[1], message, sizeof message)) > 0;) {
      writes.push_back(n);
      written.append(message, n);
    }
    EXPECT_EQ(written, data);
    std::vector<ssize_t> blocks;
    // The expected writes: for 10000 they are 4096, 4096 and 1808. Passing each short read
    // straight on would give ten writes with the same content, which the data compare alone would
    // not notice.
    for (int left = size; left > 0; left -= 4096) blocks.push_back(std::min(left, 4096));
    EXPECT_EQ(writes, blocks);
    ::close(from[0]);
    ::close(to[1]);
  }
}

TEST_F(FileHelpersTest, CopyFdBlocksTellsAFailedReadFromAFailedWrite) {
  const QString file = writeFile("data.bin", Pattern(5000));
  QDir().mkpath(path("adir"));
  const int readable = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
  // A folder can be opened for reading, but read on it fails, which gives a read error without a
  // broken disk. The write error comes from a descriptor opened only for reading.
  const int folder = ::open(QFile::encodeName(path("adir")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int writable = ::open(QFile::encodeName(path("out.bin")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int readOnly = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
  // A failed open gives -1, so the smallest of the four shows whether any of them went wrong.
  ASSERT_GE(std::min({readable, folder, writable, readOnly}), 0);
  const struct {
    int in, out;
    BlockCopyEnd end;
  } cases[] = {{folder, writable, BlockCopyEnd::ReadFailed}, {readable, readOnly, BlockCopyEnd::WriteFailed}};
  for (const auto& c : cases) {
    const BlockCopy copy = CopyFdBlocks(c.in, c.out, 4096);
    EXPECT_EQ(copy.end, c.end);
    EXPECT_EQ(copy.bytes, 0);
  }
  EXPECT_EQ(readFile("out.bin"), QByteArray());
  for (const int fd : {readable, folder, writable, readOnly}) ::close(fd);
}

TEST_F(FileHelpersTest, CopyFileDateNeedsBothFiles) {
  const QString src = writeFile("src.txt", "s");
  const QString dst = writeFile("Dst.txt", "d");
  SetTimes(src, 1000000003, 500);
  SetTimes(dst, 1200000000, 0);
  // A missing target is not created, and a missing source leaves the target's date alone. In both
  // cases the call gives up silently.
  CopyFileDate(src, path("none.txt"));
  EXPECT_FALSE(QFileInfo::exists(path("none.txt")));
  CopyFileDate(path("none.txt"), dst);
  EXPECT_EQ(StatOf(dst).st_mtim.tv_sec, 1200000000);
  // Relative names in other case are found too, and the date is rounded to even seconds as in a
  // copy: 1000000003 becomes 1000000002.
  CopyFileDate("SRC.TXT", "dst.txt");
  EXPECT_EQ(StatOf(dst).st_mtim.tv_sec, 1000000002);
}

// The date goes through the opened target, never through a link standing at its name (a link
// planted there would date any file) nor onto a named pipe.
TEST_F(FileHelpersTest, CopyFileDateNeverFollowsALinkAtTheTarget) {
  const QString src = writeFile("src.txt", "s");
  const QString other = writeFile("other.txt", "o");
  SetTimes(src, 1000000003, 0);
  SetTimes(other, 1200000000, 0);
  ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(path("setdata.ezz")).constData()), 0);
  CopyFileDate(src, path("setdata.ezz"));
  EXPECT_EQ(StatOf(other).st_mtim.tv_sec, 1200000000);
  // Opening a pipe for writing normally waits for a reader, and there is none here, so a careless
  // open would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0644), 0);
  CopyFileDate(src, path("pipe"));  // returns at once, changes nothing
  EXPECT_NE(StatOf(path("pipe")).st_mtim.tv_sec, 1000000002);
}

// ---- small helpers ----

TEST(CutAtComma, CutsOnlyAfterTheFirstCharacter) {
  // A comma counts from the second character on. When one is found, the text before it loses
  // blanks and control characters at both ends, so " ,x" becomes empty. Without such a comma the
  // text is left wholly alone, trailing blanks included.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"bin\\app.exe  ,My App,1", "bin\\app.exe"},
      {"  \tname\x01 ,icon", "name"},
      {"no comma  ", "no comma  "},
      {",starts with comma ", ",starts with comma "},
      {"x,", "x"},
      {" ,x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    QString text = QString::fromLatin1(c.in);
    CutAtComma(text);
    EXPECT_EQ(text, QString::fromLatin1(c.out)) << c.in;
  }
}

// The separator is added only where it is missing, so "/var/tmp/" does not end in two. An empty
// TMPDIR counts like one that is not set, and both give /tmp/.
TEST_F(FileHelpersTest, TempDirEndsWithASeparator) {
  EXPECT_EQ(GetTempDir(), path("tmp") + "/");
  setEnv("TMPDIR", "/var/tmp/");
  EXPECT_EQ(GetTempDir(), "/var/tmp/");
  setEnv("TMPDIR", "");
  EXPECT_EQ(GetTempDir(), "/tmp/");
  unsetEnv("TMPDIR");
  EXPECT_EQ(GetTempDir(), "/tmp/");
}

// ---- free space ----

TEST_F(FileHelpersTest, FreeSpaceOfTheNearestExistingFolder) {
  writeFile("Data/file", "x");
  // Missing parts are dropped from the end until something exists; with nothing found that is the
  // root. Relative and empty targets start from the current folder, ".." is resolved, and the
  // answer has the spelling on disk. An existing file is its own answer, as in the Data/FILE row.
  struct Case {
    QString target, ancestor;
  } cases[] = {
      {path("not/yet/there"), path()},
      {"not/yet", path()},
      {"", path()},
      {"DATA/new", path("Data")},
      {path("Data/FILE"), path("Data/file")},
      {path("Data/../x/y"), path()},
      {"/korvex-none-such/a/b", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestExistingAncestor(c.target), c.ancestor) << qPrintable(c.target);

  struct statvfs fs {};
  ASSERT_EQ(::statvfs(QFile::encodeName(path()).constData(), &fs), 0);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are turned into
  // double before multiplying, so the product cannot overflow an integer.
  const double expected = double(fs.f_bavail) * double(fs.f_frsize);
  // The target does not exist yet, as before an installation, so the figure has to come from the
  // nearest folder that does.
  const double free = DiskFreeBytes(path("not/yet/there"));
  EXPECT_GT(free, 0);
  // Others write to the same disk meanwhile; the figure only has to be the same file system's.
  EXPECT_LT(std::fabs(free - expected), 256.0 * 1024 * 1024);
}
