// The installation run on a distribution folder in the sandbox, with a front end held in plain
// fields: questions, passes, overwrite rules, errors, disks, expansion, the stop request and what
// the target holds afterwards.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "DesktopChecks.h"
#include "base/ControlText.h"
#include "base/Minisign.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/Publisher.h"
#include "core/StartFolder.h"
#include "core/ReportLog.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "engine/InstallRun.h"
#include "engine/JournalUndo.h"
#include "engine/Registration.h"
#include "platform/IniProfile.h"
#include "platform/Progman.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

namespace {

constexpr time_t kBaseTime = 1700000000;  // an even second

void SetTime(const QString& file, qint64 offset) {
  struct utimbuf times {time_t(kBaseTime + offset), time_t(kBaseTime + offset)};
  ::utime(QFile::encodeName(file).constData(), &times);
}

}  // namespace

class InstallRunTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    SetMachineWideOverride(false);
    dist = path("dist");
    state.SourceDir = dist;
    state.ExecutablePath = dist + "/Setup.exe";
    state.WinDir = path("win");
    state.WinSysDir = path("winsys");
    state.DocumentsDir = path("home/Documents");
    state.SpaceNeedKB = 10;
    state.FileDelay = 0;
    state.FileDelayHalf = 0;
    state.AppName = "Demo";  // as the start-up read it
    choices.target = path("inst/App");
    choices.group = "Demo Group";
    writeFile("dist/Setup.exe", "#!/bin/sh\necho setup\n");
    QFile::setPermissions(dist + "/Setup.exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setupLines = BuiltInSetupLines();
    WriteKey(setupLines, "ApplicName", "Demo");
    WriteKey(setupLines, "Def_Group", "Demo Group");
    // The product facts the uninstall entry is written with.
    WriteKey(setupLines, "Ver", "1.0");
    WriteKey(setupLines, "Producer", "Demo Works");
    WriteKey(setupLines, "Homepage", "https://demo.example.org");
  }

  // Writes the design with `outputList` into the distribution folder.
  void writeDesign(const QStringList& outputList) {
    writeFile("dist/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, outputList)));
  }
  // Starts the design as the program's start does, then runs the installation on it.
  InstallOutcome install() {
    LoadStartDesign(state, design);
    last = RunInstallation(state, design, choices, view);
    return last.outcome;
  }
  QString installed(const QString& rel) const { return choices.target + "/" + rel; }
  IniProfile installedDesign() const { return IniProfile(installed("setdata.ezz")); }

  QString dist;
  QStringList setupLines;
  Design design;
  InstallResult last;
  InstallChoices choices;
  ScriptedInstallView view{state};
};

TEST_F(InstallRunTest, InstallsEveryKindOfLine) {
  dlg.expect(box::kInstallationDone);
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  QFile::setPermissions(dist + "/tool.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
  writeFile("dist/data/colors.ini", "[c]\n");
  writeFile("dist/flat.txt", "lies flat in the source folder");
  writeFile("dist/shared.dat", "s");
  writeFile("dist/lib.so", "l");
  writeFile("dist/letter.txt", "d");
  writeFile("dist/app.cfg", "a");
  writeFile("inst/App/old.txt", "old");
  writeDesign({"\\.data", "\\.docs\\manual", "\\*Demo Letters", "!old.txt", ">tool.sh", ">readme.txt", "+SETUP.EXE",
          "+tool.sh,Demo Tool^", "-data\\colors.ini", "-sub\\flat.txt", "=shared.dat", "~lib.so",
          "*letter.txt", "\"app.cfg", ".uninstall-only", "#comment"});
  view.answers[question::kInstallApplication] = mrYes;

  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(view.askedNames(), QStringList{question::kInstallApplication});

  EXPECT_TRUE(QFileInfo(installed("data")).isDir());
  EXPECT_TRUE(QFileInfo(installed("docs/manual")).isDir());
  EXPECT_TRUE(QFileInfo(path("home/Documents/Demo Letters")).isDir());
  EXPECT_FALSE(QFileInfo::exists(installed("old.txt")));
  // Files keep the names they have in the distribution.
  EXPECT_EQ(QFile::permissions(installed("tool.sh")) & 0x7000, QFile::permissions(dist + "/tool.sh") & 0x7000);
  EXPECT_TRUE(QFileInfo(installed("data/colors.ini")).isFile());
  EXPECT_EQ(readFile("inst/App/sub/flat.txt"), "lies flat in the source folder");
  EXPECT_TRUE(QFileInfo(path("win/shared.dat")).isFile());
  EXPECT_TRUE(QFileInfo(path("winsys/lib.so")).isFile());
  EXPECT_TRUE(QFileInfo(path("home/Documents/letter.txt")).isFile());
  EXPECT_TRUE(QFileInfo(path("home/.config/app.cfg")).isFile());
  EXPECT_TRUE(QFileInfo(installed("Setup.exe")).isFile());
  EXPECT_TRUE(QFile::permissions(installed("Setup.exe")) & QFile::ExeOwner);

  const QStringList log = ReportLines();
  EXPECT_TRUE(log.contains("MD " + installed("data")));
  EXPECT_TRUE(log.contains("cp " + dist + "/flat.txt --> " + installed("sub/flat.txt")));
  EXPECT_TRUE(log.contains("DI " + installed("tool.sh") + ",Demo Tool^"));
  EXPECT_NE(std::find(view.statusTexts.begin(), view.statusTexts.end(), "FILE COPY DONE (8 files, 0 kB)"),
            view.statusTexts.end())
      << qPrintable(QStringList(view.statusTexts.begin(), view.statusTexts.end()).join('|'));
  for (int p : view.progress) EXPECT_GE(p, 2);
  // The pauses: 50 ms after each directory line, 100 ms between the passes, three of 500 ms
  // while finishing (Pause sleeps in sixteen slices from 64 ms on).
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50), 3);
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 6), 16);
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 31), 48);

  // The installed design starts the uninstall run and knows where it went.
  const IniProfile ini = installedDesign();
  EXPECT_EQ(ini.readString("main", "SpaceNeed", "?"), "-10");
  EXPECT_EQ(ini.readString("main", "Def_Path", "?"), choices.target);
  EXPECT_EQ(ini.readString("main", "All_Users", "?"), "0");
  EXPECT_EQ(ini.readString("main", "Def_Group", "?"), "Demo Group");
  EXPECT_EQ(ReadUninstallEntry("Demo"), choices.target + "/Setup.exe");
  EXPECT_FALSE(QDir(CurrentMenuPlaces().applications).entryList({"*.desktop"}, QDir::Files).isEmpty());
  EXPECT_FALSE(state.InstallRunning);
  EXPECT_EQ(view.exitCaption, "&ABORT Setup");
  EXPECT_EQ(view.minimised, 1);
  EXPECT_EQ(view.closed, 1);
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_EQ(dlg.last().caption, "SETUP");
  EXPECT_EQ(dlg.last().text, "Installation done !   ");
}

// The installer's runtime goes into the target with the installer copy; SpaceNeed counts it, so
// the progress of the copy pass counts the application's files against the rest.
TEST_F(InstallRunTest, TheRuntimeGoesWithTheInstaller) {
  writeFile("dist/app.bin", QByteArray(300 * 1024, 'a'));
  writeFile("dist/korvex-runtime/libQt6Core.so.6", QByteArray(700 * 1024, 'q'));
  writeFile("dist/korvex-runtime/manifest", "file libQt6Core.so.6\n");
  writeDesign({"-app.bin"});
  state.SpaceNeedKB = 300 + 700;
  view.answers[question::kInstallApplication] = mrYes;
  dlg.expect(box::kInstallationDone);
  ASSERT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(readFile("inst/App/korvex-runtime/libQt6Core.so.6"), readFile("dist/korvex-runtime/libQt6Core.so.6"));
  EXPECT_EQ(ReadRuntimeManifest(path("inst/App")), ReadRuntimeManifest(dist));
  ASSERT_FALSE(view.progress.empty());
  EXPECT_EQ(*std::max_element(view.progress.begin(), view.progress.end()), 100);

  // A runtime that cannot be written is an error: the uninstaller left there would not start
  // on a desktop without Qt.
  QDir(path("inst")).removeRecursively();
  state.InstallRunning = false;
  writeFile("inst/App/korvex-runtime", "a file where the folder goes");
  view.asked.clear();
  dlg.shown.clear();
  dlg.expect(box::kRuntimeNotCopied);
  install();
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_TRUE(std::any_of(dlg.shown.begin(), dlg.shown.end(), [](const ShownDialog& d) {
    return d.text.startsWith("Unable to make folder: ");
  }));
  EXPECT_TRUE(last.errors);
}

// The questions before anything is changed: which are asked, and where each answer leads.
TEST_F(InstallRunTest, QuestionPathsBeforeTheTargetIsTouched) {
  dlg.expect(box::kInstallationDone);
  writeFile("dist/a.txt", "a");
  writeDesign({"-a.txt"});
  const QString oldFolder = path("old/App");
  struct Case {
    const char* name;
    bool earlier;            // an earlier version is registered
    bool uninstallOld;       // UninstallOldVer
    QString target;          // the target field before the run
    std::map<QString, int> answers;
    QStringList asked;
    InstallOutcome outcome;
    QString finalTarget;
  } cases[] = {
      {"new install, cancelled", false, false, path("inst/App"), {{question::kInstallApplication, mrCancel}},
       {question::kInstallApplication}, InstallOutcome::Ended, path("inst/App")},
      {"existing group, cancelled", false, false, path("inst/App"),
       {{question::kInstallApplication, mrYes}, {question::kUseExistingGroup, mrCancel}},
       {question::kInstallApplication, question::kUseExistingGroup}, InstallOutcome::Ended, path("inst/App")},
      {"earlier version, old folder", true, false, path("inst/App"), {{question::kOldOrNewFolder, mrYes}},
       {question::kOldOrNewFolder}, InstallOutcome::Installed, oldFolder},
      {"earlier version, new folder", true, true, path("inst/App"),
       {{question::kUninstallOldVersion, mrNo}, {question::kOldOrNewFolder, mrNo}},
       {question::kUninstallOldVersion, question::kOldOrNewFolder}, InstallOutcome::Installed, path("inst/App")},
      {"earlier version, cancelled", true, false, path("inst/App"), {{question::kOldOrNewFolder, mrCancel}},
       {question::kOldOrNewFolder}, InstallOutcome::Ended, path("inst/App")},
      {"earlier version in another case", true, false, path("OLD/app"), {{question::kOldOrNewFolder, mrNo}},
       {question::kOldOrNewFolder}, InstallOutcome::Installed, path("OLD/app")},
      {"update in place", true, false, oldFolder, {{question::kInstallUpdate, mrYes}}, {question::kInstallUpdate},
       InstallOutcome::Installed, oldFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnregisterUninstallEntry("Demo");
    if (c.earlier) {
      writeFile("old/App/Setup.exe", "#!/bin/sh\n");
      RegisterUninstallEntry({"Demo", "0.9", "", "", oldFolder, {}});
    }
    QDir(path("inst")).removeRecursively();
    state.InstallRunning = false;
    state.UninstallOldVer = c.uninstallOld;
    choices.target = c.target;
    choices.listedGroups = {"Existing groups", "demo group"};
    view.answers = c.answers;
    view.asked.clear();
    EXPECT_EQ(install(), c.outcome);
    EXPECT_EQ(view.askedNames(), c.asked);
    EXPECT_EQ(choices.target, c.finalTarget);
  }
}

// The run takes the design the start loaded, whatever the file holds by then; a start that found
// no good design leaves nothing to install.
TEST_F(InstallRunTest, TheRunTakesTheDesignTheStartLoaded) {
  writeFile("dist/a.txt", "a");
  writeFile("dist/b.txt", "b");
  writeDesign({"-a.txt"});
  ASSERT_EQ(LoadStartDesign(state, design), DesignLoad::Loaded);
  writeDesign({"-b.txt"});
  view.answers[question::kInstallApplication] = mrYes;
  dlg.expect(box::kInstallationDone);
  ASSERT_EQ(RunInstallation(state, design, choices, view).outcome, InstallOutcome::Installed);
  EXPECT_TRUE(QFileInfo(installed("a.txt")).isFile());
  EXPECT_FALSE(QFileInfo::exists(installed("b.txt")));
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(installed("setdata.ezz"), fileLines));
  EXPECT_EQ(ParseSetupLines(fileLines).outputList, QStringList{"-a.txt"});

  // No good design at the start: the same error box as ever, and nothing is made.
  UnregisterUninstallEntry("Demo");
  QDir(path("inst")).removeRecursively();
  state.InstallRunning = false;
  writeFile("dist/setdata.ezz", "not a design");
  ASSERT_EQ(LoadStartDesign(state, design), DesignLoad::Bad);
  writeDesign({"-a.txt"});
  dlg.shown.clear();
  dlg.expect(box::kBadSetupData);
  EXPECT_EQ(RunInstallation(state, design, choices, view).outcome, InstallOutcome::Ended);
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_EQ(dlg.last().text, "ERROR in Setup Configuration !  ");
  EXPECT_FALSE(QFileInfo::exists(path("inst")));
}

// A signed disk distribution: the signature of the setup data must cover the design the start
// loaded, not the file the folder holds when the run begins. A forged design loaded at the start
// is refused before anything is asked or made even when the genuine file is back by the run; the
// genuine design loaded installs, whatever is put in its place afterwards.
TEST_F(InstallRunTest, SignedSetupDataMustBeTheDesignTheStartLoaded) {
  ASSERT_TRUE(minisign::Ready());
  minisign::PublicKey publicKey;
  minisign::SecretKey secretKey;
  minisign::NewKeyPair(publicKey, secretKey);
  const auto sign = [&](const QString& rel) {
    QFile file(path(rel));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    minisign::Hash hash;
    ASSERT_TRUE(minisign::HashFd(file.handle(), uint64_t(file.size()), hash));
    writeFile(rel + ".minisig", QByteArray::fromStdString(minisign::SignatureFileText(
                                    secretKey, hash, "file:" + QFileInfo(rel).fileName().toStdString())));
  };
  state.Publisher.keyId = QString::fromStdString(minisign::KeyIdText(publicKey.id));
  state.Publisher.publicKey = QString::fromStdString(minisign::PublicKeyLine(publicKey));
  state.Publisher.signedDisks = true;
  writeFile("dist/a.txt", "a");
  writeFile("dist/b.txt", "b");
  sign("dist/a.txt");
  sign("dist/b.txt");
  // Another well-formed design, which the publisher never signed.
  writeDesign({"-b.txt"});
  const QByteArray forged = readFile("dist/setdata.ezz");
  writeDesign({"-a.txt"});
  sign("dist/setdata.ezz");
  const QByteArray genuine = readFile("dist/setdata.ezz");

  struct Case {
    const char* what;
    const QByteArray& atStart;
    const QByteArray& atRun;
  };
  const Case cases[] = {
      {"the genuine design put back after a forged one was loaded", forged, genuine},
      {"a forged design put in after the genuine one was loaded", genuine, forged},  // the loaded one installs
      {"left as signed", genuine, genuine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool installs = &c.atStart == &genuine;
    UnregisterUninstallEntry("Demo");
    QDir(path("inst")).removeRecursively();
    state.InstallRunning = false;
    view.asked.clear();
    dlg.shown.clear();
    writeFile("dist/setdata.ezz", c.atStart);
    ASSERT_EQ(LoadStartDesign(state, design), DesignLoad::Loaded);
    writeFile("dist/setdata.ezz", c.atRun);
    view.answers[question::kInstallApplication] = mrYes;
    dlg.expect(installs ? box::kInstallationDone : box::kSignatureCheckFailed);
    const InstallResult result = RunInstallation(state, design, choices, view);
    ASSERT_FALSE(dlg.shown.empty());
    if (installs) {
      EXPECT_EQ(result.outcome, InstallOutcome::Installed);
      EXPECT_TRUE(QFileInfo(installed("a.txt")).isFile());
    } else {
      EXPECT_NE(result.outcome, InstallOutcome::Installed);
      EXPECT_TRUE(dlg.last().text.startsWith("Signature check failed, nothing installed: ")) << dlg.last().text.toStdString();
      EXPECT_TRUE(view.askedNames().isEmpty());
      EXPECT_FALSE(QFileInfo::exists(path("inst")));
    }
    EXPECT_FALSE(QFileInfo::exists(installed("b.txt")));
  }
}

// A design without an ApplicName line has no name: it is installed without one, registers no
// uninstall entry under the designer's default name, and its installed copy stays nameless.
TEST_F(InstallRunTest, DesignWithoutANameIsInstalledWithoutOne) {
  writeFile("dist/a.txt", "a");
  WriteKey(setupLines, "ApplicName", "");
  WriteKey(setupLines, "Ver", "");
  writeDesign({"+SETUP.EXE", "-a.txt"});
  view.answers[question::kInstallApplication] = mrYes;
  dlg.expect(box::kInstallationDone);
  ASSERT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(state.AppName, "");
  ASSERT_FALSE(view.asked.empty());
  EXPECT_EQ(view.asked[0].text, "\r\n\r\nDo you want to INSTALL this application ?   ");
  EXPECT_EQ(RegSubKeyNames(QString::fromLatin1(kRegUninstallKey)), QStringList{});
  EXPECT_EQ(installedDesign().readString("main", "ApplicName", "?"), "?");
  // Keys the design lacked stay out of the installed copy: it reads as the design did.
  EXPECT_EQ(installedDesign().readString("main", "Ver", "?"), "?");
  EXPECT_EQ(installedDesign().readString("main", "Def_Path", "?"), choices.target);
  Design copy;
  ASSERT_EQ(copy.Load(installed("setdata.ezz")), DesignLoad::Loaded);
  EXPECT_EQ(copy.AppName(), "");
  EXPECT_EQ(ReadMadeList(choices.target).appName, "");
}

TEST_F(InstallRunTest, AllUsersQuestionDecidesTheMode) {
  dlg.expect(box::kInstallationDone);
  writeFile("dist/a.txt", "a");
  writeDesign({"-a.txt"});
  view.answers = {{question::kInstallApplication, mrYes}, {question::kInstallForAllUsers, mrNo}};
  state.AllUsersMode = 2;
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(state.AllUsersMode, 0);
  EXPECT_EQ(installedDesign().readString("main", "All_Users", "?"), "0");
}

// Targets that are refused, and designs that install nothing.
TEST_F(InstallRunTest, TargetChecks) {
  for (const QString& warning : {box::kWrongTarget, box::kAlreadyInstalled}) dlg.expect(warning);
  writeFile("dist/a.txt", "a");
  const struct {
    const char* target;
    QStringList outputList;
    QString warning;
  } cases[] = {
      {"/ab", {"-a.txt"}, "Wrong drive and directory !  "},
      {"", {"-a.txt"}, "Wrong drive and directory !  "},
      {"DIST", {"-a.txt"}, "Already installed to: "},
      {"dist/", {"-a.txt"}, "Already installed to: "},
  };
  view.answers[question::kInstallApplication] = mrYes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    writeDesign(c.outputList);
    dlg.shown.clear();
    const QString t = QString(c.target);
    choices.target = t.size() > 3 ? path(t) : t;
    EXPECT_EQ(install(), InstallOutcome::Ended);
    EXPECT_FALSE(state.InstallRunning);
    if (!c.warning.isEmpty()) {
      ASSERT_FALSE(dlg.shown.empty());
      EXPECT_TRUE(dlg.last().text.startsWith(c.warning)) << qPrintable(dlg.last().text);
    } else {
      EXPECT_TRUE(dlg.shown.empty());
    }
    EXPECT_FALSE(QFileInfo::exists(path("inst/App/setdata.ezz")));
  }
}

// An existing target folder is used only after its question, asked by name through the front end
// (an unattended front end answers it from its answer file).
TEST_F(InstallRunTest, ExistingTargetFolderIsAskedThroughTheView) {
  dlg.expect(box::kInstallationDone);
  writeFile("dist/a.txt", "a");
  writeDesign({"-a.txt"});
  state.AskDirOverwrite = true;
  writeFile("inst/App/mine.txt", "mine");
  view.answers[question::kInstallApplication] = mrYes;
  for (const int answer : {int(mrCancel), int(mrYes)}) {
    SCOPED_TRACE(answer);
    view.asked.clear();
    dlg.shown.clear();
    view.answers[question::kUseExistingFolder] = answer;
    state.InstallRunning = false;
    const InstallOutcome outcome = install();
    EXPECT_EQ(view.askedNames().value(1), question::kUseExistingFolder);
    EXPECT_TRUE(view.asked[1].text.startsWith(choices.target + "\r\n\r\nDirectory already exists and is not empty."))
        << qPrintable(view.asked[1].text);
    EXPECT_TRUE(dlg.shown.empty() || answer == mrYes);
    EXPECT_EQ(outcome, answer == mrYes ? InstallOutcome::Installed : InstallOutcome::Ended);
    EXPECT_EQ(QFileInfo::exists(installed("a.txt")), answer == mrYes);
  }
}

// Existing files one hour, two seconds, older and newer against the source, under each mode and
// answer.
TEST_F(InstallRunTest, OverwriteRules) {
  dlg.expect(box::kInstallationDone);
  for (const char* name : {"same.txt", "hour.txt", "secs.txt", "older.txt", "newer.txt"})
    SetTime(writeFile(QString("dist/") + name, "new"), 0);
  writeDesign({"-same.txt", "-hour.txt", "-secs.txt", "-older.txt", "-newer.txt"});
  const auto prepare = [&] {
    QDir(path("inst")).removeRecursively();
    const struct {
      const char* name;
      qint64 offset;
    } existing[] = {{"Same.txt", 0}, {"Hour.txt", 3600}, {"Secs.txt", 2}, {"Older.txt", -600}, {"Newer.txt", 600}};
    for (const auto& e : existing) SetTime(writeFile(QString("inst/App/") + e.name, "old"), e.offset);
    state.InstallRunning = false;
    choices.askOverwrite = true;
    view.asked.clear();
  };
  const auto overwritten = [&] {
    QStringList names;
    for (const char* name : {"Same.txt", "Hour.txt", "Secs.txt", "Older.txt", "Newer.txt"})
      if (readFile(QString("inst/App/") + name) == "new") names << name;
    return names;
  };
  const QStringList all{"Same.txt", "Hour.txt", "Secs.txt", "Older.txt", "Newer.txt"};
  const struct {
    int mode;
    int olderAnswer, newerAnswer;
    QStringList asked;
    QStringList overwritten;
  } cases[] = {
      {2, mrNo, mrNo, {question::kOverwriteNewer}, {"Same.txt", "Hour.txt", "Secs.txt", "Older.txt"}},
      {2, mrNo, mrYes, {question::kOverwriteNewer}, all},
      // a checked box with mode 0 asks as mode 1
      {0, mrYes, mrNo, {question::kOverwriteOlder, question::kOverwriteOlder, question::kOverwriteNewer},
       {"Same.txt", "Hour.txt", "Secs.txt", "Older.txt"}},
      {1, mrNo, mrNo, {question::kOverwriteOlder, question::kOverwriteOlder, question::kOverwriteNewer},
       {"Hour.txt", "Secs.txt"}},
      {1, mrAll, mrNo, {question::kOverwriteOlder}, all},
      {2, mrNo, mrCancel, {question::kOverwriteNewer}, {"Same.txt", "Hour.txt", "Secs.txt", "Older.txt"}},
      {3, mrNo, mrYes, {}, {"Same.txt", "Hour.txt", "Secs.txt", "Older.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    prepare();
    state.AskOverwriteMode = c.mode;
    view.answers = {{question::kInstallApplication, mrYes},
                    {question::kOverwriteOlder, c.olderAnswer},
                    {question::kOverwriteNewer, c.newerAnswer}};
    EXPECT_EQ(install(), InstallOutcome::Installed);
    EXPECT_EQ(view.askedNames().mid(1), c.asked);
    EXPECT_EQ(overwritten(), c.overwritten);
  }
  // Without the check box nothing is asked and everything is overwritten.
  prepare();
  choices.askOverwrite = false;
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(overwritten(), all);
  EXPECT_EQ(state.AskOverwriteMode, 0);
}

// Installed again over itself (an update of an unchanged distribution), a file that already is
// what the copy would make (bytes, mode, date) is left as it is, with its report line and its
// place in the list of what was made; one that differs in any of them is replaced.
TEST_F(InstallRunTest, InstallingAgainWritesOnlyTheFilesThatDiffer) {
  const QStringList names{"same.txt", "bytes.txt", "mode.txt", "date.txt", "size.txt"};
  QStringList lines;
  for (const QString& name : names) {
    SetTime(writeFile("dist/" + name, "new"), 0);
    lines << "-" + name;
  }
  writeDesign(lines);
  view.answers[question::kInstallApplication] = mrYes;
  view.answers[question::kInstallUpdate] = mrYes;
  dlg.expect(box::kInstallationDone);
  ASSERT_EQ(install(), InstallOutcome::Installed);
  const auto inode = [&](const QString& name) {
    struct stat st {};
    ::stat(QFile::encodeName(installed(name)).constData(), &st);
    return st.st_ino;
  };
  std::map<QString, ino_t> before;
  for (const QString& name : names) before[name] = inode(name);
  const QStringList firstReport = ReportLines().filter(" --> ");

  // Each but the first made to differ from the source in one way.
  writeFile("inst/App/bytes.txt", "NEW");
  SetTime(installed("bytes.txt"), 0);
  ::chmod(QFile::encodeName(installed("mode.txt")).constData(), 0600);
  SetTime(installed("date.txt"), 2);
  writeFile("inst/App/size.txt", "newer");
  SetTime(installed("size.txt"), 0);
  for (const QString& name : names.mid(1)) before[name] = inode(name);

  ClearReport();
  state.InstallRunning = false;
  dlg.expect(box::kInstallationDone);
  ASSERT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(ReportLines().filter(" --> "), firstReport);
  for (const QString& name : names) {
    SCOPED_TRACE(qPrintable(name));
    EXPECT_EQ(readFile("inst/App/" + name), "new");
    EXPECT_EQ(QFileInfo(installed(name)).permissions(), QFileInfo(dist + "/" + name).permissions());
    EXPECT_EQ(QFileInfo(installed(name)).lastModified(), QFileInfo(dist + "/" + name).lastModified());
    EXPECT_EQ(inode(name) == before[name], name == "same.txt");
    EXPECT_TRUE(ReadMadeList(choices.target).files.contains(installed(name)));
  }
}

// A file that comes into the target folder while the run writes there is asked about like one
// that was there before, though the run read the folder's names before it came.
TEST_F(InstallRunTest, FileComingInDuringTheRunIsAskedAbout) {
  dlg.expect(box::kInstallationDone);
  SetTime(writeFile("dist/a.txt", "new"), 0);
  SetTime(writeFile("dist/b.txt", "new"), 0);
  writeDesign({"-a.txt", "-b.txt"});
  choices.askOverwrite = true;
  state.AskOverwriteMode = 1;
  view.answers = {{question::kInstallApplication, mrYes}, {question::kOverwriteOlder, mrNo}};
  bool planted = false;
  view.onStatus = [&] {
    if (planted || !QFileInfo::exists(installed("a.txt"))) return;
    SetTime(writeFile("inst/App/b.txt", "old"), -600);
    planted = true;
  };
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_TRUE(planted);
  EXPECT_EQ(view.askedNames().mid(1), QStringList{question::kOverwriteOlder});
  EXPECT_EQ(readFile("inst/App/b.txt"), "old");
  EXPECT_EQ(readFile("inst/App/a.txt"), "new");
}

// Real failures: a source that is not a regular file (-2), a destination held by a folder (-101).
TEST_F(InstallRunTest, CopyErrorsRetryIgnoreAndAbort) {
  dlg.expect(box::kInstallationUndone);
  dlg.expect(box::kInstallationDone);
  writeFile("dist/a.txt", "a");
  writeFile("dist/c.txt", "c");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dist + "/pipe.txt").constData(), 0644), 0);
  writeDesign({"-a.txt", "-pipe.txt", "-c.txt"});
  view.answers[question::kInstallApplication] = mrYes;

  // Ignore: the run completes, with errors, and asks nothing about running the program.
  view.answers[question::kCopyError] = mrIgnore;
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_TRUE(last.errors);
  EXPECT_TRUE(state.InstallRunning);  // closing the window will offer the uninstall
  EXPECT_TRUE(QFileInfo(path("inst/App/c.txt")).isFile());
  ASSERT_FALSE(view.asked.empty());
  EXPECT_TRUE(view.asked[1].text.startsWith("ERROR file read:  \r\n\r\n" + dist + "/pipe.txt"));

  // Abort: the pass ends at the line and the run is undone: the folders and files it made go.
  QDir(path("inst")).removeRecursively();
  UnregisterUninstallEntry("Demo");
  state.InstallRunning = false;
  view.answers[question::kCopyError] = mrAbort;
  EXPECT_EQ(install(), InstallOutcome::Ended);
  EXPECT_FALSE(QFileInfo::exists(path("inst")));
  EXPECT_FALSE(state.InstallRunning);  // nothing left to uninstall
  EXPECT_TRUE(dlg.last().text.startsWith("The installation did not finish and has been undone."));
  EXPECT_EQ(ReadUninstallEntry("Demo"), "?");  // no registration after an abort

  // Retry handles the same line again: here the folder in the way is gone by then.
  QDir(path("inst")).removeRecursively();
  state.InstallRunning = false;
  QDir().mkpath(path("inst/App/a.txt"));
  writeDesign({"-a.txt"});
  view.answers.erase(question::kCopyError);
  int errors = 0;
  dlg.onShow = [&](const ShownDialog& d) {
    if (d.text.startsWith("ERROR file write: ")) {
      ++errors;
      QDir(path("inst/App/a.txt")).removeRecursively();
    }
  };
  dlg.answer(mrRetry);
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(readFile("inst/App/a.txt"), "a");

  // Retry after a missing source file: put in place meanwhile (where the line names it), it is
  // found there and copied.
  QDir(path("inst")).removeRecursively();
  UnregisterUninstallEntry("Demo");
  state.InstallRunning = false;
  writeDesign({"-a.txt", "-sub\\late.txt"});
  errors = 0;
  dlg.onShow = [&](const ShownDialog& d) {
    if (d.text.startsWith("ERROR file read: ")) {
      ++errors;
      writeFile("dist/sub/late.txt", "late");
    }
  };
  dlg.answer(mrRetry);
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(readFile("inst/App/sub/late.txt"), "late");
}

// A distribution split by hand into DISK1 and DISK2: one question for the second disk. The disk
// size is written in hexadecimal, as the disk command also accepts it.
TEST_F(InstallRunTest, TwoDisks) {
  dlg.expect(box::kInstallationUndone);
  dlg.expect(box::kInstallationDone);
  dist = path("media/DISK1");
  state.SourceDir = dist;
  WriteKey(setupLines, "Source_Size", "$5A0");
  writeFile("media/DISK1/Setup.exe", "#!/bin/sh\n");
  writeFile("media/DISK1/one.txt", "1");
  writeFile("media/DISK2/two.txt", "2");
  writeFile("media/DISK2/three.txt", "3");
  writeFile("media/DISK1/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, {"-one.txt", "-two.txt", "-three.txt"})));
  view.answers = {{question::kInstallApplication, mrYes}, {question::kNextDisk, mrOk}};
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(view.askedNames(), (QStringList{question::kInstallApplication, question::kNextDisk}));
  EXPECT_EQ(view.asked[1].text, "Prepare next disk in \r\n\r\n" + path("media/DISK2"));
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) EXPECT_TRUE(QFileInfo(installed(name)).isFile()) << name;
  // The installer comes from the first disk, where the program runs.
  EXPECT_TRUE(QFileInfo(installed("Setup.exe")).isFile());

  // Cancel at the disk change ends the run at once.
  QDir(path("inst")).removeRecursively();
  state.InstallRunning = false;
  view.answers[question::kNextDisk] = mrCancel;
  EXPECT_EQ(install(), InstallOutcome::Ended);
  EXPECT_FALSE(QFileInfo::exists(installed("setdata.ezz")));
}

// An SZDD-compressed file with a trailing "_": the expanded file, the corrected line and the
// installed design carry the real name.
TEST_F(InstallRunTest, CompressedFileIsExpandedUnderItsRealName) {
  dlg.expect(box::kInstallationDone);
  writeFile("pack/tool.txt", QByteArray("expanded text, expanded text, expanded text\n").repeated(20));
  QProcess compress;
  compress.start("mscompress", {path("pack/tool.txt")});
  ASSERT_TRUE(compress.waitForFinished(10000));
  ASSERT_TRUE(QFile::copy(path("pack/tool.txt_"), dist + "/tool.txt_"));
  writeDesign({"+tool.txt_,Tool Notes^"});
  view.answers[question::kInstallApplication] = mrYes;
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(readFile("inst/App/tool.txt"), readFile("pack/tool.txt"));
  EXPECT_EQ(design.OutputList(), QStringList{"+tool.txt,Tool Notes^"});
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(installed("setdata.ezz"), fileLines));
  EXPECT_EQ(ParseSetupLines(fileLines).outputList, QStringList{"+tool.txt,Tool Notes^"});
  EXPECT_TRUE(ReportLines().contains("DI " + installed("tool.txt") + ",Tool Notes^"));
}

// The exit button's stop request is honoured between lines, and what the run did is undone.
TEST_F(InstallRunTest, StopRequestEndsThePassBetweenLines) {
  dlg.expect(box::kInstallationUndone);
  writeFile("dist/a.txt", "a");
  writeFile("dist/b.txt", "b");
  writeDesign({"-a.txt", "-b.txt"});
  view.answers[question::kInstallApplication] = mrYes;
  view.onStatus = [&] {
    if (view.statusTexts.back().startsWith("1 - ")) view.stop = true;
  };
  EXPECT_EQ(install(), InstallOutcome::Ended);
  // Stopped before it finished: undone, the target gone with the folders made for it.
  EXPECT_FALSE(QFileInfo::exists(path("inst")));
  EXPECT_FALSE(state.InstallRunning);
  EXPECT_TRUE(ReportLines().contains("UN rf " + installed("a.txt")));
  EXPECT_EQ(view.closed, 0);
}

// A line whose path climbs with ".." is refused before anything is changed, whatever its kind and
// spelling, and the message names it.
TEST_F(InstallRunTest, LinesThatClimbChangeNothing) {
  dlg.expect(box::kClimbingLines);
  writeFile("dist/payload.txt", "payload");
  writeFile("home/.bashrc", "the user's own");
  const QStringList climbing{"-..\\..\\home\\.bashrc",      "+sub/../../../home/.bashrc,Item^", "=..\\payload.txt",
                             "~..\\payload.txt",           "*..\\payload.txt",                 "\"..\\payload.txt",
                             "\\.\\..\\..\\evil_dir",      "\\*..\\evil_dir",                  "\\\\tmp\\..\\evil_dir",
                             "!..\\..\\home\\.bashrc",     ".data\\..\\..\\x",                 ">..\\..\\home\\.bashrc"};
  for (const QString& line : climbing) {
    SCOPED_TRACE(line.toStdString());
    writeDesign({"+SETUP.EXE", "-payload.txt", line});
    const QStringList before = TreeSnapshot(path(), {"dist"});
    view.answers[question::kInstallApplication] = mrYes;
    EXPECT_EQ(install(), InstallOutcome::Ended);
    ASSERT_FALSE(dlg.shown.empty());
    EXPECT_TRUE(dlg.last().text.contains("\r\n" + line)) << qPrintable(dlg.last().text);
    EXPECT_EQ(TreeSnapshot(path(), {"dist"}), before);
    EXPECT_FALSE(state.InstallRunning);
  }
}

// A line holding a control character is refused before anything is changed, whatever its kind
// and character, and the message names it with its control characters shown: a NUL would end the
// name where the system reads it, so "..<NUL>" would climb past every ".." check.
TEST_F(InstallRunTest, LinesWithAControlCharacterChangeNothing) {
  dlg.expect(box::kControlLines);
  writeFile("dist/payload.txt", "payload");
  writeFile("victim.txt", "the user's own");
  const QChar nul(u'\0');
  const QString up = QStringLiteral("..") + nul + QStringLiteral("\\");
  const QStringList lines{"!" + up + up + "victim.txt",
                          "-" + up + up + "victim.txt",
                          "+pay" + QString(nul) + "load.txt,Item^",
                          "=pay\tload.txt",
                          "~pay\x1bload.txt",
                          "*pay\x7fload.txt",
                          "\"pay\x1e" "load.txt",
                          "\\.data" + QString(nul) + "\\x",
                          "\\*do\x01" "cs",
                          "\\\\tmp\\a\x02-b",
                          ".x" + QString(nul) + "y",
                          ">run" + QString(nul) + ".sh"};
  for (const QString& line : lines) {
    SCOPED_TRACE(VisibleControls(line).toStdString());
    writeDesign({"+SETUP.EXE", "-payload.txt", line});
    const QStringList before = TreeSnapshot(path(), {"dist"});
    view.answers[question::kInstallApplication] = mrYes;
    EXPECT_EQ(install(), InstallOutcome::Ended);
    ASSERT_FALSE(dlg.shown.empty());
    EXPECT_TRUE(dlg.last().text.contains("\r\n2  " + VisibleControls(line))) << qPrintable(dlg.last().text);
    EXPECT_EQ(TreeSnapshot(path(), {"dist"}), before);
    EXPECT_EQ(readFile("victim.txt"), "the user's own");
    EXPECT_FALSE(state.InstallRunning);
  }
}

// A folder, a named pipe, a device or a socket standing where a file goes is named as such, never
// written into and never kept as an existing file: with the overwrite question on and the copy
// error aborted, the run ends undone with that message, and the entry is still what it was.
TEST_F(InstallRunTest, SomethingOtherThanAFileInTheWayIsNamed) {
  writeFile("dist/a.txt", "a");
  writeDesign({"-a.txt"});
  struct Case {
    const char* kind;
    std::function<bool(const QByteArray& path)> make;
    bool (*still)(mode_t);
  };
  const std::vector<Case> cases = {
      {"a folder", [](const QByteArray& p) { return ::mkdir(p.constData(), 0755) == 0; }, [](mode_t m) { return S_ISDIR(m); }},
      {"a named pipe (FIFO)", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0644) == 0; },
       [](mode_t m) { return S_ISFIFO(m); }},
      {"a device", [](const QByteArray& p) { return ::mknod(p.constData(), S_IFCHR | 0644, makedev(1, 3)) == 0; },
       [](mode_t m) { return S_ISCHR(m); }},
      {"a socket",
       [](const QByteArray& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.constData(), sizeof address.sun_path - 1);
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
       },
       [](mode_t m) { return S_ISSOCK(m); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QDir(path("inst")).removeRecursively();
    state.InstallRunning = false;
    ASSERT_TRUE(QDir().mkpath(path("inst/App")));
    const QByteArray entry = QFile::encodeName(path("inst/App/a.txt"));
    if (!c.make(entry)) {
      ADD_FAILURE() << "cannot make " << c.kind << " (needs root for a device)";
      continue;
    }
    view.answers[question::kInstallApplication] = mrYes;
    view.answers[question::kCopyError] = mrAbort;
    choices.askOverwrite = true;
    view.asked.clear();
    EXPECT_EQ(install(), InstallOutcome::Ended);
    EXPECT_TRUE(last.errors);
    const auto error = std::find_if(view.asked.begin(), view.asked.end(),
                                    [](const RunQuestion& q) { return q.name == question::kCopyError; });
    ASSERT_NE(error, view.asked.end());
    EXPECT_TRUE(error->text.contains(path("inst/App/a.txt") + " is not a regular file (" + c.kind + ")"))
        << qPrintable(error->text);
    struct stat st {};
    ASSERT_EQ(::lstat(entry.constData(), &st), 0);
    EXPECT_TRUE(c.still(st.st_mode));
  }
}

// A folder line without a folder name is named as a bad line before anything is changed.
TEST_F(InstallRunTest, FolderLineWithoutANameIsABadLine) {
  writeFile("dist/a.txt", "a");
  for (const QString& line : {QStringLiteral("\\"), QStringLiteral("\\  "), QStringLiteral("\\^")}) {
    SCOPED_TRACE(line.toStdString());
    dlg.expect(box::kBadLines);
    writeDesign({"-a.txt", line});
    const QStringList before = TreeSnapshot(path(), {"dist"});
    view.answers[question::kInstallApplication] = mrYes;
    EXPECT_EQ(install(), InstallOutcome::Ended);
    ASSERT_FALSE(dlg.shown.empty());
    EXPECT_TRUE(dlg.last().text.startsWith("Bad line(s): a folder line without a folder name")) << qPrintable(dlg.last().text);
    EXPECT_TRUE(dlg.last().text.contains("\r\n1  " + line.trimmed()));
    EXPECT_EQ(TreeSnapshot(path(), {"dist"}), before);
  }
}

// Running as root, the places of a run and every folder on the way to them must be root's alone,
// or sticky with root's own folder next. Each case is planted as the unprivileged user 65534
// (setpriv) or by giving it a folder; a refused run changes nothing and names the folder and who
// can write it.
TEST_F(InstallRunTest, AsRootOnlyFoldersNoOtherUserCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0755), 0);
  writeFile("dist/a.txt", "a");
  writeFile("secret/shadow", "root only");
  ASSERT_EQ(::chmod(QFile::encodeName(path("secret")).constData(), 0700), 0);
  const auto as = [this](uid_t uid, const QString& rel) {
    QDir().mkpath(path(rel));
    EXPECT_EQ(::chown(QFile::encodeName(path(rel)).constData(), uid, 0), 0);
  };
  const auto nobody = [this](const QStringList& command) {
    const ProcessRun r = RunChildProcess("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command,
                                         path(), QProcessEnvironment::systemEnvironment(), 20000);
    EXPECT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  };
  const QString records = QDir(path()).relativeFilePath(TargetRecordDir(path("inst/App")));
  struct Case {
    const char* what;
    std::function<void()> plant;
    QString target;
    QStringList lines;
    QString folder;  // named as changeable; empty: the run installs
    const char* who;
  };
  const std::vector<Case> cases = {
      {"the target's parent is another user's", [&] { as(kNobody, "inst"); }, path("inst/App"), {"-a.txt"}, path("inst"), "the user "},
      {"the target is another user's", [&] { as(0, "inst"); as(kNobody, "inst/App"); }, path("inst/App"), {"-a.txt"},
       path("inst/App"), "the user "},
      {"a folder on the way is writable by its group",
       [&] { as(0, "inst"); ::chmod(QFile::encodeName(path("inst")).constData(), 0775); }, path("inst/App"), {"-a.txt"},
       path("inst"), "the group "},
      {"a link to a root-only folder planted by another user",
       [&] {
         as(kNobody, "inst");
         nobody({"ln", "-s", path("secret"), path("inst/App")});
       },
       path("inst/App"), {"-shadow"}, path("inst"), "the user "},
      {"a sticky folder whose next folder is another user's",
       [&] { as(0, "inst"); ::chmod(QFile::encodeName(path("inst")).constData(), 01777); nobody({"mkdir", path("inst/App")}); },
       path("inst/App"), {"-a.txt"}, path("inst/App"), "the user "},
      {"a sticky folder whose next folder is not there yet",
       [&] { as(0, "inst"); ::chmod(QFile::encodeName(path("inst")).constData(), 01777); }, path("inst/App"), {"-a.txt"},
       path("inst"), "every user"},
      {"a shared folder another user owns", [&] { as(kNobody, "win"); }, path("inst/App"), {"-a.txt", "=a.txt"}, path("win"),
       "the user "},
      {"a path from the root below another user's folder", [&] { as(kNobody, "inst/data"); }, path("inst/App"),
       {"-a.txt", "\\\\" + QString(path("inst/data/sub")).mid(1).replace('/', '\\')}, path("inst/data"), "the user "},
      // The run's lock and journal go below the registry store's folder before its first change.
      {"the registry store lies below another user's folder",
       [&] {
         as(kNobody, "store");
         setEnv("KORVEX_REGISTRY", path("store/registry"));
       },
       path("inst/App"), {"-a.txt"}, path("store"), "the user "},
      {"the target's record folder is another user's", [&] { as(kNobody, records); }, path("inst/App"), {"-a.txt"},
       path(records), "the user "},
      {"the store's folder is writable by its group",
       [&] {
         as(0, "registry");
         ::chmod(QFile::encodeName(path("registry")).constData(), 0775);
       },
       path("inst/App"), {"-a.txt"}, path("registry"), "the group "},
      {"a sticky folder with root's own folder next",
       [&] { as(0, "inst"); ::chmod(QFile::encodeName(path("inst")).constData(), 01777); as(0, "inst/App"); }, path("inst/App"),
       {"-a.txt"}, QString(), nullptr},
      {"root's own folders", [&] { as(0, "inst"); }, path("inst/App"), {"-a.txt"}, QString(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("inst")).removeRecursively();
    QDir(path("win")).removeRecursively();
    QDir().mkpath(path("win"));
    QDir(path("store")).removeRecursively();
    QDir(path(records)).removeRecursively();
    setEnv("KORVEX_REGISTRY", path("registry"));
    if (QFileInfo::exists(path("registry"))) ::chmod(QFile::encodeName(path("registry")).constData(), 0755);
    UnregisterUninstallEntry("Demo");
    state.InstallRunning = false;
    c.plant();
    writeDesign(c.lines);
    choices.target = c.target;
    view.answers[question::kInstallApplication] = mrYes;
    const QStringList before = TreeSnapshot(path(), {"dist"});
    if (c.folder.isEmpty()) {
      dlg.expect(box::kInstallationDone);
      EXPECT_EQ(install(), InstallOutcome::Installed);
      EXPECT_EQ(readFile("inst/App/a.txt"), "a");
      continue;
    }
    dlg.expect(box::kUnsafePlace);
    EXPECT_EQ(install(), InstallOutcome::Ended);
    ASSERT_FALSE(dlg.shown.empty());
    EXPECT_TRUE(dlg.last().text.startsWith("Nothing installed: " + c.folder + " can be changed by " + c.who))
        << qPrintable(dlg.last().text);
    EXPECT_EQ(TreeSnapshot(path(), {"dist"}), before);
    EXPECT_EQ(readFile("secret/shadow"), "root only");
  }
}

// One run per target: while another process holds the target, the run says so and changes nothing.
TEST_F(InstallRunTest, SecondRunIntoTheSameTargetIsRefused) {
  dlg.expect(box::kTargetBusy);
  writeFile("dist/a.txt", "a");
  writeDesign({"-a.txt"});
  // Another spelling of the same folder holds the lock.
  const UniqueFd other = LockTarget(path("inst/./App/"));
  ASSERT_TRUE(other.ok());
  view.answers[question::kInstallApplication] = mrYes;
  EXPECT_EQ(install(), InstallOutcome::Ended);
  EXPECT_TRUE(dlg.last().text.startsWith("Another installation into " + choices.target + " is running."));
  EXPECT_FALSE(QFileInfo::exists(choices.target));
}

// Links planted in the target before the installation, at every level: never written through.
// The run stops with a message naming the link, and what it did so far is undone.
TEST_F(InstallRunTest, PlantedLinksStopTheRunAndAreNeverFollowed) {
  dlg.expect(box::kLinkInTheWay);
  dlg.expect(box::kInstallationUndone);
  writeFile("dist/payload.txt", "payload");
  writeFile("dist/bin/tool", "tool");
  writeFile("dist/old.txt", "new old");
  writeFile("home/.bashrc", "the user's own");
  ASSERT_TRUE(QDir().mkpath(path("home/victim")));
  const struct {
    const char* link;    // below the target
    const char* points;  // below the sandbox
  } cases[] = {
      {"payload.txt", "home/.bashrc"},    // a file the run makes
      {"bin", "home/victim"},             // a folder on the way
      {"docs", "home/victim"},            // a folder a directory line makes
      {"docs/sub", "home/victim"},        // one level deeper
      {"old.txt", "home/.bashrc"},        // a file a "!" line deletes
      {"setdata.ezz", "home/.bashrc"},    // the installed design
      {"Setup.exe", "home/.bashrc"},      // the installer copy
      {"gone.txt", "home/nowhere.txt"},   // a link that leads nowhere, where a file is made
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    choices.target = path(QStringLiteral("inst/App%1").arg(++n));
    writeFile("dist/gone.txt", "g");
    writeDesign({"\\.docs", "\\.docs\\sub", "!old.txt", "-payload.txt", "-bin\\tool", "-gone.txt", "-SETDATA.EZZ", "+SETUP.EXE"});
    const QString link = choices.target + "/" + c.link;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(path(c.points), link));
    const QStringList before = TreeSnapshot(path(), {"dist", "registry"});
    view.answers[question::kInstallApplication] = mrYes;
    EXPECT_EQ(install(), InstallOutcome::Ended);
    const auto stop = std::find_if(dlg.shown.begin(), dlg.shown.end(),
                                   [](const auto& box) { return box.text.startsWith("A link stands in the way"); });
    ASSERT_NE(stop, dlg.shown.end());
    EXPECT_TRUE(stop->text.contains(link)) << qPrintable(stop->text);
    EXPECT_EQ(TreeSnapshot(path(), {"dist", "registry"}), before);
    EXPECT_FALSE(QFileInfo::exists(path("registry/installs")));
    EXPECT_EQ(ReadUninstallEntry("Demo"), "?");
    dlg.shown.clear();
  }
}

// The target's root itself may be a link (a folder on another disk), and so may the folders above it.
TEST_F(InstallRunTest, TargetReachedThroughALinkInstalls) {
  dlg.expect(box::kInstallationDone);
  writeFile("dist/bin/tool", "tool");
  ASSERT_TRUE(QDir().mkpath(path("disk/App")));
  ASSERT_TRUE(QFile::link(path("disk/App"), path("App")));
  choices.target = path("App");
  writeDesign({"-bin\\tool", "+SETUP.EXE"});
  view.answers[question::kInstallApplication] = mrYes;
  EXPECT_EQ(install(), InstallOutcome::Installed);
  EXPECT_EQ(readFile("disk/App/bin/tool"), "tool");
}

// An abort undoes the run: files made removed, a replaced file back byte for byte with its mode
// and dates, a deleted old file back, the folders made removed, other files left alone.
TEST_F(InstallRunTest, AbortedRunIsUndone) {
  dlg.expect(box::kInstallationUndone);
  writeFile("dist/a.txt", "new a");
  writeFile("dist/sub/b.txt", "b");
  writeFile("dist/c.txt", "c");
  writeFile("inst/App/a.txt", "old a");
  writeFile("inst/App/obsolete.txt", "obsolete");
  writeFile("inst/App/mine.txt", "the user's");
  ::chmod(QFile::encodeName(installed("a.txt")).constData(), 0640);
  SetTime(dist + "/a.txt", 100);
  SetTime(installed("a.txt"), -100000);
  ASSERT_EQ(::mkfifo(QFile::encodeName(dist + "/pipe.txt").constData(), 0644), 0);
  writeDesign({"\\.docs\\deep", "!obsolete.txt", "-a.txt", "-sub\\b.txt", "=c.txt", "-pipe.txt", "-c.txt"});
  const QStringList before = TreeSnapshot(path(), {"dist", "registry"});
  view.answers[question::kInstallApplication] = mrYes;
  view.answers[question::kCopyError] = mrAbort;
  EXPECT_EQ(install(), InstallOutcome::Ended);
  EXPECT_EQ(TreeSnapshot(path(), {"dist", "registry"}), before);
  EXPECT_FALSE(QFileInfo::exists(path("registry/installs")));
  const QStringList log = ReportLines();
  EXPECT_TRUE(log.contains("UN restored " + installed("a.txt")));
  EXPECT_TRUE(log.contains("UN restored " + installed("obsolete.txt")));
  EXPECT_TRUE(log.contains("UN rf " + path("win/c.txt")));
  EXPECT_TRUE(log.contains("UN RD " + installed("docs/deep")));
}

// A journal that cannot take the next entry (here a file size limit stops the room it reserves)
// stops the run before the change, says why, and the run is undone.
TEST_F(InstallRunTest, JournalThatCannotBeWrittenStopsTheRunAndSaysWhy) {
  dlg.expect(box::kJournalNotWritten);
  dlg.expect(box::kInstallationUndone);
  writeFile("dist/a.txt", "a");
  writeFile("dist/sub/b.txt", "b");
  writeDesign({"-a.txt", "-sub\\b.txt"});
  const QStringList before = TreeSnapshot(path(), {"dist", "registry"});
  view.answers[question::kInstallApplication] = mrYes;
  // The first line of the journal fits; the room for the entries after it does not.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit small {1024, old.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const InstallOutcome outcome = install();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(outcome, InstallOutcome::Ended);
  ASSERT_GE(dlg.shown.size(), 2u);
  const QString said = dlg.shown[dlg.shown.size() - 2].text;
  EXPECT_TRUE(said.startsWith("Unable to write the installation journal: " + TargetRecordDir(choices.target))) << qPrintable(said);
  EXPECT_TRUE(said.contains("an entry could not be written (File too large)")) << qPrintable(said);
  EXPECT_EQ(TreeSnapshot(path(), {"dist", "registry"}), before);
}

// A front end without any window and without dialogs of its own: nobody answers, so every
// question takes its safe default (one without a row what Esc would give), and a box is only
// counted and logged; none is shown. Given dialogs, it asks them.
TEST_F(InstallRunTest, PlainViewWithoutDialogsTakesSafeDefaults) {
  PlainInstallView plain(state);
  const struct {
    QString name;
    MsgButtons buttons;
    int result;
  } cases[] = {
      {question::kInstallApplication, mbYes | mbCancel, mrYes},
      {question::kOverwriteNewer, mbYes | mbNo | mbAll | mbCancel, mrNo},
      {question::kCopyError, mbAbort | mbRetry | mbIgnore, mrAbort},
      {question::kRunApplication, mbYes | mbNo, mrNo},
      {QStringLiteral("no-such-question"), mbYes | mbNo, mrNo},
      {QStringLiteral("no-such-question"), mbYes | mbAbort, mrCancel},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plain.Ask(RunQuestion(c.name, "?", MsgKind::Confirmation, c.buttons)), c.result) << qPrintable(c.name);
  plain.Tell({box::kFolderNotMade, TellKind::Error, "bad"});
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(plain.ErrorsTold(), 1);
  EXPECT_EQ(ReportLines().last(), "** bad");

  plain.dialogs = &dlg;
  dlg.answer(question::kRunApplication, mrYes);
  EXPECT_EQ(plain.Ask(RunQuestion(question::kRunApplication, "run?", MsgKind::Confirmation, mbYes | mbNo)), mrYes);
  dlg.expect(box::kFolderNotMade);
  plain.Tell({box::kFolderNotMade, TellKind::Error, "bad"});
  ASSERT_EQ(dlg.shown.size(), 2u);
  EXPECT_EQ(dlg.last().name, box::kFolderNotMade);
}
