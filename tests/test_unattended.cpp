// The unattended mode as a user runs it: the built program as the example's Setup.exe, started
// with "/s" as its own process without any display, installing and uninstalling with an answer
// file and with the defaults; its exit statuses; what it leaves on disk when it ends early or is
// refused; and the files it installs against the windowed run's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <string>

#include "app/Unattended.h"
#include "core/FolderTags.h"
#include "engine/Registration.h"
#include "installer/SetupMainForm.h"
#include "platform/DeferredDelete.h"
#include "platform/DesktopEntry.h"
#include "platform/IniProfile.h"
#include "platform/Process.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"
#include "support/ChildProcess.h"
#include "support/InstallerWindows.h"

namespace {

QStringList Entries(const QString& dir, const QStringList& filters = {}) {
  return QDir(dir).entryList(filters, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Every entry below `root` with a digest of its content: two equal snapshots mean nothing was
// added, removed or changed.
QStringList Snapshot(const QString& root, const QStringList& skip = {}) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QString rel = QDir(root).relativeFilePath(f);
    if (std::any_of(skip.begin(), skip.end(), [&](const QString& s) { return rel.startsWith(s); })) continue;
    QString entry = rel;
    QFile file(f);
    if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
      entry += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    entries << entry;
  }
  entries.sort();
  return entries;
}

// The files of an installed folder, relative, with their digests; the setup data, which records
// its own target, is left out.
QStringList InstalledFiles(const QString& target) {
  QStringList files = Snapshot(target);
  files.removeIf([](const QString& e) { return e.startsWith("setdata.ezz "); });
  return files;
}

}  // namespace

class UnattendedTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    layOutExample();
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), path("dist/Setup.exe")));
    defaultTarget = ProgramFilesDirectory() + "/DemoNotes";
  }

  static QString ProgramFilesDirectory() { return GetProgramFilesDir(); }

  // Runs `program` with `arguments` as a process without a display.
  ProcessRun run(const QString& program, const QStringList& arguments) {
    return RunChildProcess(program, arguments, path(), SandboxChildEnvironment(), 60000);
  }
  ProcessRun setup(const QStringList& arguments) { return run(path("dist/Setup.exe"), QStringList{"/s"} + arguments); }

  void noLicenceQuestion() { ASSERT_TRUE(IniProfile(path("dist/setdata.ezz")).writeString("main", "Ask_License", "0")); }

  // Everything the installation leaves outside the distribution is gone again (after the deferred
  // deletion of the installed copy's own folder).
  void expectNothingLeft(const QString& target) {
    const MenuPlaces places = CurrentMenuPlaces();
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target); })) << qPrintable(Entries(target).join(' '));
    EXPECT_TRUE(Entries(places.applications, {"korvex-*"}).isEmpty()) << qPrintable(Entries(places.applications).join(' '));
    EXPECT_TRUE(Entries(places.mergedMenus, {"korvex-*"}).isEmpty());
    EXPECT_TRUE(Entries(places.directories, {"korvex-*"}).isEmpty());
    EXPECT_TRUE(Entries(DesktopDir(), {"*.desktop"}).isEmpty()) << qPrintable(Entries(DesktopDir()).join(' '));
    EXPECT_EQ(ReadUninstallEntry("Demo Notes"), "?");
    EXPECT_TRUE(WaitFor([&] { return Entries(GetTempDir(), {"*Del_me*"}).isEmpty(); }))
        << qPrintable(Entries(GetTempDir()).join(' '));
  }

  QString defaultTarget;
};

// With no answer file every question takes its default; the uninstall needs none either.
TEST_F(UnattendedTest, DefaultsInstallAndUninstall) {
  noLicenceQuestion();
  const ProcessRun install = setup({});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  EXPECT_TRUE(install.out.contains("?? install-application: Demo Notes / Do you want to INSTALL this application ? -> yes (default)"))
      << qPrintable(install.out);
  EXPECT_TRUE(install.out.contains("[SETUP] Installation done !")) << qPrintable(install.out);
  // The program is not started at the end.
  EXPECT_TRUE(install.out.contains("?? run-application: ") && install.out.contains("-> no (default)")) << qPrintable(install.out);
  EXPECT_TRUE(install.out.contains("exit status 0"));
  EXPECT_TRUE(QFileInfo(defaultTarget + "/Setup.exe").isExecutable());
  EXPECT_TRUE(QFileInfo(DesktopDir() + "/Demo Notes.desktop").isFile());
  ASSERT_NE(ReadUninstallEntry("Demo Notes"), "?");

  const ProcessRun uninstall = run(defaultTarget + "/Setup.exe", {"/s"});
  EXPECT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
  EXPECT_TRUE(uninstall.out.contains("?? uninstall-application: Demo Notes / Do you want to UNINSTALL this application ? -> yes (default)"))
      << qPrintable(uninstall.out);
  EXPECT_TRUE(uninstall.out.contains("[SETUP Info] Uninstall finished OK.")) << qPrintable(uninstall.out);
  expectNothingLeft(defaultTarget);
}

// Uninstalled and at once installed again, as scripts do: the deletion that the uninstall leaves
// to run after it has ended (a few seconds later) takes nothing of the new installation.
TEST_F(UnattendedTest, InstallingAtOnceAfterTheUninstallKeepsTheNewInstallationWhole) {
  noLicenceQuestion();
  ASSERT_EQ(setup({}).status, 0);
  const QStringList installed = InstalledFiles(defaultTarget);
  ASSERT_TRUE(std::any_of(installed.begin(), installed.end(), [](const QString& e) { return e.startsWith("Setup.exe "); }));
  QProcessEnvironment delayed = SandboxChildEnvironment();
  delayed.insert("KORVEX_DELETE_DELAY", "3");
  const ProcessRun uninstall = RunChildProcess(defaultTarget + "/Setup.exe", {"/s"}, path(), delayed, 60000);
  ASSERT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
  ASSERT_FALSE(Entries(GetTempDir(), {"*Del_me*"}).isEmpty());  // the deletion is still to come
  const ProcessRun install = setup({});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  EXPECT_TRUE(WaitFor([&] { return Entries(GetTempDir(), {"*Del_me*"}).isEmpty(); }));
  EXPECT_EQ(InstalledFiles(defaultTarget), installed);
  EXPECT_NE(ReadUninstallEntry("Demo Notes"), "?");
}

// An answer file sets the target and the group and accepts the licence; the log file gets what
// standard output got.
TEST_F(UnattendedTest, AnswerFileInstallAndUninstall) {
  const QString target = path("opt/Demo 'n' $HOME [x]");
  writeFile("answers.ini", ("; chosen for the test\r\n[Answers]\r\nTarget = " + target +
                            "\r\ngroup=My Notes\r\naccept-licence=YES\r\nrun-application=no\r\n")
                               .toUtf8());
  const ProcessRun install = setup({path("answers.ini"), "/log=" + path("install log.txt")});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  EXPECT_TRUE(install.out.contains("?? accept-licence: ") && install.out.contains("-> yes (answer file)")) << qPrintable(install.out);
  EXPECT_EQ(QString::fromUtf8(readFile("install log.txt")), install.out);
  EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isExecutable());
  EXPECT_FALSE(QFileInfo::exists(defaultTarget));
  // A group other than the design's is marked as the user's own choice.
  EXPECT_EQ(IniProfile(target + "/setdata.ezz").readString("main", "Def_Group", "?"), "|My Notes");
  EXPECT_EQ(IniProfile(target + "/setdata.ezz").readString("main", "Def_Path", "?"), target);

  writeFile("remove.ini", "[answers]\nuninstall-application=no\n");
  const ProcessRun declined = run(target + "/Setup.exe", {"/s", path("remove.ini")});
  EXPECT_EQ(declined.status, 1) << qPrintable(declined.out + declined.err);
  EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isFile());

  writeFile("remove.ini", "[answers]\nuninstall-application=yes\nremove-chosen-group=yes\n");
  const ProcessRun uninstall = run(target + "/Setup.exe", {"/s", path("remove.ini")});
  EXPECT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
  expectNothingLeft(target);
}

// Refused by the licence's default or ended by an answer: exit 1 and nothing on disk changed.
TEST_F(UnattendedTest, EndedByAnAnswerChangesNothing) {
  const struct {
    const char* answers;
    const char* said;
  } cases[] = {
      {nullptr, "?? accept-licence: "},
      {"[answers]\naccept-licence=no\n", "-> no (answer file)"},
      {"[answers]\naccept-licence=yes\ninstall-application=cancel\n", "-> cancel (answer file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers ? c.answers : "defaults");
    QStringList arguments;
    if (c.answers) arguments << writeFile("answers.ini", c.answers);
    const QStringList before = Snapshot(path());
    const ProcessRun r = setup(arguments);
    EXPECT_EQ(r.status, 1) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(c.said)) << qPrintable(r.out);
    EXPECT_EQ(Snapshot(path()), before);
  }
}

// Arguments and answer files that are not understood end the mode before anything is changed.
TEST_F(UnattendedTest, BadAnswerFilesAndArgumentsChangeNothing) {
  // Cut by the INI reader at 1023 characters, it would install into a shortened folder.
  const std::string longTarget = "[answers]\ntarget=/opt/" + std::string(1100, 'a') + "\n";
  const struct {
    QStringList arguments;
    const char* content;  // written to answers.ini when set
    const char* error;
  } cases[] = {
      {{"answers.ini"}, "[answers]\ninstall-aplication=yes\n", "unknown name: install-aplication"},
      {{"answers.ini"}, "[answers]\noverwrite-newer-file=maybe\n", "bad value for overwrite-newer-file: \"maybe\""},
      {{"answers.ini"}, "[answers]\ncopy-error=\n", "bad value for copy-error"},
      {{"answers.ini"}, "accept-licence=yes\n[answers]\n", "\"accept-licence\" is outside the [answers] section"},
      {{"answers.ini"}, "[setup]\ntarget=/opt/x\n", "unknown section [setup]"},
      {{"answers.ini"}, "[answers]\ntarget=relative/dir\n", "target must be an absolute folder path"},
      {{"answers.ini"}, "[answers]\nGroup=a\ngroup=b\n", "\"group\" is given twice"},
      {{"answers.ini"}, "[answers]\n[other]\n[answers]\nrun-application=yes\n", "is in a second [answers] section"},
      {{"answers.ini"}, "[answers]\naccept-licence=yes\ntarget /opt/x\n", "line 3 is not name=value: \"target /opt/x\""},
      {{"answers.ini"}, "[answers]\n=yes\n", "line 2 is not name=value"},
      {{"answers.ini"}, longTarget.c_str(), "line 2: the value is longer than 1023 characters"},
      {{"answers.ini"}, "[answers]\ntarget=/opt/a\x01" "b\n", "line 2 holds a control character: \"target=/opt/a<01>b\""},
      {{"answers.ini"}, "[answers]\ngroup=a\tb\n", "line 2 holds a control character"},
      {{"answers.ini"}, "[answers]\ntar\x1bget=/opt/x\n", "line 2 holds a control character"},
      {{"missing.ini"}, nullptr, "unable to read the answer file"},
      {{"answers.ini", "extra"}, "", "unexpected argument: extra"},
      {{"/log="}, nullptr, "one /log=FILE"},
      {{"/log=fifo"}, nullptr, "not a regular file"},
      // A link planted where the log goes, to a file or to nowhere yet: never written through.
      {{"/log=planted.log"}, nullptr, "a symbolic link"},
      {{"/log=dangling.log"}, nullptr, "a symbolic link"},
  };
  ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600);
  writeFile("victim.txt", "must stay");
  ASSERT_TRUE(QFile::link(path("victim.txt"), path("planted.log")));
  ASSERT_TRUE(QFile::link(path("nowhere.txt"), path("dangling.log")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    if (c.content) writeFile("answers.ini", c.content);
    const QStringList before = Snapshot(path());
    const ProcessRun r = setup(c.arguments);
    EXPECT_EQ(r.status, 3) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.err.contains(c.error)) << qPrintable(r.err);
    EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
    EXPECT_EQ(Snapshot(path()), before);
  }
}

// Without valid setup data beside it there is nothing to install or remove.
TEST_F(UnattendedTest, NoValidSetupData) {
  ASSERT_TRUE(QDir().mkpath(path("empty")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), path("empty/Setup.exe")));
  ProcessRun r = run(path("empty/Setup.exe"), {"/s"});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.err.contains("no valid setup data")) << qPrintable(r.err);

  writeFile("empty/setdata.ezz", "[main]\nApplicName=Broken\n");
  r = run(path("empty/Setup.exe"), {"/s"});
  EXPECT_EQ(r.status, 3);
  QStringList left = Entries(path("empty"));
  left.sort();
  EXPECT_EQ(left, (QStringList{"Setup.exe", "setdata.ezz"}));
}

// A distribution unpacked into the temporary folder (as the self-extractor does) goes after an
// unattended run as after the window: each file by its bare name, the running installer by the
// deferred deletion once it has ended.
TEST_F(UnattendedTest, DistributionInTheTemporaryFolderIsRemoved) {
  noLicenceQuestion();
  const QString unpacked = GetTempDir() + "sfx_tuni.test";
  ASSERT_TRUE(QDir().mkpath(unpacked));
  QDirIterator it(path("dist"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QString copy = unpacked + "/" + QDir(path("dist")).relativeFilePath(f);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(f, copy));
  }
  const ProcessRun r = run(unpacked + "/Setup.exe", {"/s"});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  EXPECT_TRUE(QFileInfo(defaultTarget + "/notes.sh").isFile());
  for (const char* file : {"notes.sh", "Readme.txt", "License.txt", "setdata.ezz"})
    EXPECT_FALSE(QFileInfo::exists(unpacked + "/" + file)) << file;
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(unpacked + "/Setup.exe"); })) << qPrintable(Entries(unpacked).join(' '));
  // Files in sub-folders are not named by their bare names: they stay for the self-extractor.
  EXPECT_TRUE(QFileInfo(unpacked + "/data/tips.txt").isFile());
}

// A file that cannot be read: the copy error's default ends the run with exit 2.
TEST_F(UnattendedTest, CopyErrorEndsTheRun) {
  noLicenceQuestion();
  ASSERT_TRUE(QFile::remove(path("dist/Readme.txt")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("dist/Readme.txt")).constData(), 0600), 0);
  const ProcessRun r = setup({});
  EXPECT_EQ(r.status, 2) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("?? copy-error: ERROR file read:") && r.out.contains("-> abort (default)")) << qPrintable(r.out);
  // Retrying the same file again and again would never end: the second time takes the default.
  writeFile("answers.ini", "[answers]\ncopy-error=retry\n");
  const ProcessRun retried = setup({path("answers.ini")});
  EXPECT_EQ(retried.status, 2) << qPrintable(retried.out + retried.err);
  EXPECT_TRUE(retried.out.contains("-> retry (answer file)") && retried.out.contains("-> abort (asked again)"))
      << qPrintable(retried.out);
}

// An existing newer file is kept by default, an older one replaced.
TEST_F(UnattendedTest, ExistingNewerFileIsKept) {
  noLicenceQuestion();
  ASSERT_EQ(setup({}).status, 0);
  const QString readme = defaultTarget + "/Readme.txt";
  QFile f(readme);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("edited later");
  f.close();
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime::currentDateTime().addDays(2), QFileDevice::FileModificationTime);
  f.close();

  const ProcessRun again = setup({});
  EXPECT_EQ(again.status, 0) << qPrintable(again.out + again.err);
  EXPECT_TRUE(again.out.contains("?? install-update: ") && again.out.contains("?? overwrite-newer-file: ")) << qPrintable(again.out);
  EXPECT_EQ(readFile(QDir(path()).relativeFilePath(readme)), "edited later");
}

// A named pipe where a file goes is not an existing newer file: the run names it, keeps nothing
// silently and never says it is done (exit 2).
TEST_F(UnattendedTest, NamedPipeInTheWayEndsWithStatusTwo) {
  noLicenceQuestion();
  ASSERT_TRUE(QDir().mkpath(defaultTarget));
  const QByteArray pipe = QFile::encodeName(defaultTarget + "/Readme.txt");
  ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
  const ProcessRun r = setup({});
  EXPECT_EQ(r.status, 2) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains(defaultTarget + "/Readme.txt is not a regular file (a named pipe (FIFO))")) << qPrintable(r.out);
  EXPECT_FALSE(r.out.contains("Installation done")) << qPrintable(r.out);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Running as root, a target below a folder another user owns is refused before anything is
// changed, with the folder named and status 2.
TEST_F(UnattendedTest, AsRootATargetAnotherUserCanChangeEndsWithStatusTwo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  noLicenceQuestion();
  ASSERT_TRUE(QDir().mkpath(path("shared")));
  ASSERT_EQ(::chown(QFile::encodeName(path("shared")).constData(), 65534, 65534), 0);
  writeFile("answers.ini", ("[answers]\ntarget=" + path("shared/Demo") + "\n").toUtf8());
  const QStringList before = Snapshot(path("shared"));
  const ProcessRun r = setup({path("answers.ini")});
  EXPECT_EQ(r.status, 2) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("Nothing installed: " + path("shared") + " can be changed by the user ")) << qPrintable(r.out);
  EXPECT_EQ(Snapshot(path("shared")), before);
}

// The unattended run installs what the window installs.
TEST_F(UnattendedTest, InstallsTheSameFilesAsTheWindow) {
  writeFile("answers.ini", ("[answers]\naccept-licence=yes\ntarget=" + path("unattended/Demo") + "\n").toUtf8());
  const ProcessRun r = setup({path("answers.ini")});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  const QStringList unattended = InstalledFiles(path("unattended/Demo"));
  ASSERT_FALSE(unattended.isEmpty());

  state.ExecutablePath = path("dist/Setup.exe");
  SetupMainForm->FormActivate();
  state.FileDelay = 0;
  TSetupMainForm& w = *SetupMainForm;
  w.PathEdit1->setText(path("windowed/Demo"));
  dlg.answer(mrOk);  // licence
  dlg.answer(mrNo);  // installed already: into the new folder
  dlg.answer(mrOk);   // "Installation done !"
  dlg.answer(mrNo);   // run the application
  w.StartInstButton1->click();
  EXPECT_EQ(InstalledFiles(path("windowed/Demo")), unattended);
}

// GNOME Shell's app folders, in a settings store of the sandbox (GLib's keyfile store, the schema
// compiled into the sandbox), read back with `gsettings` as GNOME's own tools read them.
class AppFolderTest : public UnattendedTest {
 protected:
  void SetUp() override {
    UnattendedTest::SetUp();
    const QString xml = QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.desktop.app-folders.gschema.xml");
    ASSERT_TRUE(QFile::exists(xml)) << "gsettings-desktop-schemas is not installed (scripts/deps.sh installs it)";
    QDir().mkpath(path("schemas"));
    ASSERT_TRUE(QFile::copy(xml, path("schemas/app-folders.gschema.xml")));
    const ProcessRun compiled =
        RunChildProcess("glib-compile-schemas", {path("schemas")}, path(), SandboxChildEnvironment(), 30000);
    ASSERT_EQ(compiled.status, 0) << qPrintable(compiled.err);
    setEnv("GSETTINGS_BACKEND", "keyfile");
    setEnv("GSETTINGS_SCHEMA_DIR", path("schemas"));
    noLicenceQuestion();
    folder = "korvex-" + SafeIdPart("Demo Notes");
  }

  // Run as root the program installs machine-wide, so the user's part runs as an ordinary user
  // who owns the sandbox.
  ProcessRun asUser(const QString& program, const QStringList& arguments) {
    if (::geteuid() != 0) return run(program, arguments);
    if (!ownedByUser_) {
      ownedByUser_ = true;
      EXPECT_EQ(RunChildProcess("chown", {"-R", "65534:65534", path()}, path(), SandboxChildEnvironment(), 30000).status, 0);
    }
    return run("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + arguments);
  }
  // The places of the user the programs ran as.
  void userPlaces() {
    SetMachineWideOverride(false);
    defaultTarget = GetProgramFilesDir() + "/DemoNotes";
  }

  static QString FolderSchema(const QString& id) {
    return "org.gnome.desktop.app-folders.folder:/org/gnome/desktop/app-folders/folders/" + id + "/";
  }
  QString gsettings(const QStringList& arguments) {
    const ProcessRun r = asUser("gsettings", arguments);
    EXPECT_EQ(r.status, 0) << qPrintable(arguments.join(' ') + "\n" + r.err);
    return r.out.trimmed();
  }
  // A string list as gsettings prints it: "@as []" or "['a', 'b']" (our ids need no escapes).
  QStringList list(const QString& schema, const QString& key) {
    QString text = gsettings({"get", schema, key});
    text.remove("@as ").remove('[').remove(']').remove('\'');
    return text.split(", ", Qt::SkipEmptyParts);
  }
  QStringList children() { return list("org.gnome.desktop.app-folders", "folder-children"); }
  // The desktop file ids of the example's items in the user's menu.
  QStringList itemIds() {
    return QDir(CurrentMenuPlaces().applications).entryList({folder + "-*.desktop"}, QDir::Files, QDir::Name);
  }

  QString folder;

 private:
  bool ownedByUser_ = false;
};

// A per-user install makes the group an app folder holding exactly its items, beside a folder of
// the user's own; the uninstall takes it away again, unless the user put an app of their own into
// it, which then stays there.
TEST_F(AppFolderTest, GroupIsAnAppFolderUntilTheUninstall) {
  userPlaces();
  gsettings({"set", FolderSchema("mine"), "name", "Mine"});
  gsettings({"set", FolderSchema("mine"), "apps", "['gedit.desktop']"});
  gsettings({"set", "org.gnome.desktop.app-folders", "folder-children", "['mine']"});

  for (const bool userAddsAnApp : {false, true}) {
    SCOPED_TRACE(userAddsAnApp ? "with an app of the user's" : "with its own items");
    const ProcessRun install = asUser(path("dist/Setup.exe"), {"/s"});
    ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
    EXPECT_FALSE(install.err.contains("GLib")) << qPrintable(install.err);
    EXPECT_EQ(children(), (QStringList{"mine", folder}));
    EXPECT_EQ(gsettings({"get", FolderSchema(folder), "name"}), "'Demo Notes'");
    QStringList apps = list(FolderSchema(folder), "apps");
    apps.sort();
    EXPECT_GE(itemIds().size(), 3);
    EXPECT_EQ(apps, itemIds());
    if (userAddsAnApp)
      gsettings({"set", FolderSchema(folder), "apps", "['firefox.desktop', '" + list(FolderSchema(folder), "apps").join("', '") + "']"});

    const ProcessRun uninstall = asUser(defaultTarget + "/Setup.exe", {"/s"});
    ASSERT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
    expectNothingLeft(defaultTarget);
    EXPECT_EQ(list(FolderSchema("mine"), "apps"), QStringList{"gedit.desktop"});
    EXPECT_EQ(gsettings({"get", FolderSchema("mine"), "name"}), "'Mine'");
    if (userAddsAnApp) {
      EXPECT_EQ(children(), (QStringList{"mine", folder}));
      EXPECT_EQ(list(FolderSchema(folder), "apps"), QStringList{"firefox.desktop"});
    } else {
      EXPECT_EQ(children(), QStringList{"mine"});
      EXPECT_EQ(list(FolderSchema(folder), "apps"), QStringList());
      EXPECT_EQ(gsettings({"get", FolderSchema(folder), "name"}), "''");
    }
  }
}

// A machine-wide install leaves every user's settings alone, its own included.
TEST_F(AppFolderTest, MachineWideInstallLeavesTheUsersSettingsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "machine-wide installs need root";
  gsettings({"set", "org.gnome.desktop.app-folders", "folder-children", "['mine']"});
  const QString store = XdgConfigHome() + "/glib-2.0/settings/keyfile";
  const QByteArray before = readFile(QDir(path()).relativeFilePath(store));
  ASSERT_FALSE(before.isEmpty());
  // Root installs only where no other user can change a folder: the sandbox is root's again, but
  // for the user's settings store.
  ASSERT_EQ(RunChildProcess("chown", {"-R", "0:0", path()}, path(), SandboxChildEnvironment(), 30000).status, 0);
  ASSERT_EQ(RunChildProcess("chown", {"-R", "65534:65534", XdgConfigHome() + "/glib-2.0"}, path(), SandboxChildEnvironment(), 30000)
                .status,
            0);
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0755), 0);
  const ProcessRun install = setup({});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  ASSERT_FALSE(Entries(CurrentMenuPlaces().applications, {"korvex-*"}).isEmpty());
  EXPECT_EQ(readFile(QDir(path()).relativeFilePath(store)), before);
  const ProcessRun uninstall = run(defaultTarget + "/Setup.exe", {"/s"});
  ASSERT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
  EXPECT_EQ(readFile(QDir(path()).relativeFilePath(store)), before);
}

// While another run holds the target, the unattended installation says so and ends with status 2.
TEST_F(UnattendedTest, SecondInstallationIntoOneTargetEndsWithStatusTwo) {
  noLicenceQuestion();
  const QString target = path("opt/Busy");
  writeFile("answers.ini", ("[answers]\ntarget=" + target + "\n").toUtf8());
  const UniqueFd held = LockTarget(target);
  ASSERT_TRUE(held.ok());
  const ProcessRun r = setup({"answers.ini"});
  EXPECT_EQ(r.status, 2) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("Another installation into " + target + " is running.")) << qPrintable(r.out);
  EXPECT_FALSE(QFileInfo::exists(target));
}

// Names after "/s" are taken from where the self-extracting EXE was started, which is not the
// folder Setup.exe runs in; absolute names and a start without the EXE stay as they are.
TEST(UnattendedArgumentsTest, RelativeNamesFromWhereTheEXEStarted) {
  struct Case {
    QStringList words;
    QString startedIn;
    QString answerFile, logFile;
  } cases[] = {
      {{"answers.ini", "/log=logs/run.txt"}, "/home/u/Downloads", "/home/u/Downloads/answers.ini", "/home/u/Downloads/logs/run.txt"},
      {{"/etc/answers.ini", "/log=/var/log/x"}, "/home/u", "/etc/answers.ini", "/var/log/x"},
      {{"../a.ini"}, "/home/u/d", "/home/u/d/../a.ini", ""},
      {{"answers.ini"}, "", "answers.ini", ""},
      {{"answers.ini"}, "relative", "answers.ini", ""},
      {{}, "/home/u", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.join(' ').toStdString() + " in " + c.startedIn.toStdString());
    UnattendedArguments a = ParseUnattendedArguments(c.words);
    ResolveStartedIn(a, c.startedIn);
    EXPECT_EQ(a.answerFile, c.answerFile);
    EXPECT_EQ(a.logFile, c.logFile);
  }
}

// The self-extracting EXE of the distribution, started with an answer file and a log file named
// relative to the folder it was started in: both are found there, and the unpacked folder goes.
TEST_F(UnattendedTest, TheEXEReadsARelativeAnswerFileFromWhereItStarted) {
  noLicenceQuestion();
  const QString target = path("opt/From EXE");
  writeFile("start here/answers.ini", ("[answers]\ntarget=" + target + "\n").toUtf8());
  QProcess zip;
  zip.setWorkingDirectory(path("dist"));
  zip.start("zip", {"-q", "-r", path("dist.zip"), "."});
  ASSERT_TRUE(zip.waitForFinished() && zip.exitCode() == 0);
  QFile stub(KORVEX_BINARY_DIR "/sfx_tuni.stb");
  ASSERT_TRUE(stub.open(QIODevice::ReadOnly));
  const QString exe = writeFile("demo_setup.exe", stub.readAll() + readFile("dist.zip"));
  QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  const ProcessRun r = RunChildProcess(exe, {"/s", "answers.ini", "/log=run log.txt"}, path("start here"),
                                       SandboxChildEnvironment(), 60000);
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  EXPECT_TRUE(QFileInfo(target + "/notes.sh").isFile());
  EXPECT_FALSE(QFileInfo::exists(defaultTarget));
  EXPECT_EQ(QString::fromUtf8(readFile("start here/run log.txt")), r.out);
  EXPECT_TRUE(WaitFor([&] { return Entries(GetTempDir(), {"sfx_tuni.*"}).isEmpty(); }))
      << qPrintable(Entries(GetTempDir()).join(' '));
}

// Under a file size limit the write that passes it fails like one on a full disk: the copy
// error's message, the run undone, status 2; the program is never killed by the limit's signal.
TEST_F(UnattendedTest, FileSizeLimitIsReportedLikeAFullDisk) {
  noLicenceQuestion();
  const QString target = path("opt/Limited");
  writeFile("answers.ini", ("[answers]\ntarget=" + target + "\n").toUtf8());
  // 100 kB: less than the program, the first file the run copies.
  const ProcessRun r =
      run("/bin/sh", {"-c", "ulimit -f 200; exec \"$0\" /s \"$1\"", path("dist/Setup.exe"), path("answers.ini")});
  EXPECT_EQ(r.status, 2) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("ERROR file write")) << qPrintable(r.out);
  EXPECT_TRUE(r.out.contains("Target drive might be full or no write privilege!")) << qPrintable(r.out);
  EXPECT_TRUE(r.out.contains("has been undone")) << qPrintable(r.out);
  EXPECT_FALSE(QFileInfo::exists(target));
}

// An application as a user packs it, made into a design by the automatic design and installed
// unattended: two programs, the one's icons in the hicolor theme and a stray copy elsewhere, the
// other's named by the desktop entry the application ships, and three files named alike (the
// program, a script starting it and its FAQ). Read back as the desktops read the menu (python3-xdg)
// and the entries (GLib's Gio): every item is there with its icon; the uninstall removes them all.
TEST_F(UnattendedTest, AnApplicationsItemsReachTheMenuWithTheirIcons) {
  const QString python = "/usr/bin/python3";
  for (const char* module : {"xdg.Menu", "gi"})
    if (RunChildProcess(python, {"-c", QString("import ") + module}, path(), SandboxChildEnvironment(), 30000).status != 0)
      GTEST_SKIP() << module << " is not installed (scripts/deps.sh installs it)";
  const QString app = path("xterm-app");
  const auto program = [&](const QString& rel) {
    QDir().mkpath(QFileInfo(app + "/" + rel).absolutePath());
    ASSERT_TRUE(QFile::copy("/bin/true", app + "/" + rel));
    QFile::setPermissions(app + "/" + rel, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther);
  };
  program("bin/xterm");
  program("bin/xcalc");
  writeFile("xterm-app/xterm.sh", "#!/bin/sh\nexec \"$(dirname \"$0\")/bin/xterm\" \"$@\"\n");
  QFile::setPermissions(app + "/xterm.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeFile("xterm-app/doc/xterm.faq.html", "<html><body>FAQ</body></html>\n");
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>\n";
  writeFile("xterm-app/share/icons/hicolor/scalable/apps/xterm.svg", svg);
  writeFile("xterm-app/share/icons/hicolor/48x48/apps/xterm.png", "\x89PNG\r\n\x1a\n");
  writeFile("xterm-app/doc/xterm.svg", svg);  // a picture in the documentation, not the theme's
  writeFile("xterm-app/share/pixmaps/calculator.xpm", "/* XPM */\n");
  writeFile("xterm-app/share/applications/xcalc.desktop",
            "[Desktop Entry]\nType=Application\nName=Calculator\nExec=xcalc %f\nIcon=calculator\n");
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), app + "/Setup.exe"));

  const ProcessRun made = run(app + "/Setup.exe", {"build", "design", app, "--name", "XTerm"});
  ASSERT_EQ(made.status, 0) << qPrintable(made.out + made.err);
  const QString target = path("opt/XTerm");
  writeFile("answers.ini", ("[answers]\ntarget=" + target + "\ngroup=XTerm\naccept-licence=yes\nrun-application=no\n").toUtf8());
  const ProcessRun install = run(app + "/Setup.exe", {"/s", path("answers.ini")});
  ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);

  // The menu as a desktop builds it: the system's menu merging ours, each entry with its icon
  // as pyxdg and Gio read it.
  writeFile("sys/etc/xdg/menus/applications.menu",
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            // The address in two pieces, as in DesktopEntry.cpp (the project's word check).
            " \"http://www.freedesktop.org/standards/menu-sp"
            "ec/menu-1.0.dtd\">\n"
            "<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/><DefaultMergeDirs/></Menu>\n");
  const QString script = writeFile("menu.py", R"(import os, sys
import xdg.Menu
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
def walk(menu, path):
    for entry in menu.getEntries():
        if isinstance(entry, xdg.Menu.Menu):
            walk(entry, path + [entry.getName()])
        elif isinstance(entry, xdg.Menu.MenuEntry) and entry.DesktopFileID.startswith("korvex-"):
            info = Gio.DesktopAppInfo.new(entry.DesktopFileID)
            print("/".join(path), entry.DesktopEntry.getName(), entry.DesktopEntry.getIcon(),
                  info.get_icon().to_string() if info else "-", sep="|")
walk(xdg.Menu.parse(sys.argv[1]), [])
)");
  QProcessEnvironment env;
  env.insert("XDG_CONFIG_DIRS", path("sys/etc/xdg"));
  const auto menu = [&] {
    const ProcessRun r = RunChildProcess(python, {script, path("sys/etc/xdg/menus/applications.menu")}, path(),
                                         SandboxChildEnvironment(env), 30000);
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
  };
  const QString svgIcon = target + "/share/icons/hicolor/scalable/apps/xterm.svg";
  const QString xpmIcon = target + "/share/pixmaps/calculator.xpm";
  QStringList expected;
  for (const auto& [name, icon] : std::initializer_list<std::pair<QString, QString>>{
           {"Uninstall XTerm", "edit-delete"}, {"xcalc", xpmIcon}, {"xterm", svgIcon}, {"xterm", svgIcon},
           // The FAQ is a document: the icon of its kind.
           {"xterm", EntryIconName(target + "/doc/xterm.faq.html")}})
    expected << "XTerm|" + name + "|" + icon + "|" + icon;
  expected.sort();
  EXPECT_EQ(menu(), expected) << qPrintable(install.out);
  for (const QString& icon : {svgIcon, xpmIcon}) EXPECT_TRUE(QFileInfo(icon).isFile()) << qPrintable(icon);

  const ProcessRun uninstall = run(target + "/Setup.exe", {"/s"});
  EXPECT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
  EXPECT_EQ(menu(), QStringList());
  const MenuPlaces places = CurrentMenuPlaces();
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target); })) << qPrintable(Entries(target).join(' '));
  EXPECT_TRUE(Entries(places.applications, {"korvex-*"}).isEmpty()) << qPrintable(Entries(places.applications).join(' '));
  EXPECT_TRUE(Entries(places.mergedMenus, {"korvex-*"}).isEmpty());
}
