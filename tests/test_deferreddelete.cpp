// Deferred deletion: shell quoting, the delete scripts run for real, and run-once entries.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>
#include <vector>

#include "core/FileHelpers.h"
#include "DesktopChecks.h"
#include "platform/DeferredDelete.h"
#include "platform/DesktopEntry.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"

using namespace desktop_checks;

class DeferredDeleteTest : public SandboxTest {
 protected:
  // Waits (at most `ms`) until `done` holds.
  static bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      QThread::msleep(25);
    }
    return true;
  }

  // Nothing a hostile name could have run left a trace.
  void expectNoCommandRan() {
    for (const QString& dir : {path(), path("tmp"), path("apps")})
      for (const char* name : {"pwned", "bq"}) EXPECT_FALSE(QFileInfo::exists(dir + "/" + name)) << name;
  }

  // A folder whose name holds everything a shell could read: blanks, quotes, $, backquotes, a
  // leading "-", a line break.
  const QString hostile = QStringLiteral("-d $(touch pwned) 'q' \"dq\" `touch bq`;x\nline");
};

TEST_F(DeferredDeleteTest, ShellQuotedTextsReachTheShellLiterally) {
  const QStringList texts = {"plain", "with blank", "it's", "'", "''", "$HOME", "`touch bq`", "$(touch pwned)",
                             "-rf", "a\nb", "\\", "\"dq\"", "*", "~", "Ünï €", ""};
  for (const QString& text : texts) {
    QProcess sh;
    sh.setWorkingDirectory(path());
    sh.start("/bin/sh", {"-c", "printf '%s' " + ShellQuote(text)});
    ASSERT_TRUE(sh.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), text) << text.toStdString();
  }
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  expectNoCommandRan();
}

TEST_F(DeferredDeleteTest, CommandsNameTheRealAbsolutePaths) {
  writeFile("apps/Tool/Setup.exe", "x");
  EXPECT_EQ(DeleteFileCommand("apps/Tool/setup.exe"), "rm -f -- '" + path("apps/Tool/Setup.exe") + "'\n");
  EXPECT_EQ(RemoveDirCommand(path("apps/tool/")),
            "for _ in 1 2 3 4 5; do rmdir -- '" + path("apps/Tool") + "' 2>/dev/null && break; sleep 1; done\n");
}

TEST_F(DeferredDeleteTest, ScriptTextAndShellcheck) {
  const QString commands = "rm -f -- '/t/a b/Setup.exe'\r\nrmdir -- '/t/a b'\r\n";
  const QString script = DeleteBatchScript("/tmp/", "/tmp/aDel_me.sh", commands, false);
  EXPECT_EQ(script,
            "#!/bin/sh\nsleep 4\ncd -- '/tmp/' || exit\n\n"
            "rm -f -- '/t/a b/Setup.exe'\nrmdir -- '/t/a b'\n\n\n\n"
            "rm -f -- '/tmp/aDel_me.sh'\n\nexit\n\n");
  const QString testMode = DeleteBatchScript("/tmp", "/tmp/bDel_me.sh", "rm -f -- '/s/Setup.exe'", true, 0);
  EXPECT_EQ(testMode, "#!/bin/sh\nsleep 0\ncd -- '/tmp/' || exit\n\nrm -f -- '/s/Setup.exe'\n\n\nexit\n\n");
  // A CR LF inside quotes is part of a path and stays.
  EXPECT_TRUE(DeleteBatchScript("/tmp/", "/tmp/a", "rm -f -- 'x\r\ny'\r\n", true).contains("'x\r\ny'\n"));
  EXPECT_TRUE(DeleteBatchScript("/tmp/", "/tmp/a", "rm -f -- 'it'\\''s'\r\nrm -f -- 'z'\r\n", true)
                  .contains("'it'\\''s'\nrm -f -- 'z'\n"));

  const QString hostileDir = path(hostile);
  for (const QString& text :
       {script, testMode,
        DeleteBatchScript(GetTempDir(), DeleteBatchPath('a', GetTempDir()),
                          DeleteFileCommand(hostileDir + "/setup.exe") + RemoveDirCommand(hostileDir), false)}) {
    const QString file = writeFile("check.sh", text.toUtf8());
    EXPECT_TRUE(PassesShellcheck(file)) << text.toStdString();
  }
}

TEST_F(DeferredDeleteTest, ScriptDeletesAfterItsDelayAndThenItself) {
  const QString target = path("apps/" + hostile);
  writeFile("apps/" + hostile + "/Setup.exe", "installer");
  writeFile("apps/-d", "sibling");
  writeFile("apps/Setup.exe", "another installer");
  writeFile("tmp/Setup.exe", "one in the working folder");
  const QString commands = DeleteFileCommand(target + "/setup.exe") + RemoveDirCommand(target);

  ASSERT_TRUE(RunDeleteBatch('a', commands, {false, 1, {}}));
  const QString script = path("tmp/aDel_me.sh");
  EXPECT_TRUE(QFileInfo::exists(target + "/Setup.exe"));  // still waiting
  ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(script); }));
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(readFile("apps/-d"), "sibling");
  EXPECT_EQ(readFile("apps/Setup.exe"), "another installer");
  EXPECT_EQ(readFile("tmp/Setup.exe"), "one in the working folder");
  expectNoCommandRan();
}

TEST_F(DeferredDeleteTest, TestModeKeepsTheScript) {
  writeFile("src/Setup.exe", "installer");
  // The source cleanup's single command comes without a line end.
  QString command = DeleteFileCommand(path("src/setup.exe"));
  command.chop(1);
  ASSERT_TRUE(RunDeleteBatch('b', command, {true, 0, {}}));
  ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(path("src/Setup.exe")); }));
  const QString script = path("tmp/bDel_me.sh");
  QThread::msleep(200);  // the script ends right after its command
  ASSERT_TRUE(QFileInfo::exists(script));
  EXPECT_EQ(readFile("tmp/bDel_me.sh"),
            DeleteBatchScript(GetTempDir(), script, command, true, 0).toUtf8());
  EXPECT_TRUE(PassesShellcheck(script));
  // Only the script is left in the temporary folder: no temporary file of its writing.
  EXPECT_EQ(QDir(path("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList{"bDel_me.sh"});
}

TEST_F(DeferredDeleteTest, NeverWritesThroughWhatStandsAtTheScriptName) {
  const QString victim = writeFile("victim.txt", "precious");
  ASSERT_TRUE(QFile::link(victim, path("tmp/aDel_me.sh")));
  ASSERT_TRUE(RunDeleteBatch('a', "", {true, 0, {}}));
  EXPECT_EQ(readFile("victim.txt"), "precious");
  EXPECT_FALSE(QFileInfo(path("tmp/aDel_me.sh")).isSymLink());

  // A folder of that name cannot be replaced: nothing is started.
  QDir().mkpath(path("tmp/bDel_me.sh"));
  EXPECT_FALSE(RunDeleteBatch('b', "", {false, 0, {}}));
  EXPECT_EQ(QDir(path("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList{"aDel_me.sh"});
}

TEST_F(DeferredDeleteTest, RunOnceEntryRunsItsCommandAndRemovesItself) {
  // A control character too: an entry could not hold it, the script does.
  const QString folder = "apps/" + hostile + "\x01x";
  const QString target = path(folder);
  writeFile(folder + "/Setup.exe", "installer");
  writeFile("apps/-d", "sibling");
  writeFile("apps/" + hostile + "x/Setup.exe", "another installer");
  ASSERT_TRUE(SetRunOnceValue("Korv_Del01", DeleteFileCommand(target + "/setup.exe"), true));
  ASSERT_TRUE(SetRunOnceValue("Korv_Del02", RemoveDirCommand(target), true));
  EXPECT_EQ(RunOnceEntryFile("Korv_Del01"), path("home/.config/autostart/Korv_Del01.desktop"));

  // What the session does at the next login: it starts the entries together, in no set order.
  // The worst case: the folder removal starts first, the installer is deleted a moment later.
  std::vector<std::unique_ptr<QProcess>> runs;
  for (const char* name : {"Korv_Del02", "Korv_Del01"}) {
    const QString entry = RunOnceEntryFile(name);
    EXPECT_TRUE(PassesDesktopFileValidate(entry)) << name;
    // systemd's autostart generator drops or misreads backslashes in Exec: the entry needs none.
    const QString exec = RawValue(ReadAll(entry), "Exec");
    EXPECT_FALSE(exec.contains('\\')) << exec.toStdString();
    const auto argv = ParseExec(exec);
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(*argv, (QStringList{"/bin/sh", RunOnceScriptFile(name)}));
    EXPECT_TRUE(PassesShellcheck(RunOnceScriptFile(name))) << name;
    runs.push_back(std::make_unique<QProcess>());
    runs.back()->setWorkingDirectory(home());
    runs.back()->start(argv->first(), argv->mid(1));
    ASSERT_TRUE(runs.back()->waitForStarted(5000));
    QThread::msleep(300);
  }
  for (const auto& run : runs) ASSERT_TRUE(run->waitForFinished(8000));
  EXPECT_TRUE(QDir(path("home/.config/autostart")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(readFile("apps/-d"), "sibling");
  EXPECT_EQ(readFile("apps/" + hostile + "x/Setup.exe"), "another installer");
  expectNoCommandRan();

  // Deleting the value deletes entry and script; a missing value is no error; a file we did not
  // make stays.
  ASSERT_TRUE(SetRunOnceValue("Korv_Del03", "rm -f -- '/x'\n", true));
  EXPECT_TRUE(SetRunOnceValue("Korv_Del03", {}, false));
  EXPECT_TRUE(QDir(path("home/.config/autostart")).isEmpty());
  EXPECT_TRUE(SetRunOnceValue("Korv_Del03", {}, false));
  writeFile("home/.config/autostart/Korv_Del04.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=x\n");
  EXPECT_FALSE(SetRunOnceValue("Korv_Del04", {}, false));
  EXPECT_TRUE(QFileInfo::exists(RunOnceEntryFile("Korv_Del04")));

  // A home whose path would need escapes in Exec gets no entry.
  setEnv("XDG_CONFIG_HOME", path("cfg $x"));
  EXPECT_FALSE(SetRunOnceValue("Korv_Del01", DeleteFileCommand(target + "/setup.exe"), true));
  EXPECT_FALSE(QFileInfo::exists(path("cfg $x")));
}
