// Installations that do not finish are undone: the unattended installation of the example killed
// at random moments (SIGKILL, and a file size limit) and then the distribution or the target's
// Setup.exe started again leave each sandboxed machine byte for byte as it was, unless the run had
// finished. Each machine is a folder of its own with its home, store and target.
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include "core/Design.h"
#include "core/ReportLog.h"
#include "engine/InstallJournal.h"
#include "installer/SetupMainForm.h"
#include "platform/IniProfile.h"
#include "platform/PlaceFiles.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/InstallerWindows.h"

namespace {

constexpr time_t kOldTime = 1500000000;

}  // namespace

class InstallUndoTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    layOutExample();
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), path("dist/Setup.exe")));
    EXPECT_TRUE(IniProfile(path("dist/setdata.ezz")).writeString("main", "Ask_License", "0"));
  }

  // A machine as a user has it before the installation: a home with its folders and a file of
  // their own, and a target folder that already holds an older License.txt (read-only, dated
  // long ago) and a note of the user's.
  QString makeMachine(const QString& name) {
    const QString root = path("machines/" + name);
    for (const char* dir : {"home/Desktop", "home/.local/share/applications", "home/.config", "tmp", "sys", "registry"})
      EXPECT_TRUE(QDir().mkpath(root + "/" + dir));
    writeFile("machines/" + name + "/home/.bashrc", "export KEEP=1\n");
    writeFile("machines/" + name + "/opt/Demo/License.txt", "the old licence\n");
    writeFile("machines/" + name + "/opt/Demo/my notes.txt", "mine\n");
    const QByteArray licence = QFile::encodeName(root + "/opt/Demo/License.txt");
    ::chmod(licence.constData(), 0440);
    const struct utimbuf old {kOldTime, kOldTime};
    ::utime(licence.constData(), &old);
    writeFile("machines/" + name + "/install.ini",
              ("[answers]\ntarget=" + root + "/opt/Demo\noverwrite-older-file=yes\n").toUtf8());
    writeFile("machines/" + name + "/cancel.ini", "[answers]\ninstall-application=cancel\n");
    return root;
  }
  static QProcessEnvironment environmentOf(const QString& root) { return MachineChildEnvironment(root); }
  // The machine's files, modes and dates; the store is looked at by what it holds.
  static QStringList machineSnapshot(const QString& root) {
    QStringList snapshot = TreeSnapshot(root, {"registry"});
    QFile store(root + "/registry/store");
    // The store escapes its blanks.
    if (store.open(QIODevice::ReadOnly) && store.readAll().contains("Demo%20Notes")) snapshot << "store names Demo Notes";
    if (QFileInfo::exists(root + "/registry/installs") && !QDir(root + "/registry/installs").isEmpty())
      snapshot << "records of a target left";
    return snapshot;
  }

  ProcessRun start(const QString& root, const QString& program, const QStringList& arguments) {
    return RunChildProcess(program, arguments, root, environmentOf(root), 60000);
  }
  // The machine `name` as installed from the distribution, laid out once and put back before each
  // kill by a tree of second names of its files (cp -al): the files keep their identity (device,
  // inode, dates), as the list of what was made knows them, and no file is copied. Nothing a run
  // does writes into an existing file (it writes new files and renames them), so the first tree
  // stays as it was.
  QString installedMachine(const QString& name) {
    const QString root = makeMachine(name);
    const ProcessRun run = start(root, path("dist/Setup.exe"), {"/s", root + "/install.ini"});
    EXPECT_EQ(run.status, 0) << qPrintable(run.out + run.err);
    EXPECT_TRUE(QDir().rename(root, root + ".installed"));
    return root;
  }
  static bool putBack(const QString& root) {
    QDir(root).removeRecursively();
    return QProcess::execute("cp", {"-al", root + ".installed", root}) == 0;
  }
  // The machine's folders and files by name and mode (their dates and some contents name the
  // machine's own folder).
  static QStringList machineShape(const QString& root) {
    QStringList names;
    for (const QString& entry : machineSnapshot(root)) names << entry.section(' ', 0, 1);
    return names;
  }
  // The deletion after an uninstall has run: its script is gone, and the installer copy with it.
  static bool deletionSettled(const QString& root) {
    return WaitFor([&] {
      return QDir(root + "/tmp").entryList({"*Del_me*"}, QDir::Files).isEmpty() &&
             !QFileInfo::exists(root + "/opt/Demo/Setup.exe");
    });
  }
  // A copy of the distribution `from` (a folder below the sandbox) as `to`.
  void copyDistribution(const QString& from, const QString& to) {
    QDirIterator files(path(from), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString f = files.next();
      const QString copy = path(to + "/" + QDir(path(from)).relativeFilePath(f));
      QDir().mkpath(QFileInfo(copy).absolutePath());
      ASSERT_TRUE(QFile::copy(f, copy));
    }
  }
};

// The undo after a crash, at the next start of the distribution (unattended: done and said) or of
// the copy the killed run left in its target (which then installs nothing).
TEST_F(InstallUndoTest, KilledInstallationsAreUndoneAtTheNextStart) {
  // How long a whole run takes, so the kills spread over all of it.
  const QString full = makeMachine("full");
  QElapsedTimer clock;
  clock.start();
  const ProcessRun whole = start(full, path("dist/Setup.exe"), {"/s", full + "/install.ini"});
  const qint64 wholeMs = std::max<qint64>(clock.elapsed(), 50);
  ASSERT_EQ(whole.status, 0) << qPrintable(whole.out + whole.err);

  const int runs = 100;
  int killed = 0, finished = 0, throughTarget = 0;
  QRandomGenerator random(20261216);
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE(i);
    const QString root = makeMachine(QString::number(i));
    const QStringList before = machineSnapshot(root);
    QProcess process;
    process.setProcessEnvironment(environmentOf(root));
    process.setWorkingDirectory(root);
    const bool limited = i % 4 == 3;
    const rlim_t limit = 512 + random.bounded(64 * 1024);
    if (limited)
      process.setChildProcessModifier([limit] {
        const struct rlimit r {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
      });
    process.start(path("dist/Setup.exe"), {"/s", root + "/install.ini"});
    ASSERT_TRUE(process.waitForStarted());
    const int delay = int(random.bounded(quint32(wholeMs * 11 / 10)));
    if (!process.waitForFinished(delay) && process.state() != QProcess::NotRunning) {
      process.kill();
      ++killed;
    }
    if (process.state() != QProcess::NotRunning) {
      ASSERT_TRUE(process.waitForFinished(60000));
    }
    // Finished once its journal holds its last entry, even when killed before it became the list
    // of what was made.
    QDirIterator journals(root + "/registry/installs", {"made", "run"}, QDir::Files, QDirIterator::Subdirectories);
    bool journalFinished = false;
    while (journals.hasNext()) journalFinished = journalFinished || ReadJournal(journals.next()).finished;
    if (journalFinished) {
      // It had finished: fully installed, and nothing to undo at the next start.
      ++finished;
      EXPECT_TRUE(QFileInfo(root + "/opt/Demo/Setup.exe").isExecutable());
      EXPECT_EQ(IniProfile(root + "/opt/Demo/setdata.ezz").readString("main", "SpaceNeed", "?").left(1), "-");
      const ProcessRun again = start(root, path("dist/Setup.exe"), {"/s", root + "/cancel.ini"});
      EXPECT_FALSE(again.out.contains("undone")) << qPrintable(again.out);
      continue;
    }
    const QString leftCopy = root + "/opt/Demo/Setup.exe";
    ProcessRun next;
    if (i % 2 == 1 && QFileInfo(leftCopy).isExecutable()) {
      ++throughTarget;
      next = start(root, leftCopy, {"/s"});
      EXPECT_EQ(next.status, 2) << qPrintable(next.out + next.err);
      EXPECT_FALSE(next.out.contains("unattended installation: Demo Notes") && next.out.contains("cp ")) << qPrintable(next.out);
    } else {
      next = start(root, path("dist/Setup.exe"), {"/s", root + "/cancel.ini"});
      EXPECT_EQ(next.status, 1) << qPrintable(next.out + next.err);
    }
    EXPECT_EQ(machineSnapshot(root), before) << qPrintable(next.out + next.err);
    if (HasFailure()) break;
    QDir(root).removeRecursively();
  }
  RecordProperty("killed", killed);
  RecordProperty("finished", finished);
  RecordProperty("through the target", throughTarget);
  EXPECT_GT(killed, 0);
}

// An update killed at random moments is undone back to the earlier installation, which stays
// installed: registered, its files given back as the very files they were (so the list of what it
// made still knows them), and its uninstall removes them.
TEST_F(InstallUndoTest, KilledUpdateIsUndoneToTheEarlierInstallation) {
  // The next version: the same product with a changed read-me (the same program, by a second name).
  copyDistribution("dist", "dist2");
  ASSERT_TRUE(QFile::remove(path("dist2/Setup.exe")));
  ASSERT_EQ(::link(QFile::encodeName(path("dist/Setup.exe")).constData(), QFile::encodeName(path("dist2/Setup.exe")).constData()), 0);
  writeFile("dist2/Readme.txt", "version 2\n");
  const QString root = installedMachine("update");
  const QString target = root + "/opt/Demo";
  writeFile("machines/update.installed/cancel-update.ini", "[answers]\ninstall-in-old-or-new-folder=cancel\n");
  ASSERT_TRUE(putBack(root));
  // The earlier installation as it stands: its files, menu entries and launchers the very ones.
  const QStringList installed = machineSnapshot(root);
  ASSERT_TRUE(installed.contains("store names Demo Notes"));
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(start(root, path("dist2/Setup.exe"), {"/s", root + "/install.ini"}).status, 0);
  const qint64 wholeMs = std::max<qint64>(clock.elapsed(), 50);

  QRandomGenerator random(20270104);
  int undone = 0;
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(putBack(root));
    QProcess process;
    process.setProcessEnvironment(environmentOf(root));
    process.setWorkingDirectory(root);
    process.start(path("dist2/Setup.exe"), {"/s", root + "/install.ini"});
    ASSERT_TRUE(process.waitForStarted());
    if (!process.waitForFinished(int(random.bounded(quint32(wholeMs)))) && process.state() != QProcess::NotRunning)
      process.kill();
    if (process.state() != QProcess::NotRunning) {
      ASSERT_TRUE(process.waitForFinished(60000));
    }
    QDirIterator journals(root + "/registry/installs", {"run"}, QDir::Files, QDirIterator::Subdirectories);
    if (!journals.hasNext() || ReadJournal(journals.next()).finished) continue;  // not begun, or finished
    ++undone;
    // The start of the target's copy that undoes the update does not go on to uninstall the
    // earlier installation it gave back.
    const bool throughTarget = i % 2 == 1;
    const ProcessRun next = throughTarget ? start(root, target + "/Setup.exe", {"/s"})
                                          : start(root, path("dist/Setup.exe"), {"/s", root + "/cancel-update.ini"});
    EXPECT_TRUE(next.out.contains("undone")) << qPrintable(next.out);
    if (throughTarget) {
      EXPECT_EQ(next.status, 2) << qPrintable(next.out);
    }
    EXPECT_EQ(machineSnapshot(root), installed) << qPrintable(next.out + next.err);

    // And uninstalled: the list of what was made still knows every file.
    const ProcessRun uninstall = start(root, target + "/Setup.exe", {"/s"});
    EXPECT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
    for (const char* gone : {"/Readme.txt", "/notes.sh", "/data/tips.txt"})
      EXPECT_FALSE(QFileInfo::exists(target + gone)) << gone << qPrintable(uninstall.out);
    EXPECT_EQ(readFile("machines/update/opt/Demo/License.txt"), "the old licence\n");
    if (HasFailure()) return;
  }
  RecordProperty("undone", undone);
  EXPECT_GT(undone, 0);
}

// What the machine held before the first installation replaced it comes back with the uninstall,
// also after an update that replaced the file again: the user's read-only licence byte for byte,
// with its mode and date. A file only the earlier version made goes too; a file the user changed
// after the installation stays as they left it.
TEST_F(InstallUndoTest, UninstallGivesBackWhatTheFirstInstallationReplaced) {
  copyDistribution("dist", "dist1");
  {
    Design v1;
    ASSERT_EQ(v1.Load(path("dist1/setdata.ezz")), DesignLoad::Loaded);
    v1.AppendOutputLine("-old.txt");
    ASSERT_TRUE(v1.Save(path("dist1/setdata.ezz")));
  }
  writeFile("dist1/old.txt", "only in version 1\n");
  copyDistribution("dist", "dist2");
  writeFile("dist2/Readme.txt", "version 2\n");
  writeFile("dist2/License.txt", "licence of version 2\n");
  const struct {
    const char* name;
    bool update;
    bool userEdits;  // the user writes over the installed licence before the uninstall
  } cases[] = {{"installed", false, false}, {"updated", true, false}, {"updated and edited", true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString machine = QString("kept%1").arg(n++);
    const QString root = makeMachine(machine);
    const QString target = root + "/opt/Demo";
    const QByteArray licence = QFile::encodeName(target + "/License.txt");
    struct stat before {};
    ASSERT_EQ(::stat(licence.constData(), &before), 0);
    const ProcessRun v1 = start(root, path("dist1/Setup.exe"), {"/s", root + "/install.ini"});
    ASSERT_EQ(v1.status, 0) << qPrintable(v1.out + v1.err);
    ASSERT_NE(readFile("machines/" + machine + "/opt/Demo/License.txt"), "the old licence\n");
    ASSERT_TRUE(QFileInfo::exists(target + "/old.txt"));
    if (c.update) {
      const ProcessRun v2 = start(root, path("dist2/Setup.exe"), {"/s", root + "/install.ini"});
      ASSERT_EQ(v2.status, 0) << qPrintable(v2.out + v2.err);
      ASSERT_EQ(readFile("machines/" + machine + "/opt/Demo/License.txt"), "licence of version 2\n");
    }
    if (c.userEdits) {
      ASSERT_TRUE(QFile::remove(target + "/License.txt"));
      writeFile("machines/" + machine + "/opt/Demo/License.txt", "my own words\n");
    }
    const ProcessRun uninstall = start(root, target + "/Setup.exe", {"/s"});
    ASSERT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
    struct stat after {};
    ASSERT_EQ(::stat(licence.constData(), &after), 0) << qPrintable(uninstall.out);
    if (c.userEdits) {
      EXPECT_EQ(readFile("machines/" + machine + "/opt/Demo/License.txt"), "my own words\n");
    } else {
      EXPECT_EQ(readFile("machines/" + machine + "/opt/Demo/License.txt"), "the old licence\n") << qPrintable(uninstall.out);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_mtim.tv_sec, kOldTime);
    }
    for (const char* gone : {"/old.txt", "/Readme.txt", "/notes.sh"})
      EXPECT_FALSE(QFileInfo::exists(target + gone)) << gone << qPrintable(uninstall.out);
    EXPECT_EQ(readFile("machines/" + machine + "/opt/Demo/my notes.txt"), "mine\n");
    // The kept files go with the records once the deletion after the uninstall has run.
    EXPECT_TRUE(WaitFor([&] { return !machineSnapshot(root).contains("records of a target left"); }));
    EXPECT_FALSE(QFileInfo::exists(target + "/Setup.exe"));
  }
}

// An update that rewrote the menu entries and launchers, killed before it finished: the undo puts
// back the earlier installation's own files (byte for byte, dates and all) and takes away the
// entries only the update made.
TEST_F(InstallUndoTest, KilledUpdateGivesBackTheEarlierMenuEntries) {
  copyDistribution("dist", "dist2");
  {
    // Each item of the next version starts in another folder, and one item is new.
    Design v2;
    ASSERT_EQ(v2.Load(path("dist2/setdata.ezz")), DesignLoad::Loaded);
    QStringList lines = v2.OutputList();
    int changed = 0;
    for (QString& line : lines) {
      if (!line.startsWith('+') || !line.contains(',')) continue;
      const bool desktop = line.endsWith('^');
      if (desktop) line.chop(1);
      line += ",,,,,/tmp" + QString(desktop ? "^" : "");
      ++changed;
    }
    ASSERT_GT(changed, 0);
    lines << "+Readme.txt,Read me too";
    v2.SetOutputList(lines);
    ASSERT_TRUE(v2.Save(path("dist2/setdata.ezz")));
  }
  for (const char* step : {"finish-begin"}) {
    SCOPED_TRACE(step);
    const QString root = makeMachine(QString("menus-") + step);
    ASSERT_EQ(start(root, path("dist/Setup.exe"), {"/s", root + "/install.ini"}).status, 0);
    writeFile("machines/menus-" + QString(step) + "/cancel-update.ini", "[answers]\ninstall-in-old-or-new-folder=cancel\n");
    const QStringList installed = machineSnapshot(root);
    QProcessEnvironment env = environmentOf(root);
    env.insert("KORVEX_KILL_AT", step);
    const ProcessRun killed = RunChildProcess(path("dist2/Setup.exe"), {"/s", root + "/install.ini"}, root, env, 60000);
    ASSERT_EQ(killed.status, -1) << "not killed there: " << qPrintable(killed.out);
    ASSERT_NE(machineSnapshot(root), installed);
    const ProcessRun next = start(root, path("dist/Setup.exe"), {"/s", root + "/cancel-update.ini"});
    EXPECT_TRUE(next.out.contains("undone")) << qPrintable(next.out);
    EXPECT_EQ(machineSnapshot(root), installed) << qPrintable(next.out + next.err);
  }
}

// An update killed after it wrote its registration gives the earlier version's uninstall entry
// back as it was: its version and every other value, byte for byte.
TEST_F(InstallUndoTest, KilledUpdateGivesBackTheEarlierRegistration) {
  copyDistribution("dist", "dist2");
  ASSERT_TRUE(IniProfile(path("dist2/setdata.ezz")).writeString("main", "Ver", "2.0"));
  ASSERT_TRUE(IniProfile(path("dist2/setdata.ezz")).writeString("main", "Producer", "Other Maker"));
  const QString root = makeMachine("registration");
  ASSERT_EQ(start(root, path("dist/Setup.exe"), {"/s", root + "/install.ini"}).status, 0);
  writeFile("machines/registration/cancel-update.ini", "[answers]\ninstall-in-old-or-new-folder=cancel\n");
  setEnv("KORVEX_REGISTRY", root + "/registry");
  const QString key = QString::fromLatin1(kRegUninstallKey) + "\\Demo Notes";
  const auto entry = [&] {
    QStringList values;
    for (const QString& name : RegValueNames(key)) values << name + "=" + RegReadValue(key, name).value_or("?").toHex();
    return values;
  };
  ASSERT_EQ(RegReadString(key, "DisplayVersion"), "1.0");
  const QStringList installed = entry();

  QProcessEnvironment env = environmentOf(root);
  env.insert("KORVEX_KILL_AT", "finish-begin");
  const ProcessRun killed = RunChildProcess(path("dist2/Setup.exe"), {"/s", root + "/install.ini"}, root, env, 60000);
  ASSERT_EQ(killed.status, -1) << "not killed there: " << qPrintable(killed.out);
  ASSERT_EQ(RegReadString(key, "DisplayVersion"), "2.0");

  const ProcessRun next = start(root, path("dist/Setup.exe"), {"/s", root + "/cancel-update.ini"});
  EXPECT_TRUE(next.out.contains("undone")) << qPrintable(next.out);
  EXPECT_EQ(RegReadString(key, "DisplayVersion"), "1.0");
  EXPECT_EQ(entry(), installed);
}

// Another product's distribution started unattended over a target holding this installation
// asks first; its safe answer installs nothing, with exit status 2.
TEST_F(InstallUndoTest, OtherProductIntoTheTargetEndsWithStatusTwo) {
  const QString root = makeMachine("two");
  ASSERT_EQ(start(root, path("dist/Setup.exe"), {"/s", root + "/install.ini"}).status, 0);
  QDirIterator files(path("dist"), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString f = files.next();
    const QString copy = path("other/" + QDir(path("dist")).relativeFilePath(f));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(f, copy));
  }
  ASSERT_TRUE(IniProfile(path("other/setdata.ezz")).writeString("main", "ApplicName", "Other Notes"));
  const QStringList before = machineSnapshot(root);
  const ProcessRun other = start(root, path("other/Setup.exe"), {"/s", root + "/install.ini"});
  EXPECT_EQ(other.status, 2) << qPrintable(other.out + other.err);
  EXPECT_TRUE(other.out.contains("holds an installation of Demo Notes")) << qPrintable(other.out);
  EXPECT_EQ(machineSnapshot(root), before);
}

// A kill at each step of the journal's end, then the distribution or the target's Setup.exe
// started again: killed before the E, the installation is undone; after it, it is the finished
// installation, and its uninstall is bounded by the list of what was made (a file the user changed
// since stays), never by the names of the design.
TEST_F(InstallUndoTest, KillAtEachStepOfTheEndLeavesTheMachineBeforeOrInstalled) {
  const char* const steps[] = {"finish-begin",          "finish-synced",      "finish-closed",
                               "finish-originals-kept", "finish-list-written", "finish-list-synced",
                               "finish-run-removed",    "finish-renamed",      "finish-folder-synced",
                               "finish-saved-one"};
  int n = 0;
  for (const char* step : steps) {
    for (const bool throughTarget : {false, true}) {
      SCOPED_TRACE(std::string(step) + (throughTarget ? ", the target's Setup.exe" : ", the distribution"));
      const QString root = makeMachine(QString("end%1").arg(n++));
      const QString target = root + "/opt/Demo";
      writeFile("machines/" + QFileInfo(root).fileName() + "/keep.ini", "[answers]\nuninstall-application=no\n");
      const QStringList before = machineSnapshot(root);
      QProcessEnvironment env = environmentOf(root);
      env.insert("KORVEX_KILL_AT", step);
      const ProcessRun killed = RunChildProcess(path("dist/Setup.exe"), {"/s", root + "/install.ini"}, root, env, 60000);
      ASSERT_EQ(killed.status, -1) << "not killed there: " << qPrintable(killed.out);
      const ProcessRun next = throughTarget ? start(root, target + "/Setup.exe", {"/s", root + "/keep.ini"})
                                            : start(root, path("dist/Setup.exe"), {"/s", root + "/cancel.ini"});
      if (std::string(step) == "finish-begin") {
        EXPECT_EQ(machineSnapshot(root), before) << qPrintable(next.out + next.err);
        continue;
      }
      EXPECT_FALSE(next.out.contains("undone")) << qPrintable(next.out);
      const QString records = QDirIterator(root + "/registry/installs", QDir::Dirs | QDir::NoDotAndDotDot).next();
      // The user's licence the installation replaced is kept for the uninstall.
      EXPECT_EQ(QDir(records).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"kept", "lock", "made"}));
      EXPECT_EQ(IniProfile(target + "/setdata.ezz").readString("main", "SpaceNeed", "?").left(1), "-");

      writeFile("machines/" + QFileInfo(root).fileName() + "/opt/Demo/Readme.txt", "the user's own notes\n");
      const ProcessRun uninstall = start(root, target + "/Setup.exe", {"/s"});
      EXPECT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
      EXPECT_TRUE(uninstall.out.contains("-- " + target + "/Readme.txt")) << qPrintable(uninstall.out);
      EXPECT_EQ(readFile("machines/" + QFileInfo(root).fileName() + "/opt/Demo/Readme.txt"), "the user's own notes\n");
      EXPECT_EQ(readFile("machines/" + QFileInfo(root).fileName() + "/opt/Demo/License.txt"), "the old licence\n");
      EXPECT_FALSE(QFileInfo::exists(target + "/notes.sh"));
      if (HasFailure()) return;
      QDir(root).removeRecursively();
    }
  }
}

// An uninstall killed at each of its steps is finished by the next start of the target's
// Setup.exe or of the distribution: the machine ends as an uninstall that was not killed leaves it.
TEST_F(InstallUndoTest, KilledUninstallIsFinishedAtTheNextStart) {
  const QString root = installedMachine("un");
  const QString target = root + "/opt/Demo";
  ASSERT_TRUE(putBack(root));
  const ProcessRun plain = start(root, target + "/Setup.exe", {"/s"});
  ASSERT_EQ(plain.status, 0) << qPrintable(plain.out + plain.err);
  ASSERT_TRUE(deletionSettled(root));
  const QStringList uninstalled = machineShape(root);
  ASSERT_FALSE(uninstalled.contains("store names"));  // shape() keeps the first two words
  // What the installation had replaced is back.
  ASSERT_EQ(readFile("machines/un/opt/Demo/License.txt"), "the old licence\n");

  const char* const steps[] = {"uninstall-begun",        "uninstall-file-removed", "uninstall-files-removed",
                               "uninstall-folders-removed", "uninstall-group-removed", "uninstall-unregistered",
                               "uninstall-marked",       "uninstall-scheduled",    "uninstall-list-dropped"};
  for (const char* step : steps) {
    for (const bool throughTarget : {false, true}) {
      SCOPED_TRACE(std::string(step) + (throughTarget ? ", the target's Setup.exe" : ", the distribution"));
      ASSERT_TRUE(putBack(root));
      QProcessEnvironment env = environmentOf(root);
      env.insert("KORVEX_KILL_AT", step);
      const ProcessRun killed = RunChildProcess(target + "/Setup.exe", {"/s"}, root, env, 60000);
      ASSERT_EQ(killed.status, -1) << "not killed there: " << qPrintable(killed.out);
      WaitFor([&] { return QDir(root + "/tmp").entryList({"*Del_me*"}, QDir::Files).isEmpty(); });
      const ProcessRun next = throughTarget && QFileInfo::exists(target + "/Setup.exe")
                                  ? start(root, target + "/Setup.exe", {"/s"})
                                  : start(root, path("dist/Setup.exe"), {"/s", root + "/cancel.ini"});
      EXPECT_TRUE(next.out.contains("Uninstall finished OK.")) << qPrintable(next.out + next.err);
      EXPECT_TRUE(deletionSettled(root));
      EXPECT_EQ(machineShape(root), uninstalled) << qPrintable(next.out + next.err);
      if (HasFailure()) return;
    }
  }

}

// An uninstall killed at random moments of its whole run is finished by the next start of the
// target's Setup.exe or of the distribution, or (killed before it began) removed nothing.
TEST_F(InstallUndoTest, UninstallKilledAtRandomMomentsIsFinishedAtTheNextStart) {
  const QString root = installedMachine("unr");
  const QString target = root + "/opt/Demo";
  ASSERT_TRUE(putBack(root));
  const QStringList whole = machineShape(root);
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(start(root, target + "/Setup.exe", {"/s"}).status, 0);
  const qint64 wholeMs = std::max<qint64>(clock.elapsed(), 50);
  ASSERT_TRUE(deletionSettled(root));
  const QStringList uninstalled = machineShape(root);

  QRandomGenerator random(20270105);
  int taken = 0;
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(putBack(root));
    QProcess process;
    process.setProcessEnvironment(environmentOf(root));
    process.setWorkingDirectory(root);
    process.start(target + "/Setup.exe", {"/s"});
    ASSERT_TRUE(process.waitForStarted());
    if (!process.waitForFinished(int(random.bounded(quint32(wholeMs)))) && process.state() != QProcess::NotRunning)
      process.kill();
    if (process.state() != QProcess::NotRunning) {
      ASSERT_TRUE(process.waitForFinished(60000));
    }
    WaitFor([&] { return QDir(root + "/tmp").entryList({"*Del_me*"}, QDir::Files).isEmpty(); });
    const ProcessRun next = i % 2 == 1 && QFileInfo::exists(target + "/Setup.exe")
                                ? start(root, target + "/Setup.exe", {"/s"})
                                : start(root, path("dist/Setup.exe"), {"/s", root + "/cancel.ini"});
    // Killed before it began (while it read the design, say), it removed nothing.
    WaitFor([&] { return QDir(root + "/tmp").entryList({"*Del_me*"}, QDir::Files).isEmpty(); });
    if (machineShape(root) != whole) {
      ++taken;
      EXPECT_TRUE(deletionSettled(root));
      EXPECT_EQ(machineShape(root), uninstalled) << qPrintable(next.out + next.err);
    }
    if (HasFailure()) return;
  }
  RecordProperty("finished or taken up", taken);
}

// A run killed while it wrote the setup data of its target leaves that file empty: the target's
// Setup.exe started unattended finds no design, yet undoes the run and installs nothing.
TEST_F(InstallUndoTest, TargetWhoseSetupDataWasCutShortIsUndoneUnattended) {
  const QString root = makeMachine("cut");
  const QStringList before = machineSnapshot(root);
  const QString target = root + "/opt/Demo";
  const QByteArray registry = qgetenv("KORVEX_REGISTRY");
  qputenv("KORVEX_REGISTRY", QFile::encodeName(root + "/registry"));
  {
    InstallJournal journal;
    ASSERT_TRUE(journal.begin(target, "Demo Notes", "Demo Notes"));
    ASSERT_TRUE(journal.fileMade({target, {"Setup.exe"}}));
    ASSERT_TRUE(QFile::copy(path("dist/Setup.exe"), target + "/Setup.exe"));
    ASSERT_TRUE(journal.fileMade({target, {"setdata.ezz"}}));
    writeFile("machines/cut/opt/Demo/setdata.ezz", "");
    journal.sync();
  }  // killed here: the journal stays as it is
  qputenv("KORVEX_REGISTRY", registry);
  const ProcessRun next = start(root, target + "/Setup.exe", {"/s"});
  EXPECT_EQ(next.status, 2) << qPrintable(next.out + next.err);
  EXPECT_TRUE(next.out.contains("This folder holds an installation that did not finish")) << qPrintable(next.out);
  EXPECT_EQ(machineSnapshot(root), before) << qPrintable(next.out + next.err);
}

// A run that ended without finishing, as a killed process leaves it: its journal says what it made.
class UnfinishedRunWindowTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    layOutExample();
    writeFile("dist/Setup.exe", "#!/bin/sh\n");
    QFile::setPermissions(path("dist/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(IniProfile(path("dist/setdata.ezz")).writeString("main", "Ask_License", "0"));
    target = path("opt/Half");
    InstallJournal journal;
    ASSERT_TRUE(journal.begin(target, "Demo Notes", "Demo Notes"));
    ASSERT_TRUE(journal.folderMade({path(), {"opt"}}));
    ASSERT_TRUE(journal.folderMade({path(), {"opt", "Half"}}));
    ASSERT_TRUE(journal.fileMade({target, {"notes.sh"}}));
    writeFile("opt/Half/notes.sh", "half");
    ASSERT_TRUE(journal.fileMade({target, {"setdata.ezz"}}));
    ASSERT_TRUE(QFile::copy(path("dist/setdata.ezz"), target + "/setdata.ezz"));
    ASSERT_TRUE(journal.fileMade({target, {"Setup.exe"}}));
    ASSERT_TRUE(QFile::copy(path("dist/Setup.exe"), target + "/Setup.exe"));
  }
  void start(const QString& program) {
    state.ExecutablePath = program;
    newMainWindow();
    SetupMainForm->FormActivate();
  }
  QString target;
};

// The window says what it found and asks; a yes undoes it and the distribution installs as usual.
TEST_F(UnfinishedRunWindowTest, DistributionAsksAndUndoesFirst) {
  dlg.answer(mrYes);
  start(path("dist/Setup.exe"));
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_TRUE(dlg.shown[0].text.startsWith("The installation of Demo Notes into " + target + " did not finish"))
      << qPrintable(dlg.shown[0].text);
  EXPECT_FALSE(QFileInfo::exists(path("opt")));
  EXPECT_TRUE(SetupMainForm->StartInstButton1->isEnabled());
}

// A writer killed before its rename leaves a temporary beside the file it was replacing: the undo
// takes those of the files the run wrote, and nothing that only looks like one.
TEST_F(UnfinishedRunWindowTest, UndoTakesTheTemporariesOfFilesTheRunWrote) {
  writeFile("opt/Half/.setdata.ezz.Ab12Cd", "half written");
  writeFile("opt/Half/.mine.txt.Ab12Cd", "the user's");
  // A copy or an undo killed before its rename names its temporary by the same rule.
  const QString killedCopy = TemporaryNameBeside("notes.sh");
  writeFile("opt/Half/" + killedCopy, "half a copy");
  dlg.answer(mrYes);
  start(path("dist/Setup.exe"));
  EXPECT_FALSE(QFileInfo::exists(target + "/.setdata.ezz.Ab12Cd"));
  EXPECT_FALSE(QFileInfo::exists(target + "/" + killedCopy));
  EXPECT_FALSE(QFileInfo::exists(target + "/notes.sh"));
  EXPECT_EQ(readFile("opt/Half/.mine.txt.Ab12Cd"), "the user's");
}

// The copy a killed run left in its target never installs, whether the undo is taken or not.
TEST_F(UnfinishedRunWindowTest, HalfInstalledTargetNeverInstalls) {
  dlg.answer("uninstall-application", mrNo);  // the copy in the target is the uninstaller
  dlg.answer(mrNo);
  start(target + "/Setup.exe");
  EXPECT_FALSE(SetupMainForm->StartInstButton1->isEnabled());
  EXPECT_TRUE(QFileInfo(target + "/notes.sh").isFile());  // declined: offered again next time

  dlg.answer(mrYes);
  start(target + "/Setup.exe");
  EXPECT_FALSE(SetupMainForm->StartInstButton1->isEnabled());
  EXPECT_FALSE(QFileInfo::exists(path("opt")));
}

// Killed before it wrote the setup data: the copy in the target finds none, and still undoes.
TEST_F(UnfinishedRunWindowTest, TargetWithoutSetupDataStillUndoes) {
  ASSERT_TRUE(QFile::remove(target + "/setdata.ezz"));
  dlg.answer("uninstall-application", mrNo);  // the copy in the target is the uninstaller
  dlg.answer(mrYes);
  start(target + "/Setup.exe");
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_TRUE(dlg.shown[0].text.contains("did not finish")) << qPrintable(dlg.shown[0].text);
  EXPECT_FALSE(QFileInfo::exists(path("opt")));
  EXPECT_FALSE(SetupMainForm->StartInstButton1->isEnabled());
}

// A new installation into the target first undoes the unfinished one, whose journal it would
// otherwise write over.
TEST_F(UnfinishedRunWindowTest, NewInstallationIntoTheTargetUndoesTheOldRunFirst) {
  dlg.answer(mrNo);  // not at the start
  start(path("dist/Setup.exe"));
  ASSERT_TRUE(QFileInfo(target + "/notes.sh").isFile());
  SetupMainForm->PathEdit1->setText(target);
  dlg.answer(mrYes);  // install this application
  dlg.answer(mrYes);  // use the existing folder, should it be asked
  dlg.answer("run-application", mrNo);
  SetupMainForm->StartInstButton1->click();
  EXPECT_TRUE(ReportLines().contains("Unfinished installation into " + target + " undone: 3 files removed, 0 restored"))
      << qPrintable(ReportLines().join('\n'));
}
