// The uninstall run on an installation made in the sandbox, and the source cleanup: what goes,
// what stays, which questions are asked, and what is left to the deletion after the program ends.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "base/ControlText.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/ReportLog.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "core/StartFolder.h"
#include "engine/InstallRun.h"
#include "engine/JournalUndo.h"
#include "engine/Registration.h"
#include "engine/SourceCleanup.h"
#include "engine/UninstallRules.h"
#include "engine/UninstallRun.h"
#include "platform/DeferredDelete.h"
#include "platform/DesktopEntry.h"
#include "platform/IniProfile.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "DesktopChecks.h"
#include "platform/ShellLink.h"
#include "platform/TargetRecords.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

namespace {

// Answers one question name from a queue, in order (the last answer repeats).
class QueuedAnswerView : public ScriptedInstallView {
 public:
  using ScriptedInstallView::ScriptedInstallView;
  std::deque<int> shared;
  int Answer(const RunQuestion& question) override {
    if (question.name == question::kRemoveSharedFile && !shared.empty()) {
      asked.push_back(question);
      const int answer = shared.front();
      if (shared.size() > 1) shared.pop_front();
      return answer;
    }
    return ScriptedInstallView::Answer(question);
  }
};

QStringList Files(const QString& dir) {
  QStringList all;
  QDir d(dir);
  for (const QFileInfo& info : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    all << info.fileName();
  return all;
}

}  // namespace

TEST(UninstallRules, SharedFileAnswers) {
  struct Case {
    SharedFileMode mode;
    int answer;
    SharedFileStep step;
  } cases[] = {
      {SharedFileMode::Ask, mrYes, {true, SharedFileMode::Ask}},
      {SharedFileMode::Ask, mrNo, {false, SharedFileMode::Ask}},
      {SharedFileMode::Ask, mrAll, {true, SharedFileMode::RemoveAll}},
      {SharedFileMode::Ask, mrCancel, {false, SharedFileMode::KeepAll}},
      {SharedFileMode::Ask, mrNone, {false, SharedFileMode::Ask}},
      {SharedFileMode::RemoveAll, mrNone, {true, SharedFileMode::RemoveAll}},
      {SharedFileMode::KeepAll, mrYes, {false, SharedFileMode::KeepAll}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.answer);
    EXPECT_EQ(DecideSharedFile(c.mode, c.answer), c.step);
  }
}

TEST(UninstallRules, DirectoriesOfTheSecondPass) {
  const QString t = "/t/App", docs = "/h/Docs", data = "/h/.config";
  struct Case {
    QString line;
    QString dir;
  } cases[] = {
      {"\\.DATA", "/t/App/DATA"},
      {"\\.docs\\manual", "/t/App/docs/manual"},
      {"\\.DATA,Tool Data^", "/t/App/DATA"},
      {"\\.DATA , Tool Data^", "/t/App/DATA"},
      {"\\.a,b", "/t/App/a,b"},  // a comma without the desktop mark belongs to the name
      {"\\*Demo Letters", "/h/Docs/Demo Letters"},
      {"\\\\DATA", "/DATA"},
      {"\"sub\\app.cfg", "/h/.config/sub"},
      {"\"app.cfg", "/h/.config"},  // the application data folder itself: not empty, it stays
      {"+tool.sh", ""},
      {"=shared.dat", ""},
      {">tool.sh", ""},
      {"!old.txt", ""},
      {"", ""},
  };
  const LinePlaces places{t, "/w", "/w/sys", docs, data};
  for (const Case& c : cases)
    EXPECT_EQ(UninstallDirectory(ParseOutputLine(c.line), places).value_or(LineDestination{}).path, c.dir)
        << qPrintable(c.line);
}

TEST(UninstallRules, SourceCleanupNamesAndTheTemporaryFolder) {
  EXPECT_EQ(SourceCleanupName("+SETUP.EXE"), "SETUP.EXE");
  EXPECT_EQ(SourceCleanupName("-data\\colors.ini"), "colors.ini");
  EXPECT_EQ(SourceCleanupName("+tool.sh,Demo Tool^"), "tool.sh");
  EXPECT_EQ(SourceCleanupName("*a/b.txt"), "b.txt");
  for (const char* kept : {"\"app.cfg", "\\.data", ">tool.sh", "!x", ""}) EXPECT_EQ(SourceCleanupName(kept), "") << kept;
  EXPECT_TRUE(SourceInTempFolder("/tmp/sfx123", "/tmp/"));
  EXPECT_TRUE(SourceInTempFolder("/TMP/Sfx", "/tmp/"));
  EXPECT_FALSE(SourceInTempFolder("/tmpfoo/x", "/tmp/"));
  EXPECT_FALSE(SourceInTempFolder("/opt/x", "/tmp/"));
  EXPECT_FALSE(SourceInTempFolder("/tmp", ""));
  const struct {
    const char* folder;
    bool unpacked;
  } folders[] = {{"/tmp/sfx_tuni.Ab12Cd", true},   {"/tmp/sfx_tuni.", false},          {"/tmp/my design", false},
                 {"/tmp/sfx_tuni.x/sub", false}, {"/tmp/build/sfx_tuni.x", false}, {"/opt/sfx_tuni.x", false}};
  for (const auto& f : folders) EXPECT_EQ(UnpackedBySelfExtractor(f.folder, "/tmp/"), f.unpacked) << f.folder;
}

class UninstallRunTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    SetMachineWideOverride(false);
    setEnv("KORVEX_DELETE_DELAY", "0");
    unsetEnv("DISPLAY");
    unsetEnv("WAYLAND_DISPLAY");
    unsetEnv("XDG_CURRENT_DESKTOP");
    unsetEnv("XDG_SESSION_TYPE");
    dist = path("dist");
    target = path("inst/App");
    setupLines = BuiltInSetupLines();
    WriteKey(setupLines, "ApplicName", "Demo");
    WriteKey(setupLines, "Def_Group", "Demo Group");
    writeFile("dist/Setup.exe", "#!/bin/sh\n");
    QFile::setPermissions(dist + "/Setup.exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override {
    // A started delete script ends before the sandbox goes.
    WaitFor([&] { return !QFileInfo::exists(DeleteBatchPath('a', path("tmp"))); });
    SandboxTest::TearDown();
  }

  void fillState() {
    state.WinDir = path("win");
    state.WinSysDir = path("winsys");
    state.DocumentsDir = path("home/Documents");
    state.FileDelay = state.FileDelayHalf = 0;
    state.AppName = appName;
  }
  // Installs `outputList` from the distribution into the target, then turns the state into the
  // installed copy's, as its start-up would.
  void install(const QStringList& outputList) {
    writeFile("dist/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, outputList)));
    state.SourceDir = dist;
    state.ExecutablePath = dist + "/Setup.exe";
    state.SpaceNeedKB = 10;
    fillState();
    ScriptedInstallView installer(state);
    InstallChoices installing;
    installing.target = target;
    installing.group = group;
    installer.answers[question::kInstallApplication] = mrYes;
    dlg.expect(box::kInstallationDone);
    Design installed;
    LoadStartDesign(state, installed);
    ASSERT_EQ(RunInstallation(state, installed, installing, installer).outcome, InstallOutcome::Installed);
    installedCopy();
  }
  void installedCopy() {
    state = InstallerState();
    fillState();
    state.SourceDir = target;
    state.ExecutablePath = target + "/Setup.exe";
    state.SpaceNeedKB = -10;
    choices.target = target;
    // As the installed setup data gives it: a group other than the design's is the user's.
    choices.group = group == "Demo Group" ? group : "|" + group;
    ClearReport();
    dlg.shown.clear();
  }
  // Starts the installed copy's design as the program's start does, then runs the uninstall on it.
  UninstallOutcome uninstall(bool ask = false) {
    LoadStartDesign(state, design);
    return RunUninstall(state, design, choices, view, ask).outcome;
  }
  QString script() const { return DeleteBatchPath('a', path("tmp")); }

  QString dist, target;
  QString appName = "Demo";
  QString group = "Demo Group";  // the group chosen at the installation
  QStringList setupLines;
  Design design;
  InstallChoices choices;
  QueuedAnswerView view{state};
};

TEST_F(UninstallRunTest, RemovesWhatTheInstallationMade) {
  dlg.expect(box::kUninstallDone);
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  writeFile("dist/data/colors.ini", "[c]\n");
  writeFile("dist/shared.dat", "s");
  writeFile("dist/lib.so", "l");
  writeFile("dist/letter.txt", "d");
  writeFile("dist/app.cfg", "a");
  install({"\\.data", "\\.docs", "\\.docs\\manual", "\\*Demo Letters", "\\.extra,Tool Data^", ">tool.sh", "+SETUP.EXE",
           "+setdata.ezz", "+tool.sh,Demo Tool^", "-data\\colors.ini", "=shared.dat", "~lib.so", "*letter.txt",
           "\"demo\\app.cfg", "#comment"});
  ASSERT_TRUE(QFileInfo(path("home/.config/demo/app.cfg")).isFile());
  ASSERT_TRUE(QFileInfo(DesktopDir() + "/Demo Tool.desktop").isFile());
  ASSERT_TRUE(QFileInfo(DesktopDir() + "/Tool Data.desktop").isFile());
  ASSERT_NE(ReadUninstallEntry("Demo"), "?");

  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_TRUE(view.askedNames().isEmpty());
  // The installer copy, which runs this uninstall, is not among them: it goes after the program.
  for (const char* gone : {"inst/App/tool.sh", "inst/App/data/colors.ini", "inst/App/setdata.ezz",
                           "win/shared.dat", "winsys/lib.so", "home/Documents/letter.txt", "home/.config/demo/app.cfg",
                           "home/.config/demo", "home/Documents/Demo Letters", "inst/App/data", "inst/App/docs",
                           "inst/App/extra"})
    EXPECT_FALSE(QFileInfo::exists(path(gone))) << gone;
  EXPECT_TRUE(QFileInfo(path("home/.config")).isDir());  // not ours, and not empty
  EXPECT_FALSE(QFileInfo::exists(DesktopDir() + "/Demo Tool.desktop"));
  EXPECT_FALSE(QFileInfo::exists(DesktopDir() + "/Tool Data.desktop"));
  EXPECT_TRUE(QDir(CurrentMenuPlaces().applications).entryList({"*.desktop"}, QDir::Files).isEmpty());
  EXPECT_EQ(ReadUninstallEntry("Demo"), "?");

  const QStringList log = ReportLines();
  EXPECT_TRUE(log.contains("rf " + target + "/tool.sh"));
  EXPECT_TRUE(log.contains("rf " + path("win/shared.dat")));
  EXPECT_TRUE(log.contains("RD " + target + "/extra"));
  EXPECT_TRUE(log.contains("RD " + path("home/.config/demo")));
  // Files in reverse order of the list, directories after them.
  EXPECT_LT(log.indexOf("rf " + path("home/.config/demo/app.cfg")), log.indexOf("rf " + target + "/tool.sh"));
  // The running installer copy is not removed by the pass: it goes after the program has ended.
  EXPECT_FALSE(log.contains("rf " + target + "/SETUP.EXE"));
  EXPECT_TRUE(log.contains("-- " + target + "/SETUP.EXE"));
  EXPECT_NE(std::find(view.statusTexts.begin(), view.statusTexts.end(), "REMOVED FILES: 7"), view.statusTexts.end());
  EXPECT_EQ(view.applicationTitle, "Uninstall");
  EXPECT_TRUE(view.welcomeChoicesHidden && view.welcomePanelHidden);
  EXPECT_EQ(view.minimised, 1);
  EXPECT_EQ(view.closed, 1);
  EXPECT_FALSE(state.UninstallRunning);
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_EQ(dlg.last().text, "Uninstall finished OK.  ");
  // 50 ms after each directory line, of the installation's pass and of this one.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 50), 5 + 6);

  // The installer copy and the target go once the program has ended.
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target); })) << qPrintable(Files(target).join(' '));
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(script()); }));
  EXPECT_TRUE(QFileInfo(path("inst")).isDir());
}

// A launcher is made from the line as parsed, never from a text put together again: a comma in the
// target's path stays in the path, and the names keep blanks, quotes, "$", "%" and backslashes.
TEST_F(UninstallRunTest, LaunchersKeepTheirTargetAndNameWhateverTheyHold) {
  using namespace desktop_checks;
  dlg.expect(box::kUninstallDone);
  target = path("inst/Acme, Inc. it's $HOME 100% \"q\" a\\b");
  const QString out = path("started.out");
  setEnv("ARGS_OUT", out);
  QFile::setPermissions(writeFile("dist/tool.sh", "#!/bin/sh\nprintf '%s' \"$0\" > \"$ARGS_OUT.tmp\" && mv \"$ARGS_OUT.tmp\" \"$ARGS_OUT\"\n"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString toolName = "Tool \"q\" $x 50% a\\b", dataName = " Data, mine";
  install({"\\.my data," + dataName + "^", "+SETUP.EXE", "+setdata.ezz", "-tool.sh," + toolName + "^"});

  const QString tool = DesktopLinkFile(toolName), data = DesktopLinkFile(dataName);
  ASSERT_TRUE(QFileInfo(tool).isFile()) << qPrintable(QDir(DesktopDir()).entryList(QDir::Files).join('|'));
  ASSERT_TRUE(QFileInfo(data).isFile()) << qPrintable(QDir(DesktopDir()).entryList(QDir::Files).join('|'));
  EXPECT_TRUE(PassesDesktopFileValidate(tool));
  EXPECT_TRUE(PassesDesktopFileValidate(data));
  EXPECT_EQ(ReadDesktopEntry(tool).value("Name"), toolName);
  EXPECT_EQ(ProgramArgv(ParseExec(RawValue(ReadAll(tool), "Exec"))), QStringList{target + "/tool.sh"});
  EXPECT_EQ(ReadDesktopEntry(tool).value("Path"), target);
  EXPECT_EQ(ReadDesktopEntry(data).value("Name"), dataName);
  EXPECT_EQ(ReadDesktopEntry(data).value("Type"), "Link");
  EXPECT_EQ(QUrl(ReadDesktopEntry(data).value("URL")).toLocalFile(), target + "/my data");
  if (!QStandardPaths::findExecutable("gio").isEmpty()) {
    EXPECT_EQ(LaunchWithGio(tool, out), (target + "/tool.sh").toUtf8());
  }

  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_FALSE(QFileInfo::exists(tool));
  EXPECT_FALSE(QFileInfo::exists(data));
}

TEST_F(UninstallRunTest, SharedFileAnswers) {
  dlg.expect(box::kUninstallDone);
  for (const char* f : {"a.dat", "b.dat", "c.dat"}) writeFile(QString("dist/") + f, f);
  install({"+setdata.ezz", "+SETUP.EXE", "=a.dat", "~b.dat", "=c.dat"});
  // The file pass goes from the last line: c, b, a.
  struct Case {
    const char* name;
    bool askDelete;
    std::deque<int> answers;
    int questions;
    QStringList kept;
  } cases[] = {
      {"no keeps only that file", true, {mrNo, mrYes}, 3, {"win/c.dat"}},
      {"all removes every further one", true, {mrAll}, 1, {}},
      {"cancel keeps every further one", true, {mrYes, mrCancel}, 2, {"winsys/b.dat", "win/a.dat"}},
      {"not ticked: no question", false, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(target).removeRecursively();
    state.UninstallRunning = false;
    install({"+setdata.ezz", "+SETUP.EXE", "=a.dat", "~b.dat", "=c.dat"});
    choices.askDeleteShared = c.askDelete;
    view.shared = c.answers;
    view.asked.clear();
    EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
    EXPECT_EQ(int(view.asked.size()), c.questions);
    if (!view.asked.empty()) {
      EXPECT_EQ(view.asked[0].text, "Remove possibly shared file ?\r\n(Cancel = Remove None)\r\n\r\n" + path("win/c.dat"));
      EXPECT_EQ(view.asked[0].buttons, mbYes | mbNo | mbCancel | mbAll);
      EXPECT_EQ(view.asked[0].kind, MsgKind::Warning);
    }
    for (const char* f : {"win/a.dat", "winsys/b.dat", "win/c.dat"}) {
      const bool kept = c.kept.contains(f);
      EXPECT_EQ(QFileInfo::exists(path(f)), kept) << f;
      EXPECT_EQ(ReportLines().contains("-- " + path(f)), kept) << f;
      EXPECT_EQ(ReportLines().contains("rf " + path(f)), !kept) << f;
    }
    for (const char* f : {"win/a.dat", "winsys/b.dat", "win/c.dat"}) QFile::remove(path(f));
    WaitFor([&] { return !QFileInfo::exists(script()); });
  }
}

// A damaged installed design whose target is the home folder: only the files its lines name go,
// nothing is removed recursively, and the folder with its user files stays.
TEST_F(UninstallRunTest, DamagedTargetRemovesOnlyNamedFiles) {
  dlg.expect(box::kUninstallDone);
  writeFile("home/notes.txt", "mine");
  writeFile("home/projects/plan.txt", "mine");
  writeFile("home/data/colors.ini", "named");
  writeFile("home/data/mine.ini", "mine");
  writeFile("home/docs/manual/keep.txt", "mine");
  writeFile("home/tool.sh", "named");
  writeFile("home/empty/.keep", "");
  QFile::remove(path("home/empty/.keep"));
  target = home();
  writeFile("home/setdata.ezz",
            JoinTextLines(BuildSetupImage(setupLines, {"\\.", "\\.data", "\\.docs", "\\.docs\\manual", "\\.empty",
                                                       "\\.projects", "+tool.sh", "-data\\colors.ini", "+.",
                                                       "-projects", "-data"})));
  installedCopy();
  choices.showLeftovers = true;  // "Show Report"
  view.answers[question::kRemoveLeftoversManually] = mrNo;

  EXPECT_EQ(uninstall(), UninstallOutcome::LeftOver);
  EXPECT_FALSE(QFileInfo::exists(path("home/tool.sh")));
  EXPECT_FALSE(QFileInfo::exists(path("home/data/colors.ini")));
  EXPECT_FALSE(QFileInfo::exists(path("home/empty")));
  for (const char* kept : {"home/notes.txt", "home/projects/plan.txt", "home/data/mine.ini",
                           "home/docs/manual/keep.txt", "home/setdata.ezz"})
    EXPECT_TRUE(QFileInfo(path(kept)).isFile()) << kept;
  ASSERT_EQ(view.askedNames(), QStringList{question::kRemoveLeftoversManually});
  EXPECT_TRUE(view.asked[0].text.startsWith("Some user created files are not removed:\r\n\r\n"));
  EXPECT_TRUE(view.asked[0].text.contains("notes.txt, "));
  EXPECT_FALSE(view.asked[0].text.contains(".config"));  // hidden entries are not listed
  EXPECT_TRUE(view.asked[0].text.endsWith("\r\n\r\nRemove manually?"));
  EXPECT_FALSE(QFileInfo::exists(script()));  // nothing deferred
}

// What the user left in the target, and the installer copy running the uninstall with its
// runtime: with "Show Report" ticked the leftovers are named (hidden ones not) and everything
// stays with the folder; otherwise the copy and its runtime go by name after the program has
// ended, and the folder with them unless it still holds the user's files.
TEST_F(UninstallRunTest, LeftoversKeepTheFolderTheRunningCopyGoesAfterTheProgram) {
  dlg.expect(box::kUninstallDone);
  setEnv("KORVEX_DELETE_DELAY", "1");
  writeFile("dist/korvex-runtime/libQt6Core.so.6", "core");
  writeFile("dist/korvex-runtime/plugins/platforms/libqxcb.so", "xcb");
  writeFile("dist/korvex-runtime/manifest",
            FormatRuntimeManifest({{"libQt6Core.so.6", "plugins/platforms/libqxcb.so"}, {"libc.so.6"}, {}}));
  install({"+SETUP.EXE", "-setdata.ezz"});
  ASSERT_TRUE(QFileInfo(target + "/korvex-runtime/plugins/platforms/libqxcb.so").isFile());
  ASSERT_EQ(readFile("inst/App/korvex-runtime/libQt6Core.so.6"), "core");

  writeFile("inst/App/user.txt", "mine");
  writeFile("inst/App/.hidden", "mine");
  choices.showLeftovers = true;  // "Show Report"
  view.answers[question::kRemoveLeftoversManually] = mrNo;
  EXPECT_EQ(uninstall(), UninstallOutcome::LeftOver);
  ASSERT_EQ(view.askedNames(), QStringList{question::kRemoveLeftoversManually});
  EXPECT_EQ(view.asked[0].text, "Some user created files are not removed:\r\n\r\nuser.txt, \r\n\r\nRemove manually?");
  EXPECT_TRUE(ReportLines().contains("-- " + target + "/SETUP.EXE"));
  EXPECT_EQ(Files(target), QStringList({".hidden", "korvex-runtime", "Setup.exe", "user.txt"}));
  EXPECT_TRUE(QFileInfo(target + "/korvex-runtime/plugins/platforms/libqxcb.so").isFile());
  EXPECT_FALSE(QFileInfo::exists(script()));

  for (const bool userFile : {false, true}) {
    for (const bool showReport : {true, false}) {
      if (userFile && showReport) continue;  // the case above
      SCOPED_TRACE(testing::Message() << "a file of the user's " << userFile << ", show report " << showReport);
      QDir(target).removeRecursively();
      state.UninstallRunning = false;
      install({"+SETUP.EXE", "-setdata.ezz"});
      if (userFile) writeFile("inst/App/user.txt", "mine");
      choices.showLeftovers = showReport;
      view.asked.clear();
      EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
      EXPECT_TRUE(view.askedNames().isEmpty());
      // Still there when the run ends; gone once the deletion has run.
      EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isFile());
      EXPECT_TRUE(QFileInfo(target + "/korvex-runtime/libQt6Core.so.6").isFile());
      if (userFile) {
        // The folder is not empty: it stays with the user's file.
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target + "/Setup.exe"); }));
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(script()); }));
        EXPECT_EQ(Files(target), QStringList{"user.txt"});
      } else {
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target); })) << qPrintable(Files(target).join(' '));
      }
    }
  }
}

// An installation started right after an uninstall, before its deferred deletion has run, waits
// for it: the deletion takes the old installer and its runtime, never the new ones.
TEST_F(UninstallRunTest, InstallingAtOnceAfterTheUninstallKeepsTheNewInstallationWhole) {
  setEnv("KORVEX_DELETE_DELAY", "1");
  writeFile("dist/korvex-runtime/libQt6Core.so.6", "core");
  writeFile("dist/korvex-runtime/plugins/platforms/libqxcb.so", "xcb");
  writeFile("dist/korvex-runtime/manifest",
            FormatRuntimeManifest({{"libQt6Core.so.6", "plugins/platforms/libqxcb.so"}, {"libc.so.6"}, {}}));
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  const QStringList list{"+SETUP.EXE", "-setdata.ezz", "+tool.sh"};
  install(list);
  // The setup data records its target and the manifest is written anew: their times differ. So
  // does the time of a link into the runtime store, which each installation makes anew.
  const auto snapshot = [&] {
    QStringList entries = TreeSnapshot(target, {"setdata.ezz", "korvex-runtime/manifest"});
    for (QString& entry : entries)
      if (entry.section(' ', 1, 1) == "120777") entry = entry.section(' ', 0, 1) + ' ' + entry.section(' ', 3);
    return entries;
  };
  const QStringList installed = snapshot();
  dlg.expect(box::kUninstallDone);
  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  ASSERT_TRUE(QFileInfo::exists(script()));  // the deletion is still to come
  install(list);
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(script()); }));
  QThread::msleep(200);
  EXPECT_EQ(snapshot().join('\n'), installed.join('\n'));
  EXPECT_EQ(readFile("inst/App/korvex-runtime/manifest"), readFile("dist/korvex-runtime/manifest"));
  EXPECT_TRUE(QFileInfo(target + "/setdata.ezz").isFile());
}

TEST_F(UninstallRunTest, ReadOnlyFilesGoLinksGoAlone) {
  dlg.expect(box::kUninstallDone);
  writeFile("dist/ro.txt", "r");
  install({"+setdata.ezz", "+SETUP.EXE", "+ro.txt"});
  writeFile("inst/App/setdata.ezz",
            JoinTextLines(BuildSetupImage(setupLines, {"+setdata.ezz", "+SETUP.EXE", "+ro.txt", "+link.txt"})));
  QFile::setPermissions(target + "/ro.txt", QFile::ReadOwner);
  const QString outside = writeFile("outside/secret.txt", "s");
  QFile::setPermissions(outside, QFile::ReadOwner);
  ASSERT_TRUE(QFile::link(outside, target + "/link.txt"));
  // As installed before there were journals: the design's lines say what goes.
  ForgetMadeList(target);
  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_FALSE(QFileInfo::exists(target + "/ro.txt"));
  EXPECT_FALSE(QFileInfo(target + "/link.txt").isSymLink());
  EXPECT_TRUE(QFileInfo(outside).isFile());
  EXPECT_EQ(QFile::permissions(outside) & (QFile::WriteOwner | QFile::ReadOwner), QFile::ReadOwner);
}

TEST_F(UninstallRunTest, QuestionNothingToUninstallAndStop) {
  dlg.expect(box::kNothingToUninstall);
  writeFile("dist/a.txt", "a");
  install({"+setdata.ezz", "+SETUP.EXE", "+a.txt"});
  // The confirmation question: No changes nothing.
  view.answers[question::kUninstallApplication] = mrNo;
  EXPECT_EQ(uninstall(true), UninstallOutcome::NotStarted);
  ASSERT_EQ(view.askedNames(), QStringList{question::kUninstallApplication});
  EXPECT_EQ(view.asked[0].text, "Demo\r\n\r\nDo you want to UNINSTALL this application ?   ");
  EXPECT_TRUE(QFileInfo(target + "/setdata.ezz").isFile());
  EXPECT_FALSE(state.UninstallRunning);

  // A run going on: a second one does nothing.
  state.UninstallRunning = true;
  view.asked.clear();
  EXPECT_EQ(uninstall(true), UninstallOutcome::NotStarted);
  EXPECT_TRUE(view.asked.empty());
  state.UninstallRunning = false;

  // The stop request ends the run after the current line; nothing further goes.
  view.onStatus = [&] { view.stop = true; };
  EXPECT_EQ(uninstall(), UninstallOutcome::Stopped);
  EXPECT_FALSE(QFileInfo::exists(target + "/a.txt"));
  EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isFile());
  EXPECT_NE(ReadUninstallEntry("Demo"), "?");
  EXPECT_EQ(view.closed, 0);
  view.onStatus = nullptr;
  view.stop = false;

  // No target folder.
  choices.target = path("nowhere");
  EXPECT_EQ(uninstall(), UninstallOutcome::NothingToUninstall);
  EXPECT_EQ(dlg.last().text, "Nothing to uninstall !  ");
  // No design beside the installer.
  choices.target = target;
  QFile::remove(target + "/setdata.ezz");
  EXPECT_EQ(uninstall(), UninstallOutcome::NothingToUninstall);
  EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isFile());
}

// A design without a name is uninstalled as it was installed, without one; an installed copy
// whose design no longer loads removes nothing and says why.
TEST_F(UninstallRunTest, NamelessDesignIsUninstalledAndABadOneIsNot) {
  WriteKey(setupLines, "ApplicName", "");
  appName = "";
  writeFile("dist/a.txt", "a");
  install({"+SETUP.EXE", "+setdata.ezz", "-a.txt"});
  ASSERT_TRUE(QFileInfo(target + "/a.txt").isFile());
  dlg.expect(box::kUninstallDone);
  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_EQ(state.AppName, "");
  EXPECT_FALSE(QFileInfo::exists(target + "/a.txt"));

  WaitFor([&] { return !QFileInfo::exists(script()); });
  QDir(target).removeRecursively();
  install({"+SETUP.EXE", "+setdata.ezz", "-a.txt"});
  writeFile(QDir(path()).relativeFilePath(target) + "/setdata.ezz", "not a design");
  dlg.expect(box::kBadSetupData);
  EXPECT_EQ(uninstall(), UninstallOutcome::NoDesign);
  EXPECT_EQ(dlg.last().text, "ERROR in Setup Configuration !  ");
  EXPECT_TRUE(QFileInfo(target + "/a.txt").isFile());
}

TEST_F(UninstallRunTest, DeferredDeletionByRunOnceValuesAndTestMode) {
  dlg.expect(box::kUninstallDone);
  install({"+setdata.ezz", "+SETUP.EXE"});
  state.UseRegRunOnce = 1;
  setEnv("XDG_CURRENT_DESKTOP", "TEST");  // a login will come: run-once entries
  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_TRUE(QFileInfo(RunOnceEntryFile("Korv_Del01")).isFile());
  EXPECT_TRUE(QFileInfo(RunOnceEntryFile("Korv_Del02")).isFile());
  EXPECT_FALSE(QFileInfo::exists(script()));
  SetRunOnceValue("Korv_Del01", {}, false);
  SetRunOnceValue("Korv_Del02", {}, false);

  // Test mode shows the report window instead of closing; its delete script stays.
  unsetEnv("XDG_CURRENT_DESKTOP");
  QDir(target).removeRecursively();
  install({"+setdata.ezz", "+SETUP.EXE"});
  state.FullScreenMode = 2;
  view.closed = 0;
  struct ShowRecorder : ReportLogObserver {
    int shown = 0;
    void ReportLinesAdded(const QStringList&) override {}
    void ReportCleared() override {}
    void ReportReplaced(const QStringList&) override {}
    void ReportShowRequested() override { ++shown; }
  } recorder;
  reportLog().setObserver(&recorder);
  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  reportLog().setObserver(nullptr);
  EXPECT_EQ(view.closed, 0);
  EXPECT_EQ(recorder.shown, 1);
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target); }));
  EXPECT_TRUE(QFileInfo(script()).isFile());
  QFile::remove(script());
}

TEST_F(UninstallRunTest, SourceCleanupOnlyInTheTemporaryFolder) {
  const QStringList list{"+SETUP.EXE", "+tool.sh,Tool^", "-data\\colors.ini", "=shared.dat", "\"app.cfg", "\\.data"};
  // An author's folder in the temporary folder holds originals: only the self-extractor's is cleaned.
  for (const QString& folder : {path("dist"), path("tmp/my design"), path("tmp/sfx_tuni.sfx1")}) {
    SCOPED_TRACE(qPrintable(folder));
    const QString rel = QDir(path()).relativeFilePath(folder);
    for (const char* f : {"Setup.exe", "tool.sh", "shared.dat", "app.cfg", "colors.ini", "data/colors.ini"})
      writeFile(rel + "/" + f, "x");
    writeFile(rel + "/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, list)));
    state.SourceDir = folder;
    const bool inTemp = folder.startsWith(path("tmp/sfx_tuni."));
    EXPECT_EQ(CleanUpSource(state, list, view), inTemp);
    // Bare names in the source folder: a file in a subfolder stays, and so do double quote lines.
    for (const char* f : {"tool.sh", "shared.dat", "colors.ini"}) EXPECT_EQ(QFileInfo::exists(folder + "/" + f), !inTemp) << f;
    EXPECT_TRUE(QFileInfo(folder + "/data/colors.ini").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/app.cfg").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/setdata.ezz").isFile());
  }
  // The delete script "b" was started for the installer (already gone: this host deletes a
  // running program's file).
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(DeleteBatchPath('b', path("tmp"))); }));
  EXPECT_TRUE(QFileInfo(path("dist/Setup.exe")).isFile());
}

// An unpacked distribution in the temporary folder: its runtime goes with its Setup.exe, after
// the program has ended, by name.
TEST_F(UninstallRunTest, SourceCleanupTakesTheRuntimeToo) {
  writeFile("tmp/sfx_tuni.sfx2/Setup.exe", "x");
  writeFile("tmp/sfx_tuni.sfx2/korvex-runtime/libQt6Core.so.6", "core");
  writeFile("tmp/sfx_tuni.sfx2/korvex-runtime/plugins/platforms/libqxcb.so", "xcb");
  writeFile("tmp/sfx_tuni.sfx2/korvex-runtime/manifest", "file libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\n");
  writeFile("tmp/sfx_tuni.sfx2/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, {"+SETUP.EXE"})));
  state.SourceDir = path("tmp/sfx_tuni.sfx2");
  ASSERT_TRUE(CleanUpSource(state, {"+SETUP.EXE"}, view));
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(path("tmp/sfx_tuni.sfx2/korvex-runtime")); }))
      << qPrintable(Files(path("tmp/sfx_tuni.sfx2/korvex-runtime")).join(' '));
  EXPECT_FALSE(QFileInfo::exists(path("tmp/sfx_tuni.sfx2/Setup.exe")));
  EXPECT_TRUE(QFileInfo(path("tmp/sfx_tuni.sfx2/setdata.ezz")).isFile());

  // The self-extractor took the rest before the deletion ran: the folder goes with the last files.
  ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(DeleteBatchPath('b', path("tmp"))); }));
  setEnv("KORVEX_DELETE_DELAY", "1");
  writeFile("tmp/sfx_tuni.sfx3/Setup.exe", "x");
  writeFile("tmp/sfx_tuni.sfx3/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, {"+SETUP.EXE"})));
  state.SourceDir = path("tmp/sfx_tuni.sfx3");
  ASSERT_TRUE(CleanUpSource(state, {"+SETUP.EXE"}, view));
  ASSERT_TRUE(QFile::remove(path("tmp/sfx_tuni.sfx3/setdata.ezz")));
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(path("tmp/sfx_tuni.sfx3")); }))
      << qPrintable(Files(path("tmp/sfx_tuni.sfx3")).join(' '));
}

// Lines added with ".." to the installed design are left alone, and the message names them; the
// rest is uninstalled.
TEST_F(UninstallRunTest, ClimbingLinesOfAnEditedDesignAreLeftAlone) {
  dlg.expect(box::kClimbingLines);
  dlg.expect(box::kUninstallDone);
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  install({"+SETUP.EXE", "-setdata.ezz", "-tool.sh"});
  writeFile("home/docs/thesis.odt", "years of work");
  ASSERT_TRUE(QDir().mkpath(path("inst/keep")));
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(target + "/setdata.ezz", fileLines));
  const ParsedSetup parsed = ParseSetupLines(fileLines);
  const QStringList added{"-..\\..\\home\\docs\\thesis.odt", "\\.\\..\\keep", ".x\\..\\..\\..\\home\\docs\\thesis.odt"};
  writeFile("inst/App/setdata.ezz", JoinTextLines(BuildSetupImage(parsed.setupLines, parsed.outputList + added)));

  // The edited design is a changed file: it may stay as a leftover.
  const UninstallOutcome outcome = uninstall();
  EXPECT_TRUE(outcome == UninstallOutcome::Removed || outcome == UninstallOutcome::LeftOver);
  EXPECT_EQ(readFile("home/docs/thesis.odt"), "years of work");
  EXPECT_TRUE(QFileInfo(path("inst/keep")).isDir());
  EXPECT_FALSE(QFileInfo::exists(target + "/tool.sh"));
  const auto warned = std::find_if(dlg.shown.begin(), dlg.shown.end(),
                                   [](const auto& box) { return box.text.contains("not allowed"); });
  ASSERT_NE(warned, dlg.shown.end());
  for (const QString& line : added) EXPECT_TRUE(warned->text.contains("\r\n" + line)) << qPrintable(line);
}

// Lines holding a control character added to the installed design are left alone, and the
// message names them; the rest is uninstalled. "..<NUL>" passes every ".." check.
TEST_F(UninstallRunTest, ControlCharacterLinesOfAnEditedDesignAreLeftAlone) {
  dlg.expect(box::kControlLines);
  dlg.expect(box::kUninstallDone);
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  install({"+SETUP.EXE", "-setdata.ezz", "-tool.sh"});
  writeFile("home/docs/thesis.odt", "years of work");
  ASSERT_TRUE(QDir().mkpath(path("inst/keep")));
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(target + "/setdata.ezz", fileLines));
  const ParsedSetup parsed = ParseSetupLines(fileLines);
  const QString up = QStringLiteral("..") + QChar(u'\0') + QStringLiteral("\\");
  const QStringList added{"-" + up + up + "home\\docs\\thesis.odt", "\\." + up + "keep",
                          ".x\\" + up + up + up + "home\\docs\\thesis.odt", "-tool\t.sh"};
  writeFile("inst/App/setdata.ezz", JoinTextLines(BuildSetupImage(parsed.setupLines, parsed.outputList + added)));

  const UninstallOutcome outcome = uninstall();
  EXPECT_TRUE(outcome == UninstallOutcome::Removed || outcome == UninstallOutcome::LeftOver);
  EXPECT_EQ(readFile("home/docs/thesis.odt"), "years of work");
  EXPECT_TRUE(QFileInfo(path("inst/keep")).isDir());
  EXPECT_FALSE(QFileInfo::exists(target + "/tool.sh"));
  const auto warned = std::find_if(dlg.shown.begin(), dlg.shown.end(),
                                   [](const auto& box) { return box.text.contains("control character"); });
  ASSERT_NE(warned, dlg.shown.end());
  for (const QString& line : added) EXPECT_TRUE(warned->text.contains(VisibleControls(line))) << qPrintable(line);
}

// Running as root, an uninstall whose target lies below a folder another user has come to own
// changes nothing and names it (that user could swap the folder for a link meanwhile).
TEST_F(UninstallRunTest, AsRootNothingBelowAFolderAnotherUserCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  install({"+SETUP.EXE", "-setdata.ezz", "-tool.sh"});
  ASSERT_EQ(::chown(QFile::encodeName(path("inst")).constData(), 65534, 65534), 0);
  dlg.expect(box::kUnsafePlace);
  EXPECT_EQ(uninstall(), UninstallOutcome::Unsafe);
  EXPECT_TRUE(dlg.last().text.startsWith("Nothing uninstalled: " + path("inst") + " can be changed by the user "))
      << qPrintable(dlg.last().text);
  EXPECT_TRUE(QFileInfo(target + "/tool.sh").isFile());
}

// Running as root, the uninstall writes its lock and its journal below the registry store's folder
// before it reads a line: when another user can change that folder, the target's record folder or
// a folder on the way, the uninstall changes nothing at all and names the folder.
TEST_F(UninstallRunTest, AsRootNothingWhenAnotherUserCanChangeTheRecords) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  install({"+SETUP.EXE", "-setdata.ezz", "-tool.sh"});
  const QString records = TargetRecordDir(target);
  ASSERT_TRUE(QFileInfo(records).isDir());
  const struct {
    const char* what;
    QString folder;
    uid_t owner;
    mode_t mode;
    const char* who;
  } cases[] = {
      {"the store's folder is another user's", path("registry"), 65534, 0755, "the user "},
      {"the folder of the record folders is writable by every user", path("registry/installs"), 0, 0777, "every user"},
      {"the target's record folder is another user's", records, 65534, 0755, "the user "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray folder = QFile::encodeName(c.folder);
    struct stat was {};
    ASSERT_EQ(::stat(folder.constData(), &was), 0);
    ASSERT_EQ(::chown(folder.constData(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
    const QStringList before = TreeSnapshot(path());
    dlg.expect(box::kUnsafePlace);
    EXPECT_EQ(uninstall(), UninstallOutcome::Unsafe);
    EXPECT_TRUE(dlg.last().text.startsWith("Nothing uninstalled: " + c.folder + " can be changed by " + c.who))
        << qPrintable(dlg.last().text);
    EXPECT_EQ(TreeSnapshot(path()), before);
    ASSERT_EQ(::chown(folder.constData(), was.st_uid, was.st_gid), 0);
    ASSERT_EQ(::chmod(folder.constData(), was.st_mode & 07777), 0);
  }
  // Root's own again: the uninstall goes ahead.
  dlg.expect(box::kUninstallDone);
  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_FALSE(QFileInfo::exists(target + "/tool.sh"));
}

// A link planted in the target before the uninstall is removed itself; what it points at stays.
TEST_F(UninstallRunTest, PlantedLinkIsRemovedNotFollowed) {
  dlg.expect(box::kUninstallDone);
  writeFile("dist/bin/tool", "tool");
  writeFile("dist/notes.txt", "notes");
  install({"+SETUP.EXE", "-setdata.ezz", "-bin\\tool", "-notes.txt"});
  writeFile("home/victim/tool", "the user's tool");
  ASSERT_TRUE(QDir(target + "/bin").removeRecursively());
  ASSERT_TRUE(QFile::link(path("home/victim"), target + "/bin"));

  EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
  EXPECT_EQ(readFile("home/victim/tool"), "the user's tool");
  EXPECT_FALSE(QFileInfo(target + "/bin").isSymLink());
  EXPECT_FALSE(QFileInfo::exists(target + "/notes.txt"));
  EXPECT_TRUE(ReportLines().contains("rf " + target + "/bin"));
}

// The uninstall removes what the installation made and nothing else: a line added to the
// installed design, even one from the root, names no file it made; a file the user changed since
// is theirs and stays, and so keeps its folder.
TEST_F(UninstallRunTest, RemovesOnlyWhatTheInstallationMadeAsItWasLeft) {
  dlg.expect(box::kUninstallDone);
  writeFile("dist/a.txt", "a");
  writeFile("dist/data/b.txt", "b");
  install({"+SETUP.EXE", "-setdata.ezz", "-a.txt", "-data\\b.txt"});
  writeFile("home/.ssh/id_rsa", "secret");
  writeFile("inst/App/own.txt", "the user's own file");
  writeFile("inst/App/data/b.txt", "edited by the user");
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(target + "/setdata.ezz", fileLines));
  const ParsedSetup parsed = ParseSetupLines(fileLines);
  const QStringList added{"-" + QString(path("home/.ssh/id_rsa")).replace('/', '\\'), "-own.txt"};
  writeFile("inst/App/setdata.ezz", JoinTextLines(BuildSetupImage(parsed.setupLines, parsed.outputList + added)));
  // The edit above changed the installed design: the uninstall leaves it, as a user's change.

  const UninstallOutcome outcome = uninstall();
  EXPECT_TRUE(outcome == UninstallOutcome::Removed || outcome == UninstallOutcome::LeftOver);
  EXPECT_EQ(readFile("home/.ssh/id_rsa"), "secret");
  EXPECT_EQ(readFile("inst/App/own.txt"), "the user's own file");
  EXPECT_EQ(readFile("inst/App/data/b.txt"), "edited by the user");
  EXPECT_FALSE(QFileInfo::exists(target + "/a.txt"));
  const QStringList log = ReportLines();
  EXPECT_TRUE(log.contains("-- " + path("home/.ssh/id_rsa")));
  EXPECT_TRUE(log.contains("-- " + target + "/data/b.txt"));
}

// The uninstall-only lines of the design as installed are known from the journal: the files the
// application made under those names go (their folder with them), whatever the letter case the
// application gave them; a line added to the installed design later, a link standing for such a
// file, a link on the way to one and a line outside the target remove nothing.
TEST_F(UninstallRunTest, UninstallOnlyLinesOfTheInstalledDesignRemoveTheirFiles) {
  dlg.expect(box::kUninstallDone);
  writeFile("dist/a.txt", "a");
  install({"+SETUP.EXE", "-setdata.ezz", "-a.txt", "\\.logs", ".logs\\notes.log", ".stamp.txt", ".link.txt",
           ".via\\x.txt", ".\\tmp\\outside.txt"});
  writeFile("inst/App/logs/notes.log", "written by the application");
  writeFile("inst/App/Stamp.TXT", "also");
  writeFile("home/victim.txt", "the user's");
  ASSERT_TRUE(QFile::link(path("home/victim.txt"), target + "/link.txt"));
  writeFile("home/elsewhere/x.txt", "the user's too");
  ASSERT_TRUE(QFile::link(path("home/elsewhere"), target + "/via"));
  writeFile("inst/App/own.txt", "the user's own file");
  // A line added to the installed design afterwards.
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(target + "/setdata.ezz", fileLines));
  const ParsedSetup parsed = ParseSetupLines(fileLines);
  writeFile("inst/App/setdata.ezz", JoinTextLines(BuildSetupImage(parsed.setupLines, parsed.outputList + QStringList{".own.txt"})));

  const UninstallOutcome outcome = uninstall();
  EXPECT_TRUE(outcome == UninstallOutcome::Removed || outcome == UninstallOutcome::LeftOver);
  EXPECT_FALSE(QFileInfo::exists(target + "/logs/notes.log"));
  EXPECT_FALSE(QFileInfo::exists(target + "/logs"));
  EXPECT_FALSE(QFileInfo::exists(target + "/Stamp.TXT"));
  EXPECT_EQ(readFile("inst/App/own.txt"), "the user's own file");
  EXPECT_TRUE(QFileInfo(target + "/link.txt").isSymLink());
  EXPECT_EQ(readFile("home/victim.txt"), "the user's");
  EXPECT_EQ(readFile("home/elsewhere/x.txt"), "the user's too");
  const QStringList log = ReportLines();
  EXPECT_TRUE(log.contains("rf " + target + "/logs/notes.log")) << qPrintable(log.join('\n'));
  EXPECT_TRUE(log.contains("-- " + target + "/own.txt")) << qPrintable(log.join('\n'));
  EXPECT_TRUE(log.contains("-- " + target + "/link.txt")) << qPrintable(log.join('\n'));
}

// Two products with launchers of the same name: the later one's replaced the earlier one's, and
// the earlier product's uninstall leaves it; the later product's uninstall removes it.
TEST_F(UninstallRunTest, LauncherOfAnotherProductWithTheSameNameStays) {
  dlg.expect(box::kUninstallDone);
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  const QStringList lines{"+SETUP.EXE", "+setdata.ezz", "+tool.sh,Tool^"};
  const QString first = target, second = path("inst/Other");
  install(lines);
  WriteKey(setupLines, "ApplicName", "Other");
  appName = "Other";
  target = second;
  install(lines);
  const QString launcher = DesktopDir() + "/Tool.desktop";
  const auto launcherText = [&] {
    QFile in(launcher);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
  };
  ASSERT_TRUE(launcherText().contains(second + "/tool.sh")) << qPrintable(launcherText());

  target = first;
  appName = "Demo";
  installedCopy();
  UninstallOutcome outcome = uninstall();
  EXPECT_TRUE(outcome == UninstallOutcome::Removed || outcome == UninstallOutcome::LeftOver);
  EXPECT_TRUE(launcherText().contains(second + "/tool.sh")) << qPrintable(launcherText());
  EXPECT_TRUE(ReportLines().contains("-- " + launcher)) << qPrintable(ReportLines().join('\n'));

  target = second;
  appName = "Other";
  installedCopy();
  outcome = uninstall();
  EXPECT_TRUE(outcome == UninstallOutcome::Removed || outcome == UninstallOutcome::LeftOver);
  EXPECT_FALSE(QFileInfo::exists(launcher));
}

// A group chosen at the installation instead of the design's goes with the uninstall when the
// installation made it; one that was there before (another product's) is asked about, and kept
// on the safe answer.
TEST_F(UninstallRunTest, GroupChosenAtTheInstallationIsTheOneRemoved) {
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  const QStringList lines{"+SETUP.EXE", "+setdata.ezz", "+tool.sh,Tool"};
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "the group was there" : "the installation made the group");
    group = existed ? "Other's Tools" : "My Tools";
    if (existed) {
      Progman other;
      other.setProduct("Other");
      ASSERT_TRUE(other.CreateGroup(group));
    }
    install(lines);
    const MenuPlaces menu = CurrentMenuPlaces();
    ASSERT_TRUE(QFileInfo(GroupMenuFile(menu, group)).isFile());
    ASSERT_TRUE(QFileInfo(GroupItemFile(menu, group, "Tool", "Demo")).isFile());
    EXPECT_EQ(IniProfile(target + "/setdata.ezz").readString("main", "Def_Group", "?"), "|" + group);
    view.answers[question::kRemoveChosenGroup] = mrNo;  // the safe answer
    dlg.expect(box::kUninstallDone);
    EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
    EXPECT_FALSE(QFileInfo::exists(GroupItemFile(menu, group, "Tool", "Demo")));
    EXPECT_EQ(view.askedNames().contains(question::kRemoveChosenGroup), existed);
    EXPECT_EQ(QFileInfo::exists(GroupMenuFile(menu, group)), existed);
    EXPECT_EQ(QFileInfo::exists(GroupDirectoryFile(menu, group)), existed);
    view.asked.clear();
    WaitFor([&] { return !QFileInfo::exists(script()); });
  }
}

// Products sharing a group, with items and launchers of the same names: each uninstall removes
// only the menu files its installation wrote, and only while they are still those (an item the
// user edited stays, and so does the group that shows it); the group goes with the last of them,
// whichever that is.
TEST_F(UninstallRunTest, ProductsSharingAGroupRemoveOnlyTheirOwnMenuFiles) {
  writeFile("dist/tool.sh", "#!/bin/sh\n");
  const QStringList lines{"+SETUP.EXE", "+setdata.ezz", "+tool.sh,Tool^"};
  group = "Demo Group";
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "the user edited the first product's item" : "as installed");
    const QString first = path(edited ? "inst/A2" : "inst/A"), second = path(edited ? "inst/B2" : "inst/B");
    appName = "Demo";
    WriteKey(setupLines, "ApplicName", appName);
    target = first;
    install(lines);
    appName = "Other";
    WriteKey(setupLines, "ApplicName", appName);
    target = second;
    install(lines);
    const MenuPlaces menu = CurrentMenuPlaces();
    const QString firstItem = GroupItemFile(menu, group, "Tool", "Demo"), secondItem = GroupItemFile(menu, group, "Tool", "Other");
    ASSERT_TRUE(QFileInfo(firstItem).isFile() && QFileInfo(secondItem).isFile());
    if (edited) {
      QFile item(firstItem);
      ASSERT_TRUE(item.open(QIODevice::Append));
      item.write("Keywords=mine;\n");
    }

    // The second product first: the first one's item and the group stay.
    dlg.expect(box::kUninstallDone);
    EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
    EXPECT_FALSE(QFileInfo::exists(secondItem));
    EXPECT_FALSE(QFileInfo::exists(DesktopDir() + "/Tool.desktop"));
    EXPECT_TRUE(QFileInfo(firstItem).isFile());
    EXPECT_TRUE(QFileInfo(GroupMenuFile(menu, group)).isFile());
    WaitFor([&] { return !QFileInfo::exists(script()); });

    appName = "Demo";
    target = first;
    installedCopy();
    dlg.expect(box::kUninstallDone);
    EXPECT_EQ(uninstall(), UninstallOutcome::Removed);
    EXPECT_EQ(QFileInfo::exists(firstItem), edited);
    EXPECT_EQ(QFileInfo::exists(GroupMenuFile(menu, group)), edited);
    EXPECT_EQ(QFileInfo::exists(GroupDirectoryFile(menu, group)), edited);
    WaitFor([&] { return !QFileInfo::exists(script()); });
  }
}

// A second product installed into a target holding another product's installation is asked
// about first; the safe answer installs nothing and leaves the first one whole.
TEST_F(UninstallRunTest, SecondProductIntoTheTargetAsksFirst) {
  writeFile("dist/a.txt", "the first product's");
  install({"+SETUP.EXE", "+setdata.ezz", "+a.txt"});
  writeFile("dist/a.txt", "the second product's");
  WriteKey(setupLines, "ApplicName", "Other");
  writeFile("dist/setdata.ezz", JoinTextLines(BuildSetupImage(setupLines, {"+SETUP.EXE", "+setdata.ezz", "+a.txt"})));
  state = InstallerState();
  appName = "Other";
  fillState();
  state.SourceDir = dist;
  state.ExecutablePath = dist + "/Setup.exe";
  state.SpaceNeedKB = 10;
  for (const int answer : {mrCancel, mrYes}) {
    SCOPED_TRACE(answer);
    ScriptedInstallView installer(state);
    InstallChoices installing;
    installing.target = target;
    installing.group = "Other Group";
    installer.answers[question::kInstallApplication] = mrYes;
    installer.answers[question::kInstallOverOtherProduct] = answer;
    if (answer == mrCancel) dlg.expect(box::kOtherProductInTarget);
    if (answer == mrYes) dlg.expect(box::kInstallationDone);
    Design second;
    LoadStartDesign(state, second);
    const InstallOutcome outcome = RunInstallation(state, second, installing, installer).outcome;
    EXPECT_TRUE(installer.askedNames().contains(question::kInstallOverOtherProduct));
    EXPECT_EQ(outcome, answer == mrYes ? InstallOutcome::Installed : InstallOutcome::Ended);
    EXPECT_EQ(readFile("inst/App/a.txt"), answer == mrYes ? "the second product's" : "the first product's");
  }
}
