// Starting programs and opening documents: the argument vectors and working folders handed to the
// launcher, the failure messages, and real detached starts.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/Programs.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "platform/Process.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

namespace {

// Sets exactly 0755, whatever the umask. A failed ASSERT in a helper returns only from the helper,
// so the calling test would go on with a file it cannot execute.
void MakeExecutable(const QString& path) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
}

// Waits up to five seconds for a file a started program writes.
QByteArray WaitForFile(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  while (!QFile::exists(path) && timer.elapsed() < 5000) QThread::msleep(20);
  // On a timeout this gives an empty array, so the caller's comparison fails instead of hanging.
  // The scripts write out.tmp and then rename it, so once the awaited name exists its contents are
  // whole.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(SplitCommandLine, BlanksSeparateAndDoubleQuotesGroup) {
  // Quotes group without ending a word, so a"b c"d is the one word "ab cd", and an empty pair
  // still yields an empty word. Single quotes, backslashes, $, ; and backquotes are plain
  // characters, since no shell reads the line. A quote left open runs to the end.
  struct Case {
    const char* line;
    QStringList words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b  c", {"a", "b", "c"}},
      {"\ta\tb ", {"a", "b"}},
      {"\"/opt/My App/run\" /u", {"/opt/My App/run", "/u"}},
      {"a\"b c\"d", {"ab cd"}},
      {"x \"\" y", {"x", "", "y"}},
      {"it's C:\\dir\\", {"it's", "C:\\dir\\"}},
      {"$HOME;rm -rf `x`", {"$HOME;rm", "-rf", "`x`"}},
      {"\"open end", {"open end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

// Runs the real argument and path handling but records each request instead of starting a process,
// so a test can check what would have been launched and script how the start turns out.
class ProcessTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The lambda holds this fixture's address, so TearDown must clear the launcher before the
    // fixture is destroyed.
    SetLauncher([this](const LaunchRequest& r) {
      started.push_back(r);
      // Each launch uses up one answer, so a single scripted failure hits the first attempt and a
      // fallback after it succeeds.
      return results.empty() ? 0 : results.takeFirst();
    });
  }
  void TearDown() override {
    SetLauncher({});
    SandboxTest::TearDown();
  }
  // With no dialog shown this is an empty string, so a missing warning fails the comparison
  // instead of reading the last element of an empty list.
  QString warning() const { return dlg.shown.empty() ? QString() : dlg.last().text; }

  std::vector<LaunchRequest> started;
  // A positive answer is the errno of a failed start, a negative one the negated exit status of an
  // opener that ran: -3 means it exited with 3.
  QList<int> results;  // what the launcher answers, in order; then 0
  DialogsRunHost host;        // the failures are told to the scripted dialogs, as a window's are
};

TEST_F(ProcessTest, RunProgramBuildsTheArgumentVector) {
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  writeFile("My App/Setup.exe", "\x7f" "ELF");
  writeFile("bin/tool.sh", "exit 0\n");
  writeFile("bin/RUN.BAT", "exit 0\n");
  const QString setup = path("My App/Setup.exe");
  // Paths are matched without regard to case and passed on in the spelling found on disk. The .sh
  // and .bat files go through /bin/sh, while a bare name such as zip is handed over unchanged.
  struct Case {
    QString program, parameters;
    QStringList argv;
  } cases[] = {
      {path("MY APP/SETUP.EXE"), "/u", {setup, "/u"}},
      {path("My App/SETUP"), "/x", {setup, "/x"}},  // no extension: ".exe" is tried
      {"\"" + path("My App/setup.exe") + "\"", "", {setup}},
      {"\"" + setup + "\" /u", "", {setup, "/u"}},  // a whole command line as the program
      {path("bin/tool.sh"), "a \"b c\"", {"/bin/sh", path("bin/tool.sh"), "a", "b c"}},
      {path("bin/run.bat"), "", {"/bin/sh", path("bin/RUN.BAT")}},
      {"zip", "-r out.zip .", {"zip", "-r", "out.zip", "."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgramArgv(c.program, c.parameters), c.argv) << qPrintable(c.program);
    started.clear();
    RunProgram(c.program, c.parameters, false, host);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argv, c.argv);
    EXPECT_FALSE(started[0].shown);
    EXPECT_FALSE(started[0].waitForStatus);
  }
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(ProcessTest, RunProgramMovesIntoAnAbsoluteProgramsFolder) {
  writeFile("Dist/Disk1/Setup.exe", "x");
  QDir().mkpath(path("elsewhere"));
  QDir::setCurrent(path("elsewhere"));
  // A bare name has no folder to move into, so the current directory must stay as it was.
  RunProgram("zip", "-q", true, host);
  EXPECT_EQ(QDir::currentPath(), path("elsewhere"));
  EXPECT_TRUE(started.back().shown);
  EXPECT_TRUE(started.back().workingDir.isEmpty());  // the child inherits our current directory

  // RunProgram changes this process's own current directory, not just the child's. The expected
  // folder has the spelling on disk although the path was given in lower case and without its
  // extension.
  RunProgram(path("dist/disk1/SETUP"), "", true, host);
  EXPECT_EQ(QDir::currentPath(), path("Dist/Disk1"));
}

TEST_F(ProcessTest, RunProgramReportsAFailedStart) {
  dlg.expect(box::kProgramNotStarted);
  struct Case {
    int error, code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 2}, {EACCES, 5}, {EPERM, 5}, {ENOEXEC, 8}, {ENOMEM, 8}};
  // Different errno values share a code: a missing file or path component gives 2, refused
  // permission gives 5, and the other errors tried here give 8.
  for (const Case& c : cases) {
    results = {c.error};
    RunProgram("/nowhere/prog", "", true, host);
    EXPECT_EQ(dlg.last().caption, "SETUP Warning");
    EXPECT_EQ(warning(), "Unable to Run program: /nowhere/prog\r\n\r\nCode= " + QString::number(c.code) + "  ");
  }
  dlg.shown.clear();
  started.clear();
  // An empty program name is reported with the code for a missing file and never reaches the
  // launcher.
  RunProgram("", "", true, host);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(warning(), "Unable to Run program: \r\n\r\nCode= 2  ");
}

TEST_F(ProcessTest, OpenDocumentDefaultVerb) {
  writeFile("docs/Readme.txt", "hello");
  writeFile("docs/-odd.txt", "x");
  writeFile("docs/notes.txt", "execute bits on a document");
  // The execute bit alone does not make a program: this text file has it and still goes to
  // xdg-open, while bin/app with its ELF header and run.sh with its #! line are started directly.
  MakeExecutable(path("docs/notes.txt"));
  writeFile("bin/app", "\x7f" "ELF\x02\x01");
  MakeExecutable(path("bin/app"));
  writeFile("bin/run.sh", "#!/bin/sh\n");
  MakeExecutable(path("bin/run.sh"));
  const QString xdg = "xdg-open";
  // Relative paths are resolved to absolute ones, which also keeps -odd.txt from looking like an
  // option to xdg-open. The working folder is the parent of the item, for a folder too and with a
  // trailing slash ignored; URLs pass through untouched and have none.
  struct Case {
    QString path;
    QStringList argv;
    QString workingDir;
  } cases[] = {
      {path("docs/Readme.txt"), {xdg, path("docs/Readme.txt")}, path("docs")},
      {"DOCS/README.TXT", {xdg, path("docs/Readme.txt")}, path("docs")},
      {"docs/-odd.txt", {xdg, path("docs/-odd.txt")}, path("docs")},
      {path("docs/notes.txt"), {xdg, path("docs/notes.txt")}, path("docs")},
      {path("docs"), {xdg, path("docs")}, path()},
      {path("docs/"), {xdg, path("docs")}, path()},
      {path("bin/app"), {path("bin/app")}, path("bin")},
      {path("bin/run.sh"), {path("bin/run.sh")}, path("bin")},
      {"http://example.com/a b", {xdg, "http://example.com/a b"}, ""},
      {"mailto:someone@example.com", {xdg, "mailto:someone@example.com"}, ""},
  };
  for (const Case& c : cases) {
    started.clear();
    OpenDocument(c.path, false, host);
    ASSERT_EQ(started.size(), 1u) << qPrintable(c.path);
    EXPECT_EQ(started[0].argv, c.argv) << qPrintable(c.path);
    EXPECT_EQ(started[0].workingDir, c.workingDir) << qPrintable(c.path);
    // xdg-open's status tells whether anything took the document; a program's own does not.
    EXPECT_EQ(started[0].waitForStatus, c.argv.first() == xdg) << qPrintable(c.path);
    // The opener's chatter stays out of the terminal; a program keeps its own output.
    EXPECT_EQ(started[0].shown, c.argv.first() != xdg) << qPrintable(c.path);
  }
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(ProcessTest, OpenDocumentEditVerbFallsBackToTheDefault) {
  writeFile("docs/Readme.txt", "hello");
  writeFile("docs/logo.bmp", QByteArray("BM") + QByteArray(60, '\0'));
  state.SourceDir = path("src");
  const QString readme = path("docs/Readme.txt");

  OpenDocument(readme, true, host, state.SourceDir);  // no editor named
  EXPECT_EQ(started.back().argv, (QStringList{"xdg-open", readme}));

  setEnv("EDITOR", "ed");
  // VISUAL wins over EDITOR and is split at blanks, here a space and a tab, into program and
  // arguments; the document is added as the last word. The editor runs in the folder given as the
  // fourth argument, not in the document's.
  setEnv("VISUAL", "my editor\t--wait");
  started.clear();
  OpenDocument("docs/readme.TXT", true, host, state.SourceDir);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].argv, (QStringList{"my", "editor", "--wait", readme}));
  EXPECT_EQ(started[0].workingDir, path("src"));

  // EDITOR is still set, so the bitmap going to xdg-open comes from its contents and not from the
  // lack of an editor.
  unsetEnv("VISUAL");
  started.clear();
  OpenDocument(path("docs/logo.bmp"), true, host, state.SourceDir);  // not text: no edit verb
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].argv, (QStringList{"xdg-open", path("docs/logo.bmp")}));

  started.clear();
  // Only the first start fails. The second finds the list empty and gets 0, so the fallback
  // succeeds and no warning may appear.
  results = {ENOENT};  // the editor cannot be started
  OpenDocument(readme, true, host, state.SourceDir);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].argv, (QStringList{"ed", readme}));
  EXPECT_EQ(started[1].argv, (QStringList{"xdg-open", readme}));
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(ProcessTest, OpenDocumentWarnsWhenNothingCanBeOpened) {
  dlg.expect(box::kDocumentNotOpened);
  writeFile("docs/Readme.txt", "hello");
  setEnv("EDITOR", "ed");
  const QString missing = path("docs/missing.txt");
  // A missing document is caught before any launch. The edit verb does not try the editor and then
  // the opener either, so there is one warning and not two.
  for (bool edit : {false, true}) {
    dlg.shown.clear();
    OpenDocument(missing, edit, host);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(dlg.shown.size(), 1u);
    EXPECT_EQ(dlg.last().caption, "SETUP Warning");
    EXPECT_EQ(warning(), "Unable to open or execute:\r\n\r\n" + missing + "  ");
  }
  results = {ENOENT};  // no xdg-open on this system
  OpenDocument(path("docs"), false, host);
  EXPECT_EQ(warning(), "Unable to open or execute:\r\n\r\n" + path("docs") + "  ");

  // xdg-open started but nothing took the document: 3 a tool is missing, 4 the action failed.
  const QString url = "http://example.com/home";
  for (const int status : {3, 4, 128 + SIGKILL}) {
    dlg.shown.clear();
    // The negative sign marks an exit status rather than an errno. The signal case is 128 + 9, so
    // the launcher answers -137, and all three statuses give the same message.
    results = {-status};
    OpenDocument(url, false, host);
    ASSERT_EQ(dlg.shown.size(), 1u) << status;
    EXPECT_EQ(warning(), "Unable to open or execute:\r\n\r\n" + url + "  ") << status;
  }
}

// ---- real starts ----

class RealStartTest : public SandboxTest {
 protected:
  // This fixture sets no launcher of its own, so the calls below start real processes.
  DialogsRunHost host;
};

// The script appends the fields of its /proc stat line to its two arguments, so $3 is its process
// id and $8 its session id; they are equal only for a session leader. Were "two words" split,
// every later position would shift and the check would fail.
TEST_F(RealStartTest, RunProgramStartsADetachedScript) {
  // The script reports its folder, its arguments, its session and its input.
  writeFile("job/Report.sh",
            "set -- \"$@\" $(cat /proc/$$/stat)\n"
            "{ pwd; echo \"$1\"; echo \"$2\"; [ \"$3\" = \"$8\" ] && echo own-session;"
            "  readlink /proc/$$/fd/0; } > out.tmp && mv out.tmp done.txt\n");
  RunProgram(path("job/report.sh"), "one \"two words\"", false, host);
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(QDir::currentPath(), path("job"));
  const QByteArray out = WaitForFile(path("job/done.txt"));
  EXPECT_EQ(out, (path("job") + "\none\ntwo words\nown-session\n/dev/null\n").toUtf8());
}

TEST_F(RealStartTest, OpenDocumentRunsAProgramInItsOwnFolder) {
  writeFile("bin/start.sh", "#!/bin/sh\npwd > out.tmp && mv out.tmp done.txt\n");
  MakeExecutable(path("bin/start.sh"));
  // The script writes to relative names, so finding done.txt in bin shows that the child was
  // started there.
  OpenDocument(path("bin/start.sh"), false, host);
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(QDir::currentPath(), path());  // only the child moved
  EXPECT_EQ(WaitForFile(path("bin/done.txt")), (path("bin") + "\n").toUtf8());
}

// A stand-in xdg-open on PATH: one that fails is reported, one that succeeds or is still busy
// after the wait is not.
TEST_F(RealStartTest, OpenDocumentReportsAFailingXdgOpen) {
  dlg.expect(box::kDocumentNotOpened);
  setEnv("PATH", path("bin") + ":" + qEnvironmentVariable("PATH"));
  const QString url = "http://example.com/home";
  const struct {
    const char* script;
    bool warned;
  } cases[] = {
      {"#!/bin/sh\nexit 3\n", true},
      {"#!/bin/sh\nexit 4\n", true},
      {"#!/bin/sh\nkill -KILL $$\n", true},
      {"#!/bin/sh\nexit 0\n", false},
      {"#!/bin/sh\nexec sleep 10\n", false},
  };
  for (const auto& c : cases) {
    writeFile("bin/xdg-open", c.script);
    MakeExecutable(path("bin/xdg-open"));
    dlg.shown.clear();
    // The dialogs are checked right after this returns, so the wait for the opener's status has to
    // take place inside the call.
    OpenDocument(url, false, host);
    ASSERT_EQ(!dlg.shown.empty(), c.warned) << c.script;
    if (c.warned) {
      EXPECT_EQ(dlg.last().text, "Unable to open or execute:\r\n\r\n" + url + "  ") << c.script;
    }
  }
}

TEST_F(RealStartTest, RunProgramCodesFromTheSystem) {
  dlg.expect(box::kProgramNotStarted);
  // Linux refuses to execute a file without any execute bit even for root, so code 5 is expected
  // whichever user runs the test.
  writeFile("plain.bin", "no execute bit");
  RunProgram(path("missing/prog"), "", true, host);
  EXPECT_EQ(dlg.last().text, "Unable to Run program: " + path("missing/prog") + "\r\n\r\nCode= 2  ");
  RunProgram(path("plain.bin"), "", true, host);
  EXPECT_EQ(dlg.last().text, "Unable to Run program: " + path("plain.bin") + "\r\n\r\nCode= 5  ");
}

// A program run to its end: its output (standard error too) and its status come back; a folder
// and words whose names are not UTF-8 reach it as their bytes; a start that fails gives its errno.
TEST_F(RealStartTest, RunToEndGivesOutputAndStatus) {
  // A lone \xe9 byte is not valid UTF-8. The folder is made with mkdir on the raw bytes, and
  // DecodeText gives the QString form that must turn back into the same bytes.
  const QByteArray folder = QFile::encodeName(path("caf")) + "\xe9";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  struct Case {
    const char* what;
    QStringList argv;
    QString workingDir;
    int error, status;
    QByteArray output;
  };
  const QString latin = DecodeText(folder);
  // After sh -c, the word following the script becomes $0, which is how the second case echoes its
  // argument. A program ended by signal 9 reports 128 + 9 = 137, and one that never started leaves
  // the status at -1.
  const std::vector<Case> cases = {
      {"output and status", {"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, 0, 3, "out\nerr\n"},
      {"folder and word by their bytes", {"/bin/sh", "-c", "pwd; echo \"$0\"", DecodeText("w\xe9")}, latin, 0, 0,
       folder + "\nw\xe9\n"},
      {"ended by a signal", {"sh", "-c", "kill -9 $$"}, {}, 0, 128 + SIGKILL, ""},
      {"no such program", {path("missing")}, {}, ENOENT, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray output;
    int status = -1;
    LaunchRequest request;
    request.argv = c.argv;
    request.workingDir = c.workingDir;
    EXPECT_EQ(RunToEnd(request, output, status), c.error);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(output, c.output);
  }
}
