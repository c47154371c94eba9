// The round trip through the real program: the bundled example installed through the windows with
// the built program as its Setup.exe, then the installed copy started as a process with "/u",
// and what is left once its deferred deletion has run. Also the uninstall started by the window.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "app/Program.h"
#include "core/Pause.h"
#include "engine/Registration.h"
#include "installer/SetupMainForm.h"
#include "platform/DeferredDelete.h"
#include "platform/IniProfile.h"
#include "platform/Process.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "support/ChildProcess.h"
#include "support/InstallerWindows.h"

namespace {

QStringList Entries(const QString& dir, const QStringList& filters = {}) {
  return QDir(dir).entryList(filters, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

class UninstallWindowTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    layOutExample();
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), path("dist/Setup.exe")));
    state.ExecutablePath = path("dist/Setup.exe");
    SetupMainForm->FormActivate();
    state.FileDelay = 0;
  }

  // Installs the example through the window; returns the target.
  QString installExample() {
    TSetupMainForm& w = *SetupMainForm;
    const QString target = w.PathEdit1->text();
    dlg.answer(mrOk);   // licence
    dlg.answer(mrYes);  // install
    dlg.answer(mrOk);   // "Installation done !"
    dlg.answer(mrNo);   // run the application
    w.StartInstButton1->click();
    return target;
  }

  // Runs the installed copy with "/u" as its own process; returns what its dialogs said.
  QString runInstalledCopy(const QString& target) {
    QProcessEnvironment dialogs;
    dialogs.insert("QT_QPA_PLATFORM", "offscreen");
    dialogs.insert("KORVEX_TEST_DIALOGS", "dismiss");
    const ProcessRun r = RunChildProcess(target + "/Setup.exe", {"/u"}, path(), SandboxChildEnvironment(dialogs), 60000);
    EXPECT_EQ(r.status, 0);
    return r.err;
  }

};

TEST_F(UninstallWindowTest, InstalledCopyRemovesEverything) {
  const QString target = installExample();
  ASSERT_TRUE(QFileInfo(target + "/Setup.exe").isExecutable());
  const MenuPlaces places = CurrentMenuPlaces();
  ASSERT_FALSE(Entries(places.applications, {"korvex-*.desktop"}).isEmpty());
  ASSERT_TRUE(QFileInfo(DesktopDir() + "/Demo Notes.desktop").isFile());
  ASSERT_NE(ReadUninstallEntry("Demo Notes"), "?");

  const QString said = runInstalledCopy(target);
  EXPECT_TRUE(said.contains("[dialog] Uninstall finished OK.")) << qPrintable(said);
  EXPECT_FALSE(said.contains("Do you want to UNINSTALL")) << qPrintable(said);

  const QString script = DeleteBatchPath('a', GetTempDir());
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(target) && !QFileInfo::exists(script); }))
      << qPrintable(Entries(target).join(' '));
  EXPECT_TRUE(Entries(places.applications, {"korvex-*"}).isEmpty()) << qPrintable(Entries(places.applications).join(' '));
  EXPECT_TRUE(Entries(places.mergedMenus, {"korvex-*"}).isEmpty()) << qPrintable(Entries(places.mergedMenus).join(' '));
  EXPECT_TRUE(Entries(places.directories, {"korvex-*"}).isEmpty());
  EXPECT_TRUE(Entries(DesktopDir(), {"*.desktop"}).isEmpty()) << qPrintable(Entries(DesktopDir()).join(' '));
  EXPECT_TRUE(Entries(XdgConfigHome() + "/autostart").isEmpty());
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), "?");
  // The delete script removed itself.
  EXPECT_TRUE(Entries(GetTempDir(), {"*Del_me*", ".korvex-*"}).isEmpty()) << qPrintable(Entries(GetTempDir()).join(' '));
}

// The installed copy's uninstall in its window, then at once the installation in the window
// again: the deletion the uninstall leaves to run after the program (a few seconds later) takes
// nothing of the new installation.
TEST_F(UninstallWindowTest, InstallingAtOnceAfterTheUninstallKeepsTheNewInstallationWhole) {
  const QString target = installExample();
  // Names, modes and contents: an expanded file is dated when it is written.
  const auto files = [&] {
    QStringList entries = TreeSnapshot(target, {"setdata.ezz"});
    for (QString& entry : entries) entry = entry.section(' ', 0, 1) + ' ' + entry.section(' ', 3);
    return entries.join('\n');
  };
  const QString installed = files();
  QProcessEnvironment dialogs;
  dialogs.insert("QT_QPA_PLATFORM", "offscreen");
  dialogs.insert("KORVEX_TEST_DIALOGS", "dismiss");
  dialogs.insert("KORVEX_DELETE_DELAY", "3");
  const ProcessRun r = RunChildProcess(target + "/Setup.exe", {"/u"}, path(), SandboxChildEnvironment(dialogs), 60000);
  ASSERT_EQ(r.status, 0) << qPrintable(r.err);
  const QString script = DeleteBatchPath('a', GetTempDir());
  ASSERT_TRUE(QFileInfo::exists(script));  // the deletion is still to come

  state.InstallRunning = false;
  SetupMainForm->FormActivate();
  EXPECT_EQ(installExample(), target);
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(script); }));
  EXPECT_EQ(files(), installed);
  EXPECT_NE(ReadUninstallEntry("Demo Notes"), "?");
}

TEST_F(UninstallWindowTest, UserFileKeepsTheFolder) {
  const QString target = installExample();
  ASSERT_TRUE(IniProfile(target + "/setdata.ezz").writeString("main", "UninstallReport", "1"));
  writeFile(QDir(path()).relativeFilePath(target) + "/my notes.txt", "mine");

  const QString said = runInstalledCopy(target);
  EXPECT_TRUE(said.contains("[dialog] Some user created files are not removed:\n\nmy notes.txt, \n\nRemove manually?"))
      << qPrintable(said);
  QThread::msleep(300);
  EXPECT_FALSE(QFileInfo::exists(DeleteBatchPath('a', GetTempDir())));
  // The folder and the installer copy that ran stay where they are: nothing removed it during the
  // file pass, and nothing is scheduled.
  EXPECT_EQ(Entries(target), (QStringList{"my notes.txt", "Setup.exe"}));
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), "?");
}

// Started by the window at start-up without a parameter: the question comes first; No keeps all.
TEST_F(UninstallWindowTest, InstalledCopyAsksFirst) {
  const QString target = installExample();
  newMainWindow();
  state = InstallerState();
  state.ExecutablePath = target + "/Setup.exe";
  dlg.shown.clear();
  dlg.answer(mrNo);
  SetupMainForm->FormActivate();
  ASSERT_FALSE(dlg.shown.empty());
  EXPECT_EQ(dlg.shown[0].text, "Demo Notes\r\n\r\nDo you want to UNINSTALL this application ?   ");
  EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isFile());
  EXPECT_FALSE(state.UninstallRunning);
}

// Started for an uninstall where no display can be opened, the installed copy says so and ends
// with a status instead of Qt's abort (a crash with a core dump), having changed nothing.
TEST_F(UninstallWindowTest, InstalledCopyWithoutADisplaySaysSo) {
  const QString target = installExample();
  const QStringList before = Entries(target);
  for (const char* display : {"", ":65001"}) {  // none at all, and one nobody serves
    QProcessEnvironment env;
    if (*display) env.insert("DISPLAY", display);
    const ProcessRun r = RunChildProcess(target + "/Setup.exe", {"/u"}, path(), SandboxChildEnvironment(env), 60000);
    EXPECT_EQ(r.status, kNoDisplayStatus) << display << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("korvex: no display could be opened.")) << qPrintable(r.err);
  }
  EXPECT_EQ(Entries(target), before);
  EXPECT_NE(ReadUninstallEntry("Demo Notes"), "?");
}
