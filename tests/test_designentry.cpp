// The ways into design mode: the new-design command ("/d" and the test panel), the designer
// window over the installer window, and the design label.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <signal.h>

#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "distrib/SfxExe.h"
#include "installer/SetupMainForm.h"
#include "platform/Process.h"
#include "support/InstallerWindows.h"

namespace {

// Every file and folder below `dir`, relative to it, sorted.
QStringList EntriesBelow(const QString& dir) {
  // Hidden entries are included, so that a stray dot file would be noticed too. The iterator
  // promises no order, hence the sort before lists are compared.
  QStringList entries;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(dir).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

// Shared by the tests of "/d" and of the panel button, which must both open the same folder
// browser.
const char kNewDesignTitle[] = "Browse to the directory with files you want to setup";

}  // namespace

class DesignEntryTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    // The running program: a small executable of its own.
    writeFile("bin/korvex", "#!/bin/sh\nexit 0\n");
    // The executable bit is set because the copy is later expected to be executable as well.
    QFile::setPermissions(path("bin/korvex"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    state.ExecutablePath = path("bin/korvex");
  }
  // A new installer window as at a start with `param`; "/d" runs the new-design command from it.
  TSetupMainForm& startWith(const QString& param) {
    // The parameter has to be in the state before the window is created, since the command runs
    // during creation. For the same reason a test queues its dialog answers before it calls this.
    state.FirstParameter = param;
    state.HasFirstParameter = true;
    newMainWindow();
    return *SetupMainForm;
  }
  // Counts the installer window's "closed" signals (the program's end).
  int watchEnd(TSetupMainForm& w) {
    // The returned number is only the count at the time of the call; tests read the member
    // afterwards. The connection belongs to this one window, so a window created later must be
    // watched anew.
    QObject::connect(&w, &TSetupMainForm::closed, [this] { ++ends; });
    return ends;
  }
  int ends = 0;
};

TEST_F(DesignEntryTest, NewDesignCancelledEndsAndWritesNothing) {
  // Taken before the start and compared at the end, so any file or folder made on the way to the
  // cancelled browser would show up.
  const QStringList before = EntriesBelow(path());
  dlg.answer(Answer::Cancel());
  TSetupMainForm& w = startWith("/d");
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().kind, "BrowseFolder");
  EXPECT_EQ(dlg.last().caption, kNewDesignTitle);
  EXPECT_EQ(dlg.last().text, home());  // the user's files are there, not at the root
  EXPECT_TRUE(dlg.last().buttons.contains("Make New Folder"));
  EXPECT_TRUE(w.programEnding());
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(EntriesBelow(path()), before);
}

TEST_F(DesignEntryTest, NewDesignCopiesTheProgramAndStartsTheCopy) {
  // The second answer has a blank in its name and a slash at its end. The slash must be gone from
  // the paths used later, or the launch arguments would contain a double one.
  struct Case {
    QString answer;  // the chosen folder as the browser gives it
    QString folder;
  } cases[] = {{path("app"), path("app")}, {path("my app") + "/", path("my app")}};
  // The copy's "Zip >Exe" is to find the stub beside this program: where it is, is recorded.
  writeFile("bin/sfx_tuni.stb", "stub");
  for (const Case& c : cases) {
    QDir().mkpath(c.folder);
    launches.clear();
    dlg.answer(Answer::Text(c.answer));
    TSetupMainForm& w = startWith("/d");
    EXPECT_TRUE(w.programEnding());
    const QString copy = c.folder + "/Setup.exe";
    EXPECT_EQ(readFile(QDir(path()).relativeFilePath(copy)), readFile("bin/korvex"));
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    // The chosen folder also becomes the current directory of this process.
    EXPECT_EQ(QDir::currentPath(), c.folder);
    // An ASSERT, because the next lines index both entries. The order counts as well: first the
    // folder is opened, then the copy is started with "/x".
    ASSERT_EQ(launches.size(), 2u) << qPrintable(c.answer);
    EXPECT_EQ(launches[0].argv, (QStringList{"xdg-open", c.folder}));  // the folder shown to the user
    EXPECT_EQ(launches[1].argv, (QStringList{copy, "/x"}));
    // The recorded folder is that of the running program, not the one that holds the copy.
    EXPECT_EQ(RecordedSfxStubDir(), path("bin"));
  }
}

TEST_F(DesignEntryTest, NewDesignInAFolderThatCannotBeEnteredEndsAfterTheError) {
  // The folder is deliberately not created. The two answers are used in order, the first by the
  // browser and the second by the error box. Afterwards the folder must still not exist: the
  // command does not create it.
  dlg.answer(Answer::Text(path("gone")));
  dlg.answer(mrOk);
  TSetupMainForm& w = startWith("/d");
  EXPECT_EQ(dlg.last().caption, "SETUP Error");
  EXPECT_TRUE(dlg.last().text.contains(path("gone"))) << qPrintable(dlg.last().text);
  EXPECT_TRUE(launches.empty());
  EXPECT_FALSE(QFileInfo::exists(path("gone")));
  EXPECT_TRUE(w.programEnding());
}

// Source and target are the same file here. Copying it onto itself could destroy the program, so
// its content is compared afterwards. The start with "/x" still takes place.
TEST_F(DesignEntryTest, NewDesignInTheProgramsOwnFolderCopiesNothing) {
  writeFile("app/Setup.exe", "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  state.ExecutablePath = path("app/Setup.exe");
  dlg.answer(Answer::Text(path("app")));
  startWith("/d");
  EXPECT_EQ(EntriesBelow(path("app")), QStringList{"Setup.exe"});
  EXPECT_EQ(readFile("app/Setup.exe"), "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1].argv, (QStringList{path("app/Setup.exe"), "/x"}));
}

TEST_F(DesignEntryTest, NewDesignButtonOnTheTestPanelEndsTheProgram) {
  TSetupMainForm& w = *SetupMainForm;
  EXPECT_FALSE(w.programEnding());  // no "/d": nothing asked at creation
  EXPECT_TRUE(dlg.shown.empty());
  // Connected before the click, as the closed signal comes while click() is still running. Exactly
  // one signal is expected.
  watchEnd(w);
  ASSERT_TRUE(w.NewDesignButton1->isEnabled());
  dlg.answer(Answer::Cancel());
  w.NewDesignButton1->click();
  EXPECT_EQ(dlg.last().caption, kNewDesignTitle);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(w.programEnding());
}

TEST_F(DesignEntryTest, NewDesignStartsTheRealCopy) {
  // The child inherits the environment, so it can run on a machine without a display.
  setEnv("QT_QPA_PLATFORM", "offscreen");
  state.ExecutablePath = QStringLiteral(KORVEX_EXE);
  QDir().mkpath(path("design"));
  const QString copy = path("design/Setup.exe");
  // The folder is not opened for real; the copy is started for real.
  SetLauncher([this](const LaunchRequest& r) {
    launches.push_back(r);
    // The return value 0 stands for a launch that worked, so the command goes on as if the folder
    // had been opened.
    return r.argv.value(0) == "xdg-open" ? 0 : SpawnDetached(r);
  });
  dlg.answer(Answer::Text(path("design")));
  startWith("/d");
  ASSERT_TRUE(QFileInfo(copy).isExecutable());

  // Our child started from the copy, with "/x".
  pid_t child = 0;
  // Up to 500 rounds of 20 ms, about 10 seconds, as the detached process needs time to appear. It
  // is looked for in /proc by the file it runs, so another Korvex process started from elsewhere
  // is not mistaken for it.
  for (int i = 0; i < 500 && child == 0; ++i) {
    QDirIterator procs("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (procs.hasNext() && child == 0) {
      const QString dir = procs.next();
      if (QFileInfo(dir + "/exe").symLinkTarget() != copy) continue;
      QFile cmdline(dir + "/cmdline");
      // The arguments in cmdline are separated by zero bytes, and index 1 is the first one after
      // the program name. value() gives an empty result if there is none, so the search simply
      // goes on.
      if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').value(1) == "/x")
        child = QFileInfo(dir).fileName().toInt();
    }
    if (child == 0) QThread::msleep(20);
  }
  ASSERT_NE(child, 0) << "the copy did not start";
  // It keeps running: the design button waits for the user.
  QThread::msleep(300);
  EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(child)));
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  // The entry in /proc remains until an ended process has also been reaped, so its disappearance
  // shows that nothing of the child is left behind.
  for (int i = 0; i < 500 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(child)); ++i) QThread::msleep(20);
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(child)));
}

TEST_F(DesignEntryTest, DesignerClosedEndsTheProgram) {
  TSetupMainForm& w = *SetupMainForm;
  w.show();
  // An unusual colour, set before the designer opens, so that finding it in the designer's palette
  // can only mean it was taken over from this window.
  w.setWindowColor(QColor(10, 120, 30));
  BackgroundForm->show();
  watchEnd(w);
  // The function stands in for the user while the designer is open modally; the result it returns
  // is what the caller of the dialog gets.
  dlg.answer(Answer::Window([](QWidget* window) {
    auto* designer = qobject_cast<TDesignForm*>(window);
    designer->CloseButton1->click();
    return designer->result();
  }));
  w.EditDesignButton1Click();
  ASSERT_EQ(dlg.last().kind, "ShowModal");
  EXPECT_EQ(dlg.last().objectName, "DesignForm");
  EXPECT_FALSE(BackgroundForm->isVisible());
  EXPECT_EQ(DesignForm->palette().color(QPalette::Window), QColor(10, 120, 30));
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(DesignEntryTest, DesignerCloseBoxEndsTheProgram) {
  TSetupMainForm& w = *SetupMainForm;
  w.show();
  watchEnd(w);
  dlg.answer(Answer::Window([](QWidget* window) {
    auto* designer = qobject_cast<TDesignForm*>(window);
    // Shown first, so that close() acts on an open window, as the close box does for the user. The
    // outcome must be the same as with the Close button.
    designer->show();
    designer->close();
    return designer->result();
  }));
  w.EditDesignButton1Click();
  EXPECT_EQ(ends, 1);
}

TEST_F(DesignEntryTest, DesignerClosedForATestReadsTheSavedDesign) {
  TSetupMainForm& w = *SetupMainForm;
  // Puts the program at the root of the sandbox, where the design file is written below.
  // Activating the window first gives the title before the designer is opened, to compare with the
  // one after.
  state.ExecutablePath = path("Setup.exe");
  w.FormActivate();
  EXPECT_EQ(w.windowTitle(), "Korvex Setup");
  watchEnd(w);
  dlg.answer(Answer::Window([this](QWidget* window) {
    auto* designer = qobject_cast<TDesignForm*>(window);
    // The designer saved a design meanwhile.
    QStringList lines = BuiltInSetupLines();
    WriteKey(lines, "ApplicName", "Tried");
    writeFile("setdata.ezz", JoinTextLines(BuildSetupImage(lines, {"+SETUP.EXE", "-SETDATA.EZZ"})));
    // Triggered only after the file is written, because the installer window reads the design
    // again once the designer has returned. This way of closing keeps the program running, so no
    // closed signal may come.
    designer->mCloseTest1->trigger();
    return designer->result();
  }));
  w.EditDesignButton1Click();
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(w.windowTitle(), "Tried");
  EXPECT_EQ(state.AppName, "Tried");
}

TEST_F(DesignEntryTest, DesignLabelShowsTheDesignButton) {
  TSetupMainForm& w = *SetupMainForm;
  w.WelcomePanel->show();
  // isHidden() asks about the widget's own flag. isVisible() would also be false whenever the
  // window around it is not shown, and would tell nothing about the button.
  ASSERT_TRUE(w.EditDesignButton1->isHidden());
  ASSERT_TRUE(w.EditDesignButton1->isEnabled());
  w.DesignOpenLabel1DblClick();
  EXPECT_FALSE(w.EditDesignButton1->isHidden());
  EXPECT_TRUE(w.WelcomePanel->isHidden());
}
