// The installer window's start-up: layouts, settings, the caption line, the paths report, the
// mode choice, and the exit and close questions.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include "base/Minisign.h"
#include "base/TextFile.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "core/StoredCaptions.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "installer/StartupSettings.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "support/InstallerWindows.h"
#include "widgets/AboutCommForm.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Turns setup lines into the bytes of a design file. The two file entries are the same for every
// caller, so tests differ only in the setup lines they pass.
QByteArray DesignImage(const QStringList& setupLines) {
  return JoinTextLines(BuildSetupImage(setupLines, {"+SETUP.EXE", "-SETDATA.EZZ"}));
}

// The title the desktop shows for a window: once an application display name is set, Qt hands
// the window system every title with " — " and that name appended.
QString DesktopTitle(QWidget& w) {
  // Qt returns the application name as the display name while no display name is set. Renaming the
  // application for a moment tells the two apart: if the display name follows to "-probe" it was
  // not set, if it stays behind it was. The real name must be back before the display name is read
  // below.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(name + "-probe");
  const bool displayNameSet = QGuiApplication::applicationDisplayName() != QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(name);
  // A widget has a window handle only once its native window exists, so callers show the window
  // first. Without a handle this falls back to the widget's own title, which proves less.
  const QString title = w.windowHandle() ? w.windowHandle()->title() : w.windowTitle();
  const QString displayName = QGuiApplication::applicationDisplayName();
  // Qt leaves out the suffix when the title already ends with the display name, so the same
  // exception is made here. With display name "App", "Demo" becomes "Demo — App" but "My App"
  // stays as it is.
  return displayNameSet && !title.endsWith(displayName) ? title + QString::fromUtf8(" \u2014 ") + displayName : title;
}

// Shows `w` and lets the platform make it the active window, as it is when a user types into it.
void ShowActive(QWidget& w) {
  w.show();
  w.activateWindow();
  // Activation arrives from the platform as an event, so events are pumped until it does. The loop
  // gives up after 200 rounds of at most about 10 ms each and reports nothing; a caller has to
  // check the focus itself.
  for (int i = 0; i < 200 && !w.isActiveWindow(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Presses and releases `key` on the widget that has the keyboard focus.
void Type(int key) {
  QWidget* target = QApplication::focusWidget();
  // A failed ASSERT returns from this helper only, and the calling test runs on, so callers still
  // have to check what the key brought about.
  ASSERT_NE(target, nullptr);
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  // The press may move the focus or close the window, and the release then no longer belongs to
  // the old target. Only the pointers are compared, so the target is not touched unless it still
  // has the focus.
  if (QApplication::focusWidget() == target) QApplication::sendEvent(target, &release);
}

}  // namespace

// Runs the real start-up: a test writes setdata.ezz into its own folder, the parameter goes into
// the state, and FormActivate() does the rest. The returned reference belongs to the SetupMainForm
// of that moment, so after newMainWindow() take a fresh one or go through SetupMainForm.
class SetupMainFormTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    // Puts the program in the test's folder. The start-up's SourceDir is expected to come out as
    // that same folder, which is where the design file is written.
    state.ExecutablePath = path("Setup.exe");
  }
  // Starts the window on a design made of the built-in lines changed by `changes` ("Key=value";
  // "Key=" removes the key).
  TSetupMainForm& start(const QStringList& changes, const QString& param = QString(), bool hasParam = false) {
    QStringList lines = BuiltInSetupLines();
    // Written before the changes, so a test can still override the name with its own
    // "ApplicName=".
    WriteKey(lines, "ApplicName", "Demo");
    // The key is what stands before the first "=", the value is all the rest, so a value may
    // itself contain "=".
    for (const QString& c : changes) WriteKey(lines, c.section('=', 0, 0), c.section('=', 1));
    writeFile("setdata.ezz", DesignImage(lines));
    return startRaw(param, hasParam || !param.isEmpty());
  }
  // Starts on whatever setdata.ezz the folder holds, also on none. Tests of missing, damaged or
  // hand-made designs use this, because start() would write a well-formed file first.
  TSetupMainForm& startRaw(const QString& param = QString(), bool hasParam = false) {
    state.FirstParameter = param;
    state.HasFirstParameter = hasParam;
    // The start-up leaves this false, so it is set again for each start. That lets PauseSettings
    // run several designs through one window.
    state.FirstActivation = true;
    SetupMainForm->FormActivate();
    return *SetupMainForm;
  }
};

TEST_F(SetupMainFormTest, InstallerLayoutFromADistribution) {
  // Has to be set before the start, because the folder tag in Def_Path is resolved against it. The
  // blanks around the value are trimmed and the backslash becomes a slash, giving "<test
  // folder>/progs/Demo".
  setEnv("ProgramFiles", path("progs"));
  TSetupMainForm& w = start({"Def_Path= <program files>\\Demo ", "SpaceNeed=2048", "Head_Text=Demo 1.0", "Ver=1.0",
                             "Producer=Acme", "Ask_Overwrite=2", "Run_Program=1"});
  EXPECT_FALSE(state.FirstActivation);
  EXPECT_EQ(state.SourceDir, path());
  EXPECT_EQ(state.SaveDir, path() + "/");
  EXPECT_EQ(w.windowTitle(), "Demo");
  EXPECT_EQ(state.AppName, "Demo");
  EXPECT_EQ(w.TitleLabel1->text(), "Demo 1.0");
  EXPECT_EQ(w.PathEdit1->text(), path("progs") + "/Demo");
  EXPECT_EQ(w.GroupEdit1->text(), "Application");
  EXPECT_EQ(w.MsgLabel1->text(), "Disk space needed kB: 2048");
  EXPECT_TRUE(w.StartInstButton1->isEnabled());
  EXPECT_FALSE(w.UninstallButton1->isEnabled());
  EXPECT_EQ(w.ProgressBar1->value(), 0);
  EXPECT_TRUE(w.AskOverwriteCheckBox1->isChecked());
  EXPECT_EQ(w.AskOverwriteCheckBox1->text(), "Ask Overwrite");
  EXPECT_TRUE(w.RunProgCheckBox1->isChecked());
  EXPECT_FALSE(w.SkipGroupCheckBox1->isHidden());
  EXPECT_TRUE(w.EditDesignButton1->isHidden());
  EXPECT_FALSE(w.DesignOpenLabel1->isHidden());
  EXPECT_TRUE(w.TestGroupBox1->isHidden());
  // 92 is the height below the check box without the test group; with the group shown it is 170,
  // as TestModeAndDesignButton checks.
  EXPECT_EQ(w.height(), w.RunProgCheckBox1->y() + 92);
  // QRect::right() is the last column inside the bar (x + width - 1), so 1 is added to reach its
  // outer edge before the margin of 26.
  EXPECT_EQ(w.width(), w.ProgressBar1->geometry().right() + 1 + 26);
  EXPECT_EQ(ReadmeForm->ApplicSText1->text(), "Demo");
  EXPECT_EQ(ReadmeForm->VersionSText1->text(), "1.0");
  EXPECT_EQ(ReadmeForm->ProducerSText1->text(), "Acme");
  // The background form gets its text even when it is not shown; only its visibility depends on
  // FullScreen.
  EXPECT_EQ(BackgroundForm->HelloLabel1->text(), "Demo");
  EXPECT_FALSE(BackgroundForm->isVisible());
  // The check box can only say yes or no, so the full value 2 has to survive in the state.
  EXPECT_EQ(state.AskOverwriteMode, 2);
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(SetupMainFormTest, PathsReportIsTheOnlyLogEntry) {
  // Logged before the start and absent from the expected text, so the comparison fails if the
  // start-up stops clearing the log.
  Report("old line");
  start({});
  const QString sep = "\r\n\r\n";
  // Built after start(), because the Windows folders are taken from the state the start-up works
  // with. The order of the entries and the empty line between them are part of the expected
  // result.
  const QString expected = "Par0=" + path() + sep + "Temp=" + path("tmp") + "/" + sep + "Win=" + state.WinDir + sep +
                           "WinSys=" + state.WinSysDir + sep + "Progs=" + GetProgramFilesDir() + sep + "Docs=" +
                           GetDocumentsDir(state.AllUsersMode) + sep + "AppData=" + GetAppDataDir(state.AllUsersMode) + sep + "User=" + home();
  EXPECT_EQ(PathsReport(state), expected);
  EXPECT_EQ(ReportLines().join("\r\n"), expected);
}

// Beside the logo: the publisher key of a signed distribution (here a signed disk's key file),
// or that it is unsigned; nothing where no installation is offered.
TEST_F(SetupMainFormTest, PublisherLabelNamesTheKeyOrSaysUnsigned) {
  start({});
  EXPECT_TRUE(SetupMainForm->PublisherLabel1->isVisibleTo(SetupMainForm));
  EXPECT_EQ(SetupMainForm->PublisherLabel1->text(), "Unsigned\ndistribution");
  EXPECT_EQ(SetupMainForm->PublisherLabel1->accessibleName(), "Publisher key: none (the distribution is unsigned)");
  EXPECT_FALSE(state.Publisher.isSigned());

  ASSERT_TRUE(minisign::Ready());
  minisign::PublicKey key;
  minisign::SecretKey secret;
  minisign::NewKeyPair(key, secret);
  writeFile("korvex-publisher.pub", QByteArray::fromStdString(minisign::PublicKeyFileText(key)));
  const QString id = QString::fromStdString(minisign::KeyIdText(key.id));
  start({});
  EXPECT_EQ(SetupMainForm->PublisherLabel1->text(), "Publisher key:\n" + id);
  EXPECT_EQ(SetupMainForm->PublisherLabel1->accessibleName(), "Publisher key: " + id);
  EXPECT_TRUE(state.Publisher.signedDisks);
  EXPECT_EQ(state.Publisher.publicKey, QString::fromStdString(minisign::PublicKeyLine(key)));

  start({"SpaceNeed=0"}, "/t");
  EXPECT_FALSE(SetupMainForm->PublisherLabel1->isVisibleTo(SetupMainForm));
}

TEST_F(SetupMainFormTest, InstalledCopyStartsTheUninstallLayout) {
  dlg.expect(box::kNothingToUninstall);
  dlg.answer(question::kUninstallApplication, mrYes);  // the start asks, and finds nothing to remove
  struct Case {
    const char* name;
    QStringList changes;
    QString param;
    StartMode mode;
  } cases[] = {
      {"installed copy", {"SpaceNeed=-120", "UninstallReport=1", "AskDeleteShared=1"}, "", StartMode::UninstallWithQuestion},
      {"zero counts as installed", {"SpaceNeed=0"}, "", StartMode::UninstallWithQuestion},
      {"test mode only shows it", {"SpaceNeed=0"}, "/t", StartMode::Wait},
      {"/u on a distribution", {"SpaceNeed=2048"}, "/u", StartMode::UninstallQuietly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newMainWindow();
    // A fresh state for each case keeps a SpaceNeedKB or parameter of the case before from making
    // this one pass.
    state = InstallerState();
    TSetupMainForm& w = start(c.changes, c.param);
    // Asks again with the state as the start-up left it. For "/u on a distribution" SpaceNeed=2048
    // has by then become -2048, which together with "/u" still gives UninstallQuietly.
    EXPECT_EQ(ChooseStartMode(state.SpaceNeedKB, state.HasFirstParameter, state.FirstParameter), c.mode);
    // Zero belongs to the uninstall side; an installation needs a value above zero.
    EXPECT_LE(state.SpaceNeedKB, 0);
    EXPECT_FALSE(w.StartInstButton1->isEnabled());
    EXPECT_TRUE(w.UninstallButton1->isEnabled());
    // The two layouts share these check boxes and give them other texts, so the same widget means
    // "Show Report" here and runs the program after an installation.
    EXPECT_EQ(w.RunProgCheckBox1->text(), "Show Report");
    EXPECT_EQ(w.AskOverwriteCheckBox1->text(), "Ask Delete");
    EXPECT_TRUE(w.SkipGroupCheckBox1->isHidden());
    EXPECT_EQ(w.ProgressBar1->value(), 100);
  }
  // The state still holds the last case, where "/u" turned the 2048 of a distribution negative.
  EXPECT_EQ(state.SpaceNeedKB, -2048);
}

// With a space of zero or less, no parameter means uninstall with a question, "/u" means uninstall
// quietly, and the other parameters tried here wait. Above zero only "/x" leaves the waiting mode.
// Letter case counts.
TEST_F(SetupMainFormTest, StartModeChoice) {
  struct Case {
    int space;
    bool has;
    QString param;
    StartMode mode;
  } cases[] = {
      {0, false, "", StartMode::UninstallWithQuestion},
      {-5, true, "", StartMode::Wait},  // an empty parameter is still a parameter
      {-5, true, "/t", StartMode::Wait},
      {-5, true, "/U", StartMode::Wait},
      {-5, true, "/u", StartMode::UninstallQuietly},
      {10, true, "/x", StartMode::ShowDesignButton},
      {10, true, "/X", StartMode::Wait},
      {10, false, "", StartMode::Wait},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseStartMode(c.space, c.has, c.param), c.mode) << c.space << " " << qPrintable(c.param);
}

TEST_F(SetupMainFormTest, CapitalSwitchesHaveNoEffect) {
  TSetupMainForm& w = start({"SpaceNeed=50"}, "/U");
  // The small "/u" would have made this -50 and switched to the uninstall layout.
  EXPECT_EQ(state.SpaceNeedKB, 50);
  EXPECT_TRUE(w.StartInstButton1->isEnabled());
  newMainWindow();
  start({"SpaceNeed=50"}, "/T");
  EXPECT_EQ(state.FullScreenMode, 0);
  EXPECT_TRUE(SetupMainForm->TestGroupBox1->isHidden());
}

TEST_F(SetupMainFormTest, TestModeAndDesignButton) {
  TSetupMainForm& w = start({"FileDla=70"}, "/t");
  EXPECT_EQ(state.FullScreenMode, 2);
  EXPECT_EQ(state.FileDelay, 0);
  // Test mode sets the full delay to 0, yet the half is still worked out from the design's value:
  // 70 / 2 = 35.
  EXPECT_EQ(state.FileDelayHalf, 35);
  EXPECT_FALSE(w.TestGroupBox1->isHidden());
  EXPECT_FALSE(DesignForm->DesignTestGroupBox1->isHidden());
  EXPECT_FALSE(w.EditDesignButton1->isHidden());
  EXPECT_EQ(w.height(), w.RunProgCheckBox1->y() + 170);
  EXPECT_EQ(w.TestLabel1->text(), StoredCaptionA());

  newMainWindow();
  start({}, "/x");
  EXPECT_FALSE(SetupMainForm->EditDesignButton1->isHidden());
  EXPECT_TRUE(SetupMainForm->TestGroupBox1->isHidden());
}

TEST_F(SetupMainFormTest, PauseSettings) {
  // Negative and unreadable values fall back to the pair 50 and 30, where 30 is a default of its
  // own and not half of 50. A usable value is halved with the remainder dropped, so 7 gives 3, and
  // "$10" is read as hexadecimal 16.
  struct Case {
    QString fileDla;
    int delay, half;
  } cases[] = {{"FileDla=-1", 50, 30}, {"FileDla=7", 7, 3}, {"FileDla=$10", 16, 8}, {"FileDla=x", 50, 30}};
  for (const Case& c : cases) {
    // Without the reset, the delays of the case before could hide a value that was never set.
    state = InstallerState();
    start({c.fileDla});
    EXPECT_EQ(state.FileDelay, c.delay) << qPrintable(c.fileDla);
    EXPECT_EQ(state.FileDelayHalf, c.half) << qPrintable(c.fileDla);
  }
}

TEST_F(SetupMainFormTest, FolderWithoutDesign) {
  // No design file is written here. The fields show "?" as their unknown value, while the title
  // falls back to the program's own caption.
  TSetupMainForm& w = startRaw();
  EXPECT_FALSE(w.EditDesignButton1->isHidden());
  EXPECT_FALSE(w.StartInstButton1->isEnabled());
  EXPECT_FALSE(w.UninstallButton1->isEnabled());
  EXPECT_EQ(w.PathEdit1->text(), "?");
  EXPECT_EQ(w.GroupEdit1->text(), "?");
  EXPECT_EQ(w.windowTitle(), "Korvex Setup");
  EXPECT_EQ(state.AppName, "?");
  EXPECT_EQ(w.CprtLabel1->text(), StoredCaptionB());
  EXPECT_EQ(w.RunProgCheckBox1->text(), "Show Report");
  EXPECT_FALSE(QFile::exists(path("setdata.ezz")));  // the start-up writes nothing
}

// A design without an ApplicName line shows no name: neither "?" (no design) nor the designer's
// default, which only the designer's view of the design gets.
TEST_F(SetupMainFormTest, DesignWithoutANameShowsNone) {
  TSetupMainForm& w = start({"ApplicName="});
  EXPECT_EQ(state.AppName, "");
  EXPECT_EQ(w.windowTitle(), "");
  EXPECT_EQ(ReadmeForm->ApplicSText1->text(), "");
  EXPECT_EQ(BackgroundForm->HelloLabel1->text(), "");
  EXPECT_TRUE(w.StartInstButton1->isEnabled());
  EXPECT_EQ(design.Key("ApplicName"), "Application New");

  // Installed without a name, it is still uninstalled from its folder.
  newMainWindow();
  start({"ApplicName=", "SpaceNeed=-5"}, "/t");
  EXPECT_EQ(SetupMainForm->windowTitle(), "");
  EXPECT_TRUE(SetupMainForm->UninstallButton1->isEnabled());
}

TEST_F(SetupMainFormTest, MissingTargetDisablesBothRunButtons) {
  // start() removes a key with an empty value, so this design is present but names no target
  // folder. With no target there is nothing to install into or uninstall from.
  TSetupMainForm& w = start({"Def_Path="});
  EXPECT_FALSE(w.StartInstButton1->isEnabled());
  EXPECT_FALSE(w.UninstallButton1->isEnabled());
}

TEST_F(SetupMainFormTest, LockedDesignHidesTheDesignLabel) {
  TSetupMainForm& w = start({"Locked=1"});
  EXPECT_EQ(w.windowTitle(), "Demo.");
  // DesktopTitle() reads the native window's title, and the window is created by showing it.
  w.show();
  EXPECT_EQ(DesktopTitle(w), "Demo.");
  EXPECT_TRUE(w.DesignOpenLabel1->isHidden());
  // Calls the handler directly although its label is hidden, so the lock has to hold in the
  // handler as well and not just through the hidden label.
  w.DesignOpenLabel1DblClick();
  EXPECT_TRUE(w.EditDesignButton1->isHidden());
}

TEST_F(SetupMainFormTest, CaptionLineFromVerDat) {
  struct Case {
    const char* name;
    QStringList changes;
    bool hidden;
    QString text;
    // A missing key and a key with an empty value are different cases and show different stored
    // captions. Own text gets a blank on each side and is the only case with a white background.
    bool white;
  } cases[] = {
      {"no key", {"Ver_Dat="}, false, StoredCaptionB(), false},
      {"empty value", {"Ver_Dat=x"}, false, StoredCaptionA(), false},  // rewritten to "Ver_Dat=" below
      {"full stop", {"Ver_Dat=."}, true, "", false},
      {"own text", {"Ver_Dat=" + UnmaskText("(c) Demo")}, false, " (c) Demo ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newMainWindow();
    QStringList lines = BuiltInSetupLines();
    for (const QString& ch : c.changes) WriteKey(lines, ch.section('=', 0, 0), ch.section('=', 1));
    // WriteKey() takes an empty value as a request to remove the key, so an empty one cannot be
    // written through it. The placeholder "x" makes sure the line exists, and the line is then
    // replaced in place.
    if (QString(c.name) == "empty value") lines[FindKeyLine(lines, "Ver_Dat")] = "Ver_Dat=";
    writeFile("setdata.ezz", DesignImage(lines));
    TSetupMainForm& w = startRaw();
    EXPECT_EQ(w.CprtLabel1->isHidden(), c.hidden);
    if (!c.hidden) {
      EXPECT_EQ(w.CprtLabel1->text(), c.text);
    }
    EXPECT_EQ(w.CprtLabel1->palette().color(QPalette::Window) == QColor(Qt::white), c.white);
  }
}

TEST_F(SetupMainFormTest, HomePageNeedsTenCharacters) {
  // This address has 9 characters and the one below has 10, so the pair sits on both sides of the
  // limit. The readme form's button gets its tool tip even for the short one.
  TSetupMainForm& w = start({"Homepage=http://ab"});
  EXPECT_EQ(ReadmeForm->HomePageButton1->toolTip(), "http://ab");
  EXPECT_NE(w.CprtLabel1->cursor().shape(), Qt::PointingHandCursor);
  w.CprtLabel1Click();
  EXPECT_TRUE(launches.empty());

  newMainWindow();
  start({"Homepage=http://abc"});
  EXPECT_EQ(SetupMainForm->CprtLabel1->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(SetupMainForm->CprtLabel1->toolTip(), "http://abc");
  SetupMainForm->CprtLabel1Click();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_TRUE(launches[0].argv.contains("http://abc"));
}

TEST_F(SetupMainFormTest, LogoStretchRule) {
  struct Case {
    int width;
    // Logos narrower than 100 pixels are stretched. The label does the scaling, so the pixmap
    // keeps its own width in both cases.
    bool stretched;
  } cases[] = {{99, true}, {100, false}};
  for (const Case& c : cases) {
    QImage logo(c.width, 40, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is saved.
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(path("setlogo.bmp"), "BMP"));
    newMainWindow();
    start({});
    EXPECT_EQ(SetupMainForm->Image1->pixmap().width(), c.width);
    EXPECT_EQ(SetupMainForm->Image1->hasScaledContents(), c.stretched) << c.width;
  }
}

// Whatever the design holds, the window comes up with the defaults of what it cannot read.
TEST_F(SetupMainFormTest, BadDesignStillShowsTheWindow) {
  writeFile("setlogo.bmp", "this is not a picture");
  // Each line spoils one value. Of two equal keys the first counts; "lots" leaves SpaceNeed at 999
  // and "0x" leaves the pause at 50; 9999999999 does not fit a 32-bit integer, so All_Users stays
  // 0.
  writeFile("setdata.ezz",
            "[main]\r\nApplicName=First\r\nApplicName=Second\r\nSpaceNeed=lots\r\nFileDla=0x\r\nAll_Users=9999999999\r\n"
            "Form_Color=$zz\r\nFile_0=\x01\x02\r\n");
  TSetupMainForm& w = startRaw();
  EXPECT_EQ(w.windowTitle(), "First");
  EXPECT_EQ(state.SpaceNeedKB, 999);
  EXPECT_EQ(state.FileDelay, 50);
  EXPECT_EQ(state.AllUsersMode, 0);
  EXPECT_EQ(w.Image1->pixmap().width(), 110);  // the built-in logo stays
  const QStringList logoLines = ReportLines().filter("setlogo.bmp");
  ASSERT_EQ(logoLines.size(), 1);
  EXPECT_TRUE(logoLines[0].startsWith("** Unable to load picture: " + path("setlogo.bmp"))) << qPrintable(logoLines[0]);
  EXPECT_TRUE(dlg.shown.empty());

  newMainWindow();
  // Keys that stand before any section header are not read, so SpaceNeed is 999 and not 5. The
  // title is "?" here, unlike the program caption shown when there is no file at all.
  writeFile("setdata.ezz", "ApplicName=NoSection\r\nSpaceNeed=5\r\n");
  startRaw();
  EXPECT_EQ(SetupMainForm->windowTitle(), "?");
  EXPECT_EQ(state.SpaceNeedKB, 999);
  EXPECT_EQ(SetupMainForm->PathEdit1->text(), "?");
  EXPECT_FALSE(SetupMainForm->StartInstButton1->isEnabled());

  newMainWindow();
  QByteArray binary(70000, '\0');
  // 7919 is odd, so each run of 256 bytes takes on every byte value once, zeros and line breaks
  // included. The content is the same on every run, which keeps a failure repeatable.
  for (int i = 0; i < binary.size(); ++i) binary[i] = char(i * 7919);
  writeFile("setdata.ezz", binary);
  startRaw();
  EXPECT_EQ(SetupMainForm->windowTitle(), "?");
}

TEST_F(SetupMainFormTest, ColourValues) {
  const QColor face(1, 2, 3);
  EXPECT_EQ(ColorFromValue(0x00C08040, face), QColor(0x40, 0x80, 0xC0));
  EXPECT_EQ(ColorFromValue(int(0x8000000F), face), face);
  EXPECT_EQ(ColorFromValue(-1, face), face);
  TSetupMainForm& w = start({"Form_Color=$00FFEECC"});
  EXPECT_EQ(w.windowColor(), QColor(0xCC, 0xEE, 0xFF));

  // Read as a number or not at all (the window takes it on screens of more than 8 bits per pixel).
  EXPECT_EQ(ReadDesignSettings({"[main]", "Form_Color=$00FFEECC"}).formColor, 0x00FFEECC);
  EXPECT_FALSE(ReadDesignSettings({"[main]", "Form_Color=clRed"}).formColor.has_value());
}

TEST_F(SetupMainFormTest, ExitQuestions) {
  TSetupMainForm& w = start({});
  w.show();
  dlg.answer(mrYes);  // "&Continue"
  w.ExitButton1Click();
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().kind, "MessageDlg");
  EXPECT_EQ(dlg.last().text,
            "Setup is not complete.\r\n\r\nIf you quit the Setup program now, \r\nthe application will not be installed. "
            "\r\n\r\nYou can Continue installing or Abort setup.");
  EXPECT_EQ(dlg.last().buttons, (QStringList{"&Continue", "&Abort"}));
  EXPECT_EQ(dlg.last().name, question::kLeaveSetup);
  EXPECT_TRUE(w.isVisible());
  dlg.answer(Answer::Escape());  // nothing happens
  dlg.answer(mrAbort);
  w.ExitButton1Click();
  EXPECT_FALSE(w.isVisible());

  // Without anything to install the window closes at once.
  newMainWindow();
  QFile::remove(path("setdata.ezz"));
  startRaw();
  SetupMainForm->show();
  dlg.shown.clear();
  SetupMainForm->ExitButton1Click();
  EXPECT_FALSE(SetupMainForm->isVisible());
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(SetupMainFormTest, ExitDuringARunRequestsAStop) {
  TSetupMainForm& w = start({});
  state.InstallRunning = true;
  dlg.answer(mrOk);
  w.ExitButton1Click();
  EXPECT_TRUE(state.StopRequest);
  EXPECT_FALSE(w.ExitButton1->isEnabled());
  EXPECT_EQ(dlg.last().caption, "SETUP Warning");
  EXPECT_EQ(dlg.last().text, "Breaked by user.  ");
  EXPECT_EQ(dlg.last().name, box::kStopRequested);
  EXPECT_EQ(ReportLines().last(), "** Breaked by user.");
}

TEST_F(SetupMainFormTest, ClosingAnIncompleteInstallationOffersTheUninstall) {
  TSetupMainForm& w = start({"Def_Path=" + path("target")});
  writeFile("target/Setup.exe", "#!/bin/sh\n");
  QFile::setPermissions(path("target/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  w.show();
  state.InstallRunning = true;
  dlg.answer(mrYes);
  w.close();
  EXPECT_EQ(dlg.last().text, "Demo\r\n\r\nINSTALLATION NOT COMPLETE OR WITH ERRORS !   \r\n\r\nDo you want to uninstall it?");
  EXPECT_EQ(dlg.last().buttons, (QStringList{"&Yes", "&No"}));
  EXPECT_EQ(dlg.last().name, question::kUninstallUnfinished);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv.first(), path("target/Setup.exe"));
  EXPECT_EQ(launches[0].argv.last(), "/u");
}

TEST_F(SetupMainFormTest, WelcomePanelAndCustomInstall) {
  TSetupMainForm& w = start({"WelcomePanel=1"});
  EXPECT_FALSE(w.WelcomePanel->isHidden());
  // The panel takes its left edge and width from Bevel1, its top is fixed at 55, and it keeps its
  // own height.
  EXPECT_EQ(w.WelcomePanel->geometry(), QRect(w.Bevel1->x(), 55, w.Bevel1->width(), w.WelcomePanel->height()));
  w.CustomInstallRadioButton1->click();
  EXPECT_TRUE(w.WelcomePanel->isHidden());
}

TEST_F(SetupMainFormTest, FullScreenShowsTheBackground) {
  start({"FullScreen=1"});
  EXPECT_TRUE(BackgroundForm->isVisible());
  newMainWindow();
  // "/x" keeps the background away even though the design asks for full screen.
  start({"FullScreen=1"}, "/x");
  EXPECT_FALSE(BackgroundForm->isVisible());
}

TEST_F(SetupMainFormTest, ColorDepthOfThePrimaryScreen) {
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  // ColourValues expects the window to take on Form_Color, which is read only above 8 bits per
  // pixel. This check shows whether the screen of the test run allows that.
  EXPECT_GT(GetColorDepth(), 8);
}

// Every window reaches the desktop with exactly its own caption.
TEST_F(SetupMainFormTest, TitlesReachTheDesktopAsGiven) {
  TSetupMainForm& w = start({"ApplicName=Demo Notes"});
  w.show();
  EXPECT_EQ(DesktopTitle(w), "Demo Notes");
  ReadmeForm->Memo1->setReadOnly(true);
  ReadmeForm->FormShow();
  ReadmeForm->show();
  EXPECT_EQ(DesktopTitle(*ReadmeForm), "Readme.txt");
  ReadmeForm->hide();
  AboutCommForm->show();
  EXPECT_EQ(DesktopTitle(*AboutCommForm), "Setup Info");
}

// The window keeps the size its controls give it and sits in the middle of the screen.
TEST_F(SetupMainFormTest, FixedSizeInTheCentreOfTheScreen) {
  for (const QString& param : {QString(), QStringLiteral("/t")}) {
    SCOPED_TRACE(qPrintable(param));
    newMainWindow();
    TSetupMainForm& w = start({}, param);
    const int height = w.RunProgCheckBox1->y() + (param.isEmpty() ? 92 : 170);
    EXPECT_EQ(w.size(), QSize(w.ProgressBar1->geometry().right() + 1 + 26, height));
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.size());
    EXPECT_EQ(w.maximumSize(), w.size());
    const QPoint centre = w.screen()->availableGeometry().center();
    // Centres are rounded to whole pixels, so a distance of 2 (both axes added) is let through.
    EXPECT_LE((w.frameGeometry().center() - centre).manhattanLength(), 2)
        << w.frameGeometry().center().x() << "," << w.frameGeometry().center().y();
  }
}

// Enter and Space press the button that has the keyboard focus, which wears a frame.
TEST_F(SetupMainFormTest, KeyboardPressesTheFocusedButton) {
  struct Case {
    const char* name;
    // A pointer to member, because each case builds a new window and the button does not exist yet
    // when the table is made. It is resolved against the current window below.
    QPushButton* TSetupMainForm::*button;
    int key;
    QString shown;  // the kind of dialog the button brings up
  } cases[] = {
      {"Enter on Exit Setup", &TSetupMainForm::ExitButton1, Qt::Key_Return, "MessageDlg"},
      {"Space on Exit Setup", &TSetupMainForm::ExitButton1, Qt::Key_Space, "MessageDlg"},
      {"Enter on Read/License", &TSetupMainForm::ReadmeButton1, Qt::Key_Return, "ShowModal"},
      {"keypad Enter on Read/License", &TSetupMainForm::ReadmeButton1, Qt::Key_Enter, "ShowModal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newMainWindow();
    TSetupMainForm& w = start({});
    ShowActive(w);
    QPushButton* button = w.*c.button;
    // Comes after ShowActive(), since a widget has the keyboard focus only while its window is
    // active.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    auto* frame = w.findChild<QWidget*>("ButtonFocusFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry().center(), button->geometry().center());
    EXPECT_GT(frame->width(), button->width());
    dlg.shown.clear();
    dlg.answer(mrYes);  // "&Continue" keeps the window open
    // Serves the readme window, where the first answer is meant for the exit question. Both are
    // queued in each case although one dialog appears, so the script is cleared at the end of the
    // round.
    dlg.answer(Answer::Window([](QWidget*) { return int(mrAbort); }));
    Type(c.key);
    // Type() sends a press and, if the focus stays, a release. The button must react to one of
    // them only, or a second dialog would be counted.
    ASSERT_EQ(dlg.shown.size(), 1u);
    EXPECT_EQ(dlg.last().kind, c.shown);
    dlg.script.clear();
  }
}

// A long header or caption line is shown whole where it fits and cut with "…" at the end of the
// room it has, never in the middle of a word; hovering shows it whole.
TEST_F(SetupMainFormTest, LongTextsWrapOrEndInEllipsis) {
  const QString head = "Demo Notes 1.0 - a tiny note viewer with a header text that is much longer than the two "
                       "lines the title box has room for, really";
  const QString line = "(c) 2026 Korvex examples, a publisher with an extraordinarily long corporate name Incorporated";
  TSetupMainForm& w = start({"Head_Text=" + head, "Ver_Dat=" + UnmaskText(line), "Homepage=http://example.org"});
  EXPECT_EQ(w.TitleLabel1->text(), head);
  const QStringList title = w.TitleLabel1->shownLines();
  ASSERT_EQ(title.size(), 2);
  // The blank after the first line must be in the header too, which proves that the line broke
  // between two words.
  EXPECT_TRUE(head.startsWith(title[0] + " ")) << qPrintable(title[0]);
  EXPECT_TRUE(title[1].endsWith(QString::fromUtf8("\u2026"))) << qPrintable(title[1]);
  EXPECT_TRUE(w.TitleLabel1->isElided());
  EXPECT_EQ(w.TitleLabel1->effectiveToolTip(), head);

  EXPECT_EQ(w.CprtLabel1->text(), " " + line + " ");
  ASSERT_EQ(w.CprtLabel1->shownLines().size(), 1);
  EXPECT_TRUE(w.CprtLabel1->shownLines()[0].endsWith(QString::fromUtf8("\u2026")));
  // The caption's tool tip carries two things: the whole text, since the line is cut, and below it
  // the home page that a click opens.
  EXPECT_EQ(w.CprtLabel1->effectiveToolTip(), " " + line + " \nhttp://example.org");

  // A header that fits its two lines is shown whole.
  newMainWindow();
  start({"Head_Text=Demo Notes 1.0 - a tiny note viewer for the notes of every day"});
  const QStringList whole = SetupMainForm->TitleLabel1->shownLines();
  // Joining the lines with single blanks gives back the whole header, so nothing was lost or cut
  // at the break.
  EXPECT_EQ(whole.join(" "), "Demo Notes 1.0 - a tiny note viewer for the notes of every day");
  EXPECT_FALSE(SetupMainForm->TitleLabel1->isElided());
  EXPECT_EQ(SetupMainForm->TitleLabel1->effectiveToolTip(), "");
}

// A design file that is there but cannot be read is reported, and nothing is installed from it.
TEST_F(SetupMainFormTest, UnreadableDesignIsReported) {
  QFile big(path("setdata.ezz"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // One byte above the limit for text files, so the file exists and opens but is refused for its
  // size.
  ASSERT_TRUE(big.resize(kMaxTextFileBytes + 1));  // sparse: costs no disk
  big.close();
  dlg.expect("setup-data-unreadable");
  TSetupMainForm& w = startRaw();
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Warning");
  EXPECT_TRUE(dlg.last().text.startsWith("Unable to read file: " + path("setdata.ezz") + "\r\n\r\n"))
      << qPrintable(dlg.last().text);
  // The paths report still comes first, so the warning is logged after the start-up has cleared
  // the log.
  EXPECT_TRUE(ReportLines().first().startsWith("Par0="));
  EXPECT_TRUE(ReportLines().contains("** Unable to read file: " + path("setdata.ezz")));
  EXPECT_FALSE(w.StartInstButton1->isEnabled());
  EXPECT_FALSE(w.UninstallButton1->isEnabled());
  EXPECT_FALSE(w.EditDesignButton1->isHidden());
  EXPECT_EQ(w.windowTitle(), "Korvex Setup");
}

// A damaged record of the machine's store is told in the report log, after the start-up's clear.
TEST_F(SetupMainFormTest, DamagedStoreIsToldInTheReportLog) {
  const QString key = QString::fromLatin1(kRegUninstallKey) + "\\Other";
  ASSERT_TRUE(RegCreateKey(key));
  ASSERT_TRUE(RegWriteString(key, "UninstallString", "/opt/Other/SETUP.EXE", true));
  QByteArray store = readFile("registry/store");
  const qsizetype at = store.indexOf("V UninstallString ");
  ASSERT_GE(at, 0);
  // The search text is 18 characters long, so this lands at the very start of the stored value.
  // "%ZZ" looks like a percent escape, but Z is not a hexadecimal digit.
  store.insert(at + 18, "%ZZ");
  writeFile("registry/store", store);
  start({});
  EXPECT_FALSE(ReportLines().filter(QRegularExpression("^\\*\\* .*registry|^\\*\\* .*store", QRegularExpression::CaseInsensitiveOption)).isEmpty())
      << qPrintable(ReportLines().join('\n'));
}
