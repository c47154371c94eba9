// The shared runtime store: one read-only entry per runtime content that installations name by a
// link, counted in the registration store and let go of by the last uninstall; a damaged or half
// entry is never taken; what is not ours is never followed; and the program itself sharing one
// runtime between two products, from their installations to their uninstalls, with a kill
// during the first fill undone.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "base/AtomicWrite.h"
#include "core/RuntimeFiles.h"
#include "core/RuntimeStore.h"
#include "engine/InstallJournal.h"
#include "platform/IniProfile.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"

namespace {

const RuntimeManifest kManifest{{"libfixture-a.so.1", "plugins/platforms/libfixture-p.so"}, {"libc.so.6"}, {}};

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}
int RunShell(const QString& commands) {
  QProcess sh;
  sh.start("/bin/sh", {"-c", commands});
  return sh.waitForFinished() ? sh.exitCode() : -1;
}

}  // namespace

class RuntimeStoreTest : public SandboxTest {
 protected:
  // A runtime beside a Setup.exe in `folder`: a library, a plugin in a sub-folder, the manifest.
  void layOutRuntime(const QString& folder, const QByteArray& library = QByteArray(300 * 1024, 'a')) {
    writeFile(folder + "/korvex-runtime/libfixture-a.so.1", library);
    writeFile(folder + "/korvex-runtime/plugins/platforms/libfixture-p.so", "a plugin");
    writeFile(folder + "/korvex-runtime/manifest", FormatRuntimeManifest(kManifest));
  }
  // The runtime of `from` into the store for the target `to` (made first).
  QString put(const QString& from, const QString& to, QString* hash = nullptr) {
    QDir().mkpath(path(to));
    const RuntimeStorePlan plan = PlanRuntimeStore(path(from), path(to));
    if (!plan.usable()) return "not usable: " + plan.why;
    return PutRuntimeInStore(
        plan, path(from), path(to), [](const QString&, const QString&) { return true; }, hash);
  }
  QString linkOf(const QString& target) { return QFile::symLinkTarget(path(target + "/korvex-runtime")); }
  QStringList users(const QString& hash) { return RegValueNames(RuntimeUsersKey(hash)); }
};

TEST_F(RuntimeStoreTest, TwoTargetsShareOneReadOnlyEntryUntilTheLastLetsGo) {
  layOutRuntime("dist");
  QString hash;
  ASSERT_EQ(put("dist", "inst/A", &hash), "");
  ASSERT_EQ(put("dist", "inst/B"), "");
  const QString store = RuntimeStoreDir();
  EXPECT_EQ(store, systemRoot() + "/usr/local/lib/korvex/runtimes");  // as root, the machine's
  EXPECT_EQ(hash, RuntimeContentHash(path("dist/korvex-runtime")));
  EXPECT_EQ(hash.size(), 64);
  const QString entry = store + "/" + hash;
  EXPECT_EQ(linkOf("inst/A"), entry);
  EXPECT_EQ(linkOf("inst/B"), entry);
  // One copy, read-only, named by both links.
  EXPECT_EQ(Inode(path("inst/A/korvex-runtime/libfixture-a.so.1")),
            Inode(path("inst/B/korvex-runtime/libfixture-a.so.1")));
  EXPECT_EQ(ModeOf(entry), 0555u);
  EXPECT_EQ(ModeOf(entry + "/plugins/platforms"), 0555u);
  EXPECT_EQ(ModeOf(entry + "/libfixture-a.so.1"), 0444u);
  EXPECT_EQ(ModeOf(entry + "/manifest"), 0444u);
  EXPECT_EQ(ReadRuntimeManifest(path("inst/A")), kManifest);
  EXPECT_EQ(users(hash).size(), 2);
  EXPECT_EQ(Entries(store), QStringList({".lock", hash}));

  // The first uninstall: the entry stays for the other, the deletion takes the link alone.
  LetGoOfRuntime(path("inst/A"));
  EXPECT_EQ(users(hash).size(), 1);
  EXPECT_EQ(linkOf("inst/A"), entry);
  ASSERT_EQ(RunShell(InstallerDeleteCommand(path("inst/A"))), 0);
  EXPECT_FALSE(QFileInfo(path("inst/A/korvex-runtime")).isSymLink());
  EXPECT_EQ(Entries(store), QStringList({".lock", hash}));
  EXPECT_EQ(ReadRuntimeManifest(path("inst/B")), kManifest);

  // The last: the entry is set aside at once (no new installation takes it up), the running
  // uninstaller still finds it through its link, and the deletion removes both.
  LetGoOfRuntime(path("inst/B"));
  EXPECT_TRUE(users(hash).isEmpty());
  EXPECT_FALSE(RegKeyExists(RuntimeUsersKey(hash)));
  const QString unused = linkOf("inst/B");
  EXPECT_EQ(AtomicWriteTargetName(QFileInfo(unused).fileName()), hash + ".unused");
  EXPECT_EQ(ReadRuntimeManifest(path("inst/B")), kManifest);
  ASSERT_EQ(RunShell(InstallerDeleteCommand(path("inst/B"))), 0);
  EXPECT_FALSE(QFileInfo(path("inst/B/korvex-runtime")).isSymLink());
  EXPECT_EQ(Entries(store), QStringList{".lock"});
  EXPECT_FALSE(RegKeyExists("SOFTWARE\\Korvex\\Runtimes"));
}

// An entry under the runtime's name is taken only when it is whole; otherwise it is filled anew
// in its place, and the installations already naming it get the sound one.
TEST_F(RuntimeStoreTest, ADamagedEntryIsFilledAnew) {
  const struct {
    const char* what;
    const char* damage;  // a shell command run in the entry
  } cases[] = {
      {"a library cut short", "chmod u+w libfixture-a.so.1 && truncate -s 100 libfixture-a.so.1"},
      {"a library missing", "chmod u+w . && rm -f libfixture-a.so.1"},
      {"a manifest changed", "chmod u+w manifest && echo 'file other.so' >> manifest"},
      {"a library made writable", "chmod u+w libfixture-a.so.1"},
      {"a folder made writable", "chmod u+w plugins"},
      {"a link in place of a folder", "chmod u+w . && chmod -R u+w plugins && rm -r plugins && ln -s /tmp plugins"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    layOutRuntime("dist");
    QString hash;
    ASSERT_EQ(put("dist", "inst/A", &hash), "");
    const QString entry = RuntimeStoreDir() + "/" + hash;
    const ino_t before = Inode(entry + "/manifest");
    ASSERT_EQ(RunShell("cd " + entry + " && " + c.damage), 0);
    ASSERT_EQ(put("dist", "inst/B"), "");
    EXPECT_NE(Inode(entry + "/manifest"), before);
    EXPECT_EQ(QFileInfo(entry + "/libfixture-a.so.1").size(), 300 * 1024);
    EXPECT_FALSE(QFileInfo(entry + "/plugins").isSymLink());
    EXPECT_EQ(ReadRuntimeManifest(path("inst/A")), kManifest);
    EXPECT_EQ(Inode(path("inst/A/korvex-runtime/manifest")), Inode(path("inst/B/korvex-runtime/manifest")));
    EXPECT_EQ(Entries(RuntimeStoreDir()), QStringList({".lock", hash}));
    LetGoOfRuntime(path("inst/A"));
    LetGoOfRuntime(path("inst/B"));
    RunShell(InstallerDeleteCommand(path("inst/A")) + InstallerDeleteCommand(path("inst/B")));
    ASSERT_EQ(Entries(RuntimeStoreDir()), QStringList{".lock"});
  }
}

// What a killed run leaves is swept by the next one that holds the lock; a record whose target no
// longer links the entry does not keep it; another runtime gets an entry of its own.
TEST_F(RuntimeStoreTest, LeftoversAndStaleUsersDoNotCount) {
  layOutRuntime("dist");
  layOutRuntime("dist2", QByteArray(300 * 1024, 'b'));
  QString hash, other;
  ASSERT_EQ(put("dist", "inst/A", &hash), "");
  ASSERT_EQ(put("dist2", "inst/C", &other), "");
  EXPECT_NE(hash, other);
  const QString store = RuntimeStoreDir();
  const QString killedFill = AtomicWriteTempName(hash);
  writeFile(QDir(path()).relativeFilePath(store + "/" + killedFill + "/libfixture-a.so.1"), "half");
  ASSERT_EQ(put("dist", "inst/B"), "");
  EXPECT_FALSE(QFileInfo::exists(store + "/" + killedFill));
  EXPECT_EQ(users(hash).size(), 2);

  // The user removed A's folder by hand: B's uninstall is the last.
  ASSERT_TRUE(QDir(path("inst/A")).removeRecursively());
  LetGoOfRuntime(path("inst/B"));
  EXPECT_FALSE(QFileInfo::exists(store + "/" + hash));
  EXPECT_TRUE(users(hash).isEmpty());
  // The undo of a run that took up an entry and was killed: the record goes with the link.
  ASSERT_TRUE(QFile::remove(path("inst/C/korvex-runtime")));
  SettleRuntimeUse(store, other, path("inst/C"));
  EXPECT_FALSE(QFileInfo::exists(store + "/" + other));
  EXPECT_FALSE(RegKeyExists(RuntimeUsersKey(other)));
}

TEST_F(RuntimeStoreTest, WhereTheStoreIsNotUsed) {
  layOutRuntime("dist");
  QDir().mkpath(path("inst/Own/korvex-runtime"));
  // No runtime, or a folder of its own from an installation before the store: the copy as before.
  EXPECT_FALSE(PlanRuntimeStore(path("inst"), path("inst/Own")).usable());
  EXPECT_TRUE(PlanRuntimeStore(path("dist"), path("inst/Own")).why.contains("is not a link into the runtime store"));
  // As root, a store place another user can change.
  QDir().mkpath(systemRoot() + "/usr/local/lib");
  ASSERT_EQ(::chmod(QFile::encodeName(systemRoot() + "/usr/local/lib").constData(), 0777), 0);
  QDir().mkpath(path("inst/New"));
  EXPECT_TRUE(PlanRuntimeStore(path("dist"), path("inst/New")).why.contains("can be changed by every user"));
  ASSERT_EQ(::chmod(QFile::encodeName(systemRoot() + "/usr/local/lib").constData(), 0755), 0);
  // A store that cannot be made: nothing is left behind, the target gets no link.
  writeFile("sys/usr/local/lib/korvex", "a file where the folder goes");
  EXPECT_TRUE(put("dist", "inst/New").startsWith("Unable to make folder: "));
  EXPECT_FALSE(QFileInfo::exists(path("inst/New/korvex-runtime")));
  EXPECT_TRUE(Entries(path("inst/New")).isEmpty());
}

// Only an installation's own link into a store is read through; anything else is not ours, and a
// removal takes a link itself, never what it names.
TEST_F(RuntimeStoreTest, OnlyItsOwnLinkIsFollowed) {
  layOutRuntime("dist");
  QString hash;
  ASSERT_EQ(put("dist", "inst/A", &hash), "");
  const QString entry = RuntimeStoreDir() + "/" + hash;
  layOutRuntime("victim");
  const struct {
    const char* what;
    QString text;
    uid_t owner;
  } links[] = {
      {"a link elsewhere", path("victim/korvex-runtime"), 0},
      {"a relative link into the store", QDir(path("inst/X")).relativeFilePath(entry), 0},
      {"a link with a .. step", RuntimeStoreDir() + "/../runtimes/" + hash, 0},
      {"a link of another user", entry, 65534},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.what);
    QDir().mkpath(path("inst/X"));
    ASSERT_TRUE(QFile::link(l.text, path("inst/X/korvex-runtime")));
    if (l.owner) {
      ASSERT_EQ(::lchown(QFile::encodeName(path("inst/X/korvex-runtime")).constData(), l.owner, l.owner), 0);
    }
    EXPECT_FALSE(RuntimeStoreLinkOf(path("inst/X")));
    EXPECT_FALSE(ReadRuntimeManifest(path("inst/X")));
    EXPECT_EQ(InstallerDeleteCommand(path("inst/X")), "");
    RemoveRuntime(path("inst/X"));
    EXPECT_TRUE(QFileInfo(path("inst/X/korvex-runtime")).isSymLink());
    ASSERT_TRUE(QFile::remove(path("inst/X/korvex-runtime")));
  }
  EXPECT_EQ(Entries(path("victim/korvex-runtime")).size(), 3);
  // The installation's own link goes itself; the entry stays for the store to let go of.
  RemoveRuntime(path("inst/A"));
  EXPECT_FALSE(QFileInfo::exists(path("inst/A/korvex-runtime")));
  EXPECT_TRUE(QFileInfo(entry + "/libfixture-a.so.1").isFile());
}

// The journal's entries of the store come back as written; a link text with a control character
// (never one a run wrote) is left out.
TEST_F(RuntimeStoreTest, JournalEntriesOfTheStore) {
  const QString target = path("opt/App");
  ASSERT_TRUE(QDir().mkpath(target));
  const QString hash(64, 'a');
  {
    InstallJournal journal;
    ASSERT_TRUE(journal.begin(target, "App", "Group"));
    EXPECT_TRUE(journal.runtimeStoreUsed({RuntimeStoreDir(), {hash}}));
    EXPECT_TRUE(journal.linkReplaced({target, {"korvex-runtime"}}, RuntimeStoreDir() + "/" + QString(64, 'b')));
    EXPECT_TRUE(journal.linkReplaced({target, {"korvex-runtime"}}, "/tmp/x\nK " + target + " planted 1 2 3 4"));
    ASSERT_TRUE(journal.sync());
    journal.close();
  }
  const JournalContent read = ReadJournal(TargetRecordDir(target) + "/run");
  ASSERT_EQ(read.entries.size(), 2);
  EXPECT_EQ(read.entries[0].kind, 'S');
  EXPECT_EQ(read.entries[0].place.root, RuntimeStoreDir());
  EXPECT_EQ(read.entries[0].place.parts, QStringList{hash});
  EXPECT_EQ(read.entries[1].kind, 'L');
  EXPECT_EQ(read.entries[1].place.full(), target + "/korvex-runtime");
  EXPECT_EQ(read.entries[1].linkText, RuntimeStoreDir() + "/" + QString(64, 'b'));
  EXPECT_EQ(read.refused.size(), 1);
}

// The program itself: two products of one runtime installed and uninstalled unattended, each
// machine a folder of its own.
class RuntimeStoreRunTest : public SandboxTest {
 protected:
  // A distribution of the example as `name`, with the built program as its Setup.exe and a
  // runtime of test files beside it (names no loader looks for: the program runs with the
  // system's Qt here; the portable check starts it with the system's Qt hidden).
  void layOutDistribution(const QString& folder, const QString& appName) {
    const QString example = QStringLiteral(KORVEX_SOURCE_DIR) + "/examples/demo";
    QDirIterator it(example, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      writeFile(folder + "/" + QDir(example).relativeFilePath(f), [&] {
        QFile in(f);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
      }());
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), path(folder + "/Setup.exe")));
    writeFile(folder + "/korvex-runtime/libfixture-a.so.1", QByteArray(400 * 1024, 'r'));
    writeFile(folder + "/korvex-runtime/plugins/platforms/libfixture-p.so", "a plugin");
    writeFile(folder + "/korvex-runtime/manifest", FormatRuntimeManifest(kManifest));
    IniProfile ini(path(folder + "/setdata.ezz"));
    EXPECT_TRUE(ini.writeString("main", "Ask_License", "0"));
    EXPECT_TRUE(ini.writeString("main", "ApplicName", appName));
  }
  QString machine(const QString& name) {
    const QString root = path("machines/" + name);
    for (const char* dir : {"home/Desktop", "home/.config", "tmp", "sys", "registry"})
      EXPECT_TRUE(QDir().mkpath(root + "/" + dir));
    for (const char* product : {"One", "Two"})
      writeFile("machines/" + name + "/" + product + ".ini",
                ("[answers]\ntarget=" + root + "/opt/" + product + "\n").toUtf8());
    writeFile("machines/" + name + "/cancel.ini", "[answers]\ninstall-application=cancel\n");
    return root;
  }
  static QProcessEnvironment environmentOf(const QString& root) { return MachineChildEnvironment(root); }
  ProcessRun start(const QString& root, const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = environmentOf(root);
    env.insert(extra);
    return RunChildProcess(program, arguments, root, env, 60000);
  }
  static QString storeOf(const QString& root) { return root + "/sys/usr/local/lib/korvex/runtimes"; }
  // The deferred deletion after an uninstall has run.
  static bool deleted(const QString& target) {
    return WaitFor([&] { return !QFileInfo::exists(target) && !QFileInfo(target).isSymLink(); });
  }
};

TEST_F(RuntimeStoreRunTest, TwoProductsShareOneRuntime) {
  layOutDistribution("one", "Demo Notes");
  layOutDistribution("two", "Other Notes");
  const QString root = machine("m");
  const ProcessRun first = start(root, path("one/Setup.exe"), {"/s", root + "/One.ini"});
  ASSERT_EQ(first.status, 0) << qPrintable(first.out + first.err);
  const ProcessRun second = start(root, path("two/Setup.exe"), {"/s", root + "/Two.ini"});
  ASSERT_EQ(second.status, 0) << qPrintable(second.out + second.err);
  const QString one = root + "/opt/One", two = root + "/opt/Two";
  // The second copied nothing: one file under both links, in the store.
  for (const QString& target : {one, two}) {
    EXPECT_TRUE(QFileInfo(target + "/korvex-runtime").isSymLink()) << qPrintable(target);
    EXPECT_TRUE(QFile::symLinkTarget(target + "/korvex-runtime").startsWith(storeOf(root) + "/"));
  }
  EXPECT_EQ(Inode(one + "/korvex-runtime/libfixture-a.so.1"), Inode(two + "/korvex-runtime/libfixture-a.so.1"));
  EXPECT_EQ(Entries(storeOf(root)).size(), 2);  // the entry and the lock

  // One uninstalled: the runtime stays, and the other still starts from it.
  const ProcessRun uninstallOne = start(root, one + "/Setup.exe", {"/s"});
  ASSERT_EQ(uninstallOne.status, 0) << qPrintable(uninstallOne.out + uninstallOne.err);
  EXPECT_TRUE(deleted(one)) << qPrintable(Entries(one).join(' '));
  EXPECT_EQ(Entries(storeOf(root)).size(), 2);
  EXPECT_EQ(QFileInfo(two + "/korvex-runtime/libfixture-a.so.1").size(), 400 * 1024);
  const ProcessRun uninstallTwo = start(root, two + "/Setup.exe", {"/s"});
  ASSERT_EQ(uninstallTwo.status, 0) << qPrintable(uninstallTwo.out + uninstallTwo.err);
  EXPECT_TRUE(deleted(two)) << qPrintable(Entries(two).join(' '));
  // The store is empty again, and counts nobody.
  EXPECT_TRUE(WaitFor([&] { return Entries(storeOf(root)) == QStringList{".lock"}; }))
      << qPrintable(Entries(storeOf(root)).join(' '));
  QFile store(root + "/registry/store");
  ASSERT_TRUE(store.open(QIODevice::ReadOnly));
  EXPECT_FALSE(store.readAll().contains("Korvex\\Runtimes"));
}

// Killed while it fills the store for the first time, or before the link names the entry: the
// next start undoes it, and the store holds no entry, no half one and no user.
TEST_F(RuntimeStoreRunTest, AKillDuringTheFirstFillIsUndone) {
  layOutDistribution("one", "Demo Notes");
  for (const char* step : {"store-filled", "store-user-added", "store-link-made"}) {
    SCOPED_TRACE(step);
    const QString root = machine(step);
    QProcessEnvironment kill;
    kill.insert("KORVEX_KILL_AT", step);
    const ProcessRun killed = start(root, path("one/Setup.exe"), {"/s", root + "/One.ini"}, kill);
    ASSERT_EQ(killed.status, -1) << "not killed there: " << qPrintable(killed.out + killed.err);
    const ProcessRun next = start(root, path("one/Setup.exe"), {"/s", root + "/cancel.ini"});
    EXPECT_TRUE(next.out.contains("undone")) << qPrintable(next.out + next.err);
    EXPECT_FALSE(QFileInfo::exists(root + "/opt/One"));
    EXPECT_EQ(Entries(storeOf(root)), QStringList{".lock"});
    QFile store(root + "/registry/store");
    if (store.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(store.readAll().contains("Korvex\\Runtimes"));
    }
  }
}

// A store that cannot be written: the installation copies the runtime as before, and its
// uninstall removes that copy.
TEST_F(RuntimeStoreRunTest, FallsBackToACopy) {
  layOutDistribution("one", "Demo Notes");
  const QString root = machine("m");
  writeFile("machines/m/sys/usr/local/lib/korvex", "a file where the store's folder goes");
  const ProcessRun install = start(root, path("one/Setup.exe"), {"/s", root + "/One.ini"});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  const QString one = root + "/opt/One";
  EXPECT_FALSE(QFileInfo(one + "/korvex-runtime").isSymLink());
  EXPECT_EQ(QFileInfo(one + "/korvex-runtime/libfixture-a.so.1").size(), 400 * 1024);
  const ProcessRun uninstall = start(root, one + "/Setup.exe", {"/s"});
  ASSERT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
  EXPECT_TRUE(deleted(one)) << qPrintable(Entries(one).join(' '));
}

// The last uninstall killed as it sets the entry aside: the next start of the target's Setup.exe
// finishes it, and the store ends empty.
TEST_F(RuntimeStoreRunTest, AKillWhileTheLastUninstallLetsGoIsFinished) {
  layOutDistribution("one", "Demo Notes");
  const QString root = machine("m");
  const ProcessRun install = start(root, path("one/Setup.exe"), {"/s", root + "/One.ini"});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  const QString one = root + "/opt/One";
  QProcessEnvironment kill;
  kill.insert("KORVEX_KILL_AT", "store-set-aside");
  const ProcessRun killed = start(root, one + "/Setup.exe", {"/s"}, kill);
  ASSERT_EQ(killed.status, -1) << "not killed there: " << qPrintable(killed.out + killed.err);
  const ProcessRun next = start(root, one + "/Setup.exe", {"/s"});
  EXPECT_EQ(next.status, 0) << qPrintable(next.out + next.err);
  EXPECT_TRUE(deleted(one)) << qPrintable(Entries(one).join(' '));
  EXPECT_TRUE(WaitFor([&] { return Entries(storeOf(root)) == QStringList{".lock"}; }))
      << qPrintable(Entries(storeOf(root)).join(' '));
}

// An update whose runtime differs links the new entry and lets go of the old one once it has
// finished; killed before that, it is undone to the earlier installation's link and entry.
TEST_F(RuntimeStoreRunTest, AnUpdateWithAnotherRuntimeMovesToItsEntry) {
  layOutDistribution("one", "Demo Notes");
  layOutDistribution("newer", "Demo Notes");
  writeFile("newer/korvex-runtime/libfixture-a.so.1", QByteArray(400 * 1024, 'n'));
  writeFile("update.ini", "[answers]\ninstall-update=yes\n");
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed before the end" : "to the end");
    const QString root = machine(killed ? "killed" : "whole");
    const QString one = root + "/opt/One";
    const ProcessRun install = start(root, path("one/Setup.exe"), {"/s", root + "/One.ini"});
    ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
    const QString before = QFile::symLinkTarget(one + "/korvex-runtime");
    QProcessEnvironment kill;
    if (killed) kill.insert("KORVEX_KILL_AT", "finish-begin");
    const ProcessRun update = start(root, path("newer/Setup.exe"), {"/s", path("update.ini")}, kill);
    if (killed) {
      ASSERT_EQ(update.status, -1) << qPrintable(update.out + update.err);
      EXPECT_NE(QFile::symLinkTarget(one + "/korvex-runtime"), before);  // the new entry, for now
      const ProcessRun next = start(root, path("one/Setup.exe"), {"/s", root + "/cancel.ini"});
      EXPECT_TRUE(next.out.contains("undone")) << qPrintable(next.out + next.err);
      EXPECT_EQ(QFile::symLinkTarget(one + "/korvex-runtime"), before);
      EXPECT_EQ(readFile("machines/killed/opt/One/korvex-runtime/libfixture-a.so.1"), QByteArray(400 * 1024, 'r'));
    } else {
      ASSERT_EQ(update.status, 0) << qPrintable(update.out + update.err);
      EXPECT_NE(QFile::symLinkTarget(one + "/korvex-runtime"), before);
      EXPECT_EQ(readFile("machines/whole/opt/One/korvex-runtime/libfixture-a.so.1"), QByteArray(400 * 1024, 'n'));
    }
    // One entry only: the one the installation names.
    EXPECT_EQ(Entries(storeOf(root)),
              QStringList({".lock", QFileInfo(QFile::symLinkTarget(one + "/korvex-runtime")).fileName()}));
  }
}

// A target on another file system than the store gets a copy as before. The other file system is
// a tmpfs mounted in a mount namespace of the installation's own, which ends with it.
TEST_F(RuntimeStoreRunTest, ATargetOnAnotherFileSystemGetsACopy) {
  if (QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
    GTEST_SKIP() << "a mount namespace of its own needs root here";
  layOutDistribution("one", "Demo Notes");
  const QString root = machine("m");
  const QString mounted = root + "/opt";
  ASSERT_TRUE(QDir().mkpath(mounted));
  // Installed, checked and uninstalled inside the namespace: the tmpfs goes with it.
  const QString script = QStringLiteral(
      "mount -t tmpfs -o mode=0755 tmpfs \"$1\" || exit 90\n"
      "\"$2\" /s \"$3\" || exit 91\n"
      "[ -d \"$1/One/korvex-runtime\" ] && [ ! -L \"$1/One/korvex-runtime\" ] || exit 92\n"
      "[ \"$(stat -c %s \"$1/One/korvex-runtime/libfixture-a.so.1\")\" = 409600 ] || exit 93\n"
      "\"$1/One/Setup.exe\" /s || exit 94\n"
      "for _ in $(seq 100); do [ -e \"$1/One\" ] || exit 0; sleep 0.1; done\n"
      "exit 95\n");
  const ProcessRun run = start(
      root, "unshare",
      {"-m", "--propagation", "private", "sh", "-c", script, "sh", mounted, path("one/Setup.exe"), root + "/One.ini"});
  EXPECT_EQ(run.status, 0) << qPrintable(run.out + run.err);
  // Nothing went into the store.
  EXPECT_TRUE(Entries(storeOf(root)).filter(QRegularExpression("^[0-9a-f]{64}$")).isEmpty())
      << qPrintable(Entries(storeOf(root)).join(' '));
}
