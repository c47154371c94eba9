// Deferred deletion: shell quoting, the delete scripts run for real, and run-once entries.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/FileHelpers.h"
#include "DesktopChecks.h"
#include "platform/DeferredDelete.h"
#include "platform/DesktopEntry.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"
#include "support/Sandbox.h"

using namespace desktop_checks;

class DeferredDeleteTest : public SandboxTest {
 protected:
  // An ordinary user in a desktop session, whoever runs the tests; tests of the other cases say so.
  void SetUp() override {
    SandboxTest::SetUp();
    SetMachineWideOverride(false);
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) unsetEnv(variable);
    setEnv("XDG_CURRENT_DESKTOP", "GNOME");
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
  writeFile(hostile + "/Setup.exe", "x");
  QDir().mkpath(hostileDir + "/lib");
  for (const QString& text :
       {script, testMode,
        DeleteBatchScript(GetTempDir(), DeleteBatchPath('a', GetTempDir()),
                          DeleteFileCommand(hostileDir + "/setup.exe") + RemoveDirCommand(hostileDir), false),
        DeleteBatchScript(GetTempDir(), DeleteBatchPath('a', GetTempDir()),
                          DeleteEntriesCommand(hostileDir, {"setup.exe", "lib"}) + RemoveDirCommand(hostileDir) +
                              EndOfDeletionCommands(hostileDir),
                          false)}) {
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
  ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(script); }));
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(readFile("apps/-d"), "sibling");
  EXPECT_EQ(readFile("apps/Setup.exe"), "another installer");
  EXPECT_EQ(readFile("tmp/Setup.exe"), "one in the working folder");
  expectNoCommandRan();
}

namespace {

// Every entry below `root`, relative; links are listed, never entered.
QStringList EntriesBelow(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

// Runs `script` with /bin/sh in `dir`: as another user (nobody) when the tests run as root, who
// then owns `dir`'s tree, as a user owns the folder root installs into.
void RunAsAnotherUser(const QString& dir, const QString& script) {
  QProcess sh;
  sh.setWorkingDirectory(dir);
  if (::geteuid() == 0) {
    QProcess::execute("chown", {"-R", "65534:65534", dir});
    sh.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script});
  } else {
    sh.start("/bin/sh", {"-c", script});
  }
  ASSERT_TRUE(sh.waitForFinished(10000));
  ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().constData();
}

}  // namespace

// The deletion after the program has ended removes what it was given and nothing else: not a
// file that a later run put in the place of one, not what a link put in the place of a folder
// points to (planted by another user when the tests run as root), not a folder that now holds
// someone else's file. One process does it all.
TEST_F(DeferredDeleteTest, EntriesGoOnlyWhileTheyAreStillTheOnesLeft) {
  const QString target = path("apps/" + hostile);
  const QStringList files{"Setup.exe", "korvex-runtime/libA.so", "korvex-runtime/plugins/platforms/libqxcb.so",
                          "korvex-runtime/manifest"};
  const QStringList entries = QStringList(files) << "korvex-runtime/plugins/platforms"
                                                 << "korvex-runtime/plugins" << "korvex-runtime";
  // What a link in the runtime's place would lead to: the same names, someone else's.
  for (const QString& file : files) writeFile("victim/" + file, "not ours");
  const QStringList victim = TreeSnapshot(path("victim"));
  ::chmod(QFile::encodeName(path()).constData(), 0755);

  struct Case {
    const char* what;
    QString change;  // a shell script run in the target after the command was made
    QStringList left;
  } cases[] = {
      {"nothing changed", "", {}},
      {"a later run's Setup.exe", "printf new > .new && mv -f .new Setup.exe", {"Setup.exe"}},
      {"a link in the runtime's place", "rm -r korvex-runtime && ln -s " + ShellQuote(path("victim/korvex-runtime")) + " korvex-runtime",
       {"korvex-runtime"}},
      {"a link in a folder's place", "rm -r korvex-runtime/plugins && ln -s " + ShellQuote(path("victim/korvex-runtime/plugins")) +
       " korvex-runtime/plugins", {"korvex-runtime", "korvex-runtime/plugins"}},
      {"a file of someone else's in a folder", "echo mine > korvex-runtime/plugins/user.txt",
       {"korvex-runtime", "korvex-runtime/plugins", "korvex-runtime/plugins/user.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess::execute("rm", {"-rf", "--", target});
    for (const QString& file : files) writeFile("apps/" + hostile + "/" + file, "ours");
    // "setup.exe" names the real "Setup.exe".
    const QString command = DeleteEntriesCommand(target, QStringList(entries).replaceInStrings("Setup.exe", "setup.exe"));
    ASSERT_TRUE(command.startsWith("find -P ") && command.count("find ") == 1) << qPrintable(command);
    RunAsAnotherUser(path("apps"), "cd -- " + ShellQuote(target) + " && " + (c.change.isEmpty() ? "true" : c.change));
    QProcess sh;
    sh.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(EntriesBelow(target), c.left);
    if (c.left.contains("Setup.exe")) {
      EXPECT_EQ(readFile("apps/" + hostile + "/Setup.exe"), "new");
    }
    EXPECT_EQ(TreeSnapshot(path("victim")), victim);
    EXPECT_TRUE(QFileInfo::exists(target));  // the folder itself is left to its own command
  }
  expectNoCommandRan();
  // Nothing there: nothing to run.
  EXPECT_EQ(DeleteEntriesCommand(path("apps/none"), {"setup.exe"}), "");
  EXPECT_EQ(DeleteEntriesCommand(target, {"korvex-runtime/libA.so"}), "");
}

// A deletion started with the target's lock holds it until it has ended, past the end of the
// process that started it; a run that finds the target so held waits for it, while a lock held
// by a running installation still turns a run away at once.
TEST_F(DeferredDeleteTest, RunsWaitForAPendingDeletion) {
  const QString target = path("apps/Tool");
  writeFile("apps/Tool/Setup.exe", "the uninstalled one");
  {
    const UniqueFd own = LockTarget(target);
    ASSERT_TRUE(own.ok());
    const UniqueFd lock = LockForDeletion(target, own.get());
    ASSERT_TRUE(lock.ok());
    ASSERT_TRUE(RunDeleteBatch('a', DeleteEntriesCommand(target, {"setup.exe"}) + EndOfDeletionCommands(target),
                               {false, 1, {}, lock.get()}));
  }
  bool busy = false;
  EXPECT_FALSE(LockTarget(target, &busy).ok());
  EXPECT_TRUE(busy);
  int waits = 0;
  UniqueFd lock = LockTargetAfterDeletion(target, 30, &busy, [&] { ++waits; });
  ASSERT_TRUE(lock.ok());
  EXPECT_FALSE(busy);
  EXPECT_GT(waits, 0);
  EXPECT_FALSE(QFileInfo::exists(target + "/Setup.exe"));  // the deletion had ended
  // The script removes itself after its commands, the lock file among them: a moment later.
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(path("tmp/aDel_me.sh")); }));
  // No mark is left to make a later run wait.
  EXPECT_EQ(QDir(TargetRecordDir(target)).entryList(QDir::Files | QDir::Hidden), QStringList{"lock"});
  lock = UniqueFd();

  // An uninstall's records, lock file and all, may be gone by the time it starts the deletion:
  // the lock is then taken anew.
  {
    UniqueFd own = LockTarget(target);
    ::unlink(QFile::encodeName(TargetRecordDir(target) + "/lock").constData());
    const UniqueFd deletion = LockForDeletion(target, own.get());
    ASSERT_TRUE(deletion.ok());
    own = UniqueFd();
    EXPECT_FALSE(LockTarget(target, &busy).ok());
    EXPECT_TRUE(busy);
  }
  lock = LockTargetAfterDeletion(target, 0, &busy);  // the mark goes with it
  ASSERT_TRUE(lock.ok());

  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(LockTargetAfterDeletion(target, 30, &busy).ok());
  EXPECT_TRUE(busy);
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(DeferredDeleteTest, TestModeKeepsTheScript) {
  writeFile("src/Setup.exe", "installer");
  // The source cleanup's single command comes without a line end.
  QString command = DeleteFileCommand(path("src/setup.exe"));
  command.chop(1);
  ASSERT_TRUE(RunDeleteBatch('b', command, {true, 0, {}}));
  ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(path("src/Setup.exe")); }));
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
  ASSERT_TRUE(SetRunOnceValue("Korv_Del01", DeleteFileCommand(target + "/setup.exe"), true, {target + "/Setup.exe", {}}));
  ASSERT_TRUE(SetRunOnceValue("Korv_Del02", RemoveDirCommand(target), true, {target, {}}));
  EXPECT_EQ(RunOnceEntryFile("Korv_Del01"), path("home/.config/autostart/Korv_Del01.desktop"));
  // Only entries in the autostart folder; their scripts are kept elsewhere.
  EXPECT_EQ(RunOnceScriptFile("Korv_Del01"), path("home/.local/share/korvex/runonce/Korv_Del01.sh"));
  EXPECT_EQ(QDir(path("home/.config/autostart")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"Korv_Del01.desktop", "Korv_Del02.desktop"}));
  // The session lists them under names a user understands.
  EXPECT_EQ(ReadDesktopEntry(RunOnceEntryFile("Korv_Del02")).value("Name"),
            "Korvex: finish removing " + QString(target).replace('\n', ' ').replace('\x01', ' '));
  EXPECT_FALSE(ReadDesktopEntry(RunOnceEntryFile("Korv_Del02")).value("Comment").isEmpty());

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
  EXPECT_TRUE(QDir(path("home/.local/share/korvex/runonce")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(readFile("apps/-d"), "sibling");
  EXPECT_EQ(readFile("apps/" + hostile + "x/Setup.exe"), "another installer");
  expectNoCommandRan();

  // Deleting the value deletes entry and script; a missing value is no error; a file we did not
  // make stays.
  ASSERT_TRUE(SetRunOnceValue("Korv_Del03", "rm -f -- '/x'\n", true));
  EXPECT_TRUE(SetRunOnceValue("Korv_Del03", {}, false));
  EXPECT_TRUE(QDir(path("home/.config/autostart")).isEmpty());
  EXPECT_TRUE(QDir(path("home/.local/share/korvex/runonce")).isEmpty());
  // An entry of ours from when its script was kept beside it goes with that script.
  writeFile("home/.config/autostart/Korv_Del03.sh", "#!/bin/sh\n");
  writeFile("home/.config/autostart/Korv_Del03.desktop",
            "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/sh x\nX-Korvex-RunOnce=true\n");
  EXPECT_TRUE(SetRunOnceValue("Korv_Del03", {}, false));
  EXPECT_TRUE(QDir(path("home/.config/autostart")).isEmpty());
  EXPECT_TRUE(SetRunOnceValue("Korv_Del03", {}, false));
  writeFile("home/.config/autostart/Korv_Del04.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=x\n");
  EXPECT_FALSE(SetRunOnceValue("Korv_Del04", {}, false));
  EXPECT_TRUE(QFileInfo::exists(RunOnceEntryFile("Korv_Del04")));

  // A home whose path would need escapes in Exec gets no entry.
  setEnv("XDG_DATA_HOME", path("data $x"));
  EXPECT_FALSE(SetRunOnceValue("Korv_Del01", DeleteFileCommand(target + "/setup.exe"), true));
  EXPECT_FALSE(QFileInfo::exists(path("data $x")));
  EXPECT_FALSE(QFileInfo::exists(RunOnceEntryFile("Korv_Del01")));
}

// A folder name that is not UTF-8 (byte 0xE9, "é" as Latin-1 writes it) reaches the program as
// U+FFFD, which names another path. The commands still name that very folder, byte for byte;
// where the bytes cannot be told (two names that read alike), nothing is written or started.
TEST_F(DeferredDeleteTest, NamesThatAreNotUtf8AreDeletedByteForByte) {
  QDir().mkpath(path("apps"));
  const QByteArray apps = QFile::encodeName(path("apps"));
  const auto exists = [](const QByteArray& bytes) { return ::access(bytes.constData(), F_OK) == 0; };
  // The sandbox is removed through QString paths, which cannot name these folders.
  std::vector<QByteArray> made;
  const std::shared_ptr<void> cleanUp(nullptr, [&made](void*) {
    for (const QByteArray& folder : made) {
      ::unlink((folder + "/Setup.exe").constData());
      ::rmdir(folder.constData());
    }
  });
  const auto makeFolderWithInstaller = [&](const QByteArray& folder) {
    made.push_back(folder);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_EQ(::close(::open((folder + "/Setup.exe").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644)), 0);
  };
  // The UTF-8 spellings of the same names, which must stay.
  writeFile("apps/caf\u00e9 'x'/Setup.exe", "another installer");
  writeFile("apps/caf\u00e9 'x'$\\%\n/Setup.exe", "another installer");

  struct Case {
    const char* what;
    QByteArray name;
    bool runOnce;  // through run-once entries, else through the delete script
  } cases[] = {
      {"delete script", "caf\xE9 'x'", false},
      // printf's own specials, a quote and a line feed at the end that command substitution
      // would eat.
      {"run-once entries", "caf\xE9 'x'$\\%\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray folder = apps + '/' + c.name;
    makeFolderWithInstaller(folder);
    const QString target = QFile::decodeName(folder);
    ASSERT_TRUE(target.contains(QChar::ReplacementCharacter));  // what Qt makes of the name
    const QString fileCommand = DeleteFileCommand(target + "/setup.exe");
    const QString dirCommand = RemoveDirCommand(target);
    EXPECT_FALSE((fileCommand + dirCommand).contains(QChar::ReplacementCharacter));
    if (c.runOnce) {
      ASSERT_TRUE(SetRunOnceValue("Korv_Del01", fileCommand, true, {target + "/Setup.exe", {}}));
      ASSERT_TRUE(SetRunOnceValue("Korv_Del02", dirCommand, true, {target, {}}));
      for (const char* name : {"Korv_Del01", "Korv_Del02"}) {
        EXPECT_TRUE(PassesDesktopFileValidate(RunOnceEntryFile(name))) << name;
        EXPECT_TRUE(PassesShellcheck(RunOnceScriptFile(name))) << name;
        QProcess run;
        run.start("/bin/sh", {RunOnceScriptFile(name)});
        ASSERT_TRUE(run.waitForFinished(8000));
      }
    } else {
      ASSERT_TRUE(RunDeleteBatch('a', fileCommand + dirCommand, {true, 0, {}}));
      EXPECT_TRUE(PassesShellcheck(path("tmp/aDel_me.sh")));
    }
    EXPECT_TRUE(WaitFor([&] { return !exists(folder); }));
  }
  EXPECT_EQ(readFile("apps/caf\u00e9 'x'/Setup.exe"), "another installer");
  EXPECT_EQ(readFile("apps/caf\u00e9 'x'$\\%\n/Setup.exe"), "another installer");
  expectNoCommandRan();

  // Two names that read alike: which one is meant cannot be told.
  QDir(path("home/.config/autostart")).removeRecursively();
  QDir(path("tmp")).removeRecursively();
  QDir().mkpath(path("tmp"));
  makeFolderWithInstaller(apps + "/d\xE9");
  makeFolderWithInstaller(apps + "/d\xE8");
  const QString either = QFile::decodeName(apps + "/d\xE9");
  const QString commands = DeleteFileCommand(either + "/setup.exe") + RemoveDirCommand(either);
  EXPECT_FALSE(RunDeleteBatch('a', commands, {false, 0, {}}));
  EXPECT_FALSE(SetRunOnceValue("Korv_Del02", RemoveDirCommand(either), true, {either, {}}));
  SetMachineWideOverride(true);
  EXPECT_FALSE(SetRunOnceValue("Korv_Del02", RemoveDirCommand(either), true, {either, {false, 0, {}}}));
  EXPECT_TRUE(QDir(path("tmp")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path("home/.config/autostart")));
  QThread::msleep(300);
  EXPECT_TRUE(exists(apps + "/d\xE9/Setup.exe"));
  EXPECT_TRUE(exists(apps + "/d\xE8/Setup.exe"));
}

// What the session makes of an entry: systemd's autostart generator turns it into a unit that
// runs the script, described by the entry's name.
TEST_F(DeferredDeleteTest, AutostartGeneratorRunsTheEntry) {
  const QString generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
  if (!QFileInfo(generator).isExecutable()) GTEST_SKIP() << "no systemd autostart generator";
  ASSERT_TRUE(SetRunOnceValue("Korv_Del02", RemoveDirCommand(path("apps/Tool")), true, {path("apps/Tool"), {}}));
  EXPECT_TRUE(PassesDesktopFileValidate(RunOnceEntryFile("Korv_Del02")));
  QProcess run;
  run.setProcessEnvironment([&] {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_DIRS", path("no-system-entries"));
    return env;
  }());
  QDir().mkpath(path("units"));
  run.start(generator, {path("units"), path("units"), path("units")});
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
  const QByteArray unit = readFile("units/app-Korv_Del02@autostart.service");
  EXPECT_TRUE(unit.contains("\nExecStart=:/bin/sh " + QFile::encodeName(RunOnceScriptFile("Korv_Del02")) + "\n"))
      << unit.constData();
  EXPECT_TRUE(unit.contains("\nDescription=Korvex: finish removing " + QFile::encodeName(path("apps/Tool")) + "\n"))
      << unit.constData();
}

// A run-once entry waits for a login: as root, or with no desktop session, none will come. The
// command then runs from a delete script, and no entry is left behind.
TEST_F(DeferredDeleteTest, WithoutALoginToComeTheCommandRunsFromADeleteScript) {
  struct Case {
    const char* what;
    bool root;
    std::vector<std::pair<const char*, const char*>> session;  // variables set; the others unset
    bool runsAtLogin;
  } cases[] = {
      {"a desktop", false, {{"XDG_CURRENT_DESKTOP", "KDE"}}, true},
      {"an X display", false, {{"DISPLAY", ":0"}}, true},
      {"a Wayland display", false, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {"a Wayland session", false, {{"XDG_SESSION_TYPE", "wayland"}}, true},
      {"root at a desktop", true, {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DISPLAY", ":0"}}, false},
      {"a text console", false, {{"XDG_SESSION_TYPE", "tty"}}, false},
      {"no session at all", false, {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMachineWideOverride(c.root);
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
      unsetEnv(variable);
    for (const auto& [variable, value] : c.session) setEnv(variable, value);
    EXPECT_EQ(RunOnceRunsAtLogin(), c.runsAtLogin);
    if (c.runsAtLogin) continue;

    // An entry of ours from before must not run the older command later.
    writeFile("home/.config/autostart/Korv_Del01.desktop",
              "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/sh x\nX-Korvex-RunOnce=true\n");
    const QString folder = QStringLiteral("apps/Tool%1").arg(++n);
    const QString target = path(folder);
    writeFile(folder + "/Setup.exe", "installer");
    ASSERT_TRUE(SetRunOnceValue("Korv_Del01", DeleteFileCommand(target + "/setup.exe"), true,
                                {target + "/Setup.exe", {false, 0, {}}}));
    ASSERT_TRUE(SetRunOnceValue("Korv_Del02", RemoveDirCommand(target), true, {target, {false, 0, {}}}));
    EXPECT_TRUE(QDir(path("home/.config/autostart")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(target); }));
    ASSERT_TRUE(WaitFor([&] { return QDir(path("tmp")).isEmpty(); }));  // the scripts removed themselves
    EXPECT_TRUE(QDir(path("home/.local/share/korvex/runonce")).isEmpty());
    expectNoCommandRan();
  }
}
