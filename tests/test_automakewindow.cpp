// The designer window's automatic design, caption line editor and design list commands, driven
// through the real window on real folders of the sandbox.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QRadioButton>

#include "base/TextFile.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "design/DesignList.h"
#include "designer/DesignForm.h"
#include "support/InstallerWindows.h"

namespace {

// Scripted dialogs that also keep the text each input box was preset with.
struct PresetRecorder : ScriptedDialogs {
  // Grows in the order the boxes open. Clearing shown leaves it alone, so in a test with several
  // boxes the newest preset is the last entry.
  QStringList presets;
  // The preset has to be stored before the base call, because value is also the way the scripted
  // answer comes back. A box that ends in Cancel leaves its preset here too.
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
    presets << value;
    return ScriptedDialogs::InputQuery(caption, prompt, value);
  }
};

// The size check that follows an import or an automatic design rewrites SpaceNeed.
QStringList WithoutSpaceNeed(QStringList lines) {
  // The list is taken by value, so the caller's lines stay as they were. Both sides of a
  // comparison must go through here, or the key would differ on one side.
  WriteKey(lines, "SpaceNeed", "");
  return lines;
}

// Lets a test compare an output list by content when the order of the folder walk is not part of
// what it checks. Duplicates still count.
QStringList Sorted(QStringList l) {
  l.sort();
  return l;
}

}  // namespace

// Fixture for one real designer window whose source folder is "work" in the sandbox. Answers are
// queued in boxes before a command runs, since the command asks for them while it is running;
// afterwards a test reads boxes.shown, boxes.presets and the design's lines.
class AutoMakeWindowTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    // The base has to run first: the form pointer is copied from the global DesignForm below.
    InstallerWindowsTest::SetUp();
    state.SourceDir = path("work");
    QDir().mkpath(state.SourceDir);
    // The current folder starts at the sandbox root, not at SourceDir, so a later check that it
    // equals SourceDir shows that the command moved it.
    QDir::setCurrent(path());
    SetDialogs(&boxes);
    form = DesignForm;
  }
  void TearDown() override {
    boxes.checkUsedUp();
    // boxes is a member of this fixture, so the base's own dialogs go back in before the base
    // tears down and before boxes is destroyed.
    SetDialogs(&dlg);
    InstallerWindowsTest::TearDown();
  }
  // Three files in two sub-folders, one of them with its own sub-folder.
  void layOutWork() {
    writeFile("work/app.exe", "x");
    writeFile("work/Docs/a.txt", "x");
    writeFile("work/Docs/Deep/b.dat", "x");
  }
  QStringList setup() const { return form->design.SetupLines(); }
  // Reads all setup lines, changes one key and sets the whole list again. Call it before taking a
  // "before" copy of setup().
  void writeSetupKey(const QString& key, const QString& value) {
    QStringList lines = form->design.SetupLines();
    WriteKey(lines, key, value);
    form->design.SetSetupLines(lines);
  }
  // Searches from the newest dialog back and skips input boxes and file dialogs, so nullptr means
  // that no message box came up. The pointer leads into boxes.shown and must not be kept across
  // another dialog or a clear().
  const ShownDialog* lastBox() const {
    for (auto it = boxes.shown.rbegin(); it != boxes.shown.rend(); ++it)
      if (it->kind == "MessageBox") return &*it;
    return nullptr;
  }

  PresetRecorder boxes;
  TDesignForm* form = nullptr;
};

// Fills the old settings with values of three sorts: the name and group must come back as presets,
// AutoExcludeFiles must survive the restart from the built-in lines, and FullScreen, Form_Color
// and Extra must vanish.
TEST_F(AutoMakeWindowTest, WizardAsksNameAndGroupThenBuildsTheDesign) {
  layOutWork();
  writeSetupKey("ApplicName", "Old Name");
  writeSetupKey("Def_Group", "Old Group");
  writeSetupKey("FullScreen", "2");
  writeSetupKey("Form_Color", "$00FF0000");
  // The spaces around the pattern are part of the test: the list is expected back as "*.BAK", both
  // in the settings and in the form.
  writeSetupKey("AutoExcludeFiles", " *.BAK ");
  writeSetupKey("Extra", "kept?");
  Report("left over from before");
  boxes.answer(Answer::Text("My App"));
  boxes.answer(Answer::Text("My Group"));
  boxes.answer(mrOk);  // "Automatic configuration done !"
  QDir::setCurrent(path());
  form->AutoMakeButton1Click();

  // An assertion and not an expectation, because the lines below index the first two dialogs and
  // would read past the end if fewer had opened.
  ASSERT_GE(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].kind, "InputQuery");
  EXPECT_EQ(boxes.shown[0].caption, "Auto make wizard");
  EXPECT_EQ(boxes.shown[0].text, "Name of this application");
  EXPECT_EQ(boxes.shown[1].caption, "Auto make wizard");
  EXPECT_EQ(boxes.shown[1].text, "Name of Group/ Directory");
  EXPECT_EQ(boxes.presets, (QStringList{"Old Name", "Old Group"}));
  const ShownDialog* box = lastBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->caption, "SETUP Info");
  // The count covers the files found in the folder: app.exe, Docs\a.txt and Docs\Deep\b.dat make
  // 3, although the output list has 7 lines with the two setup files and the two folder lines.
  EXPECT_EQ(box->text, "Automatic configuration done !\r\n\r\nRemember to click [Save All].\r\n\r\nFiles= 3  ");

  // The settings start again from the built-in lines, with the answers and the lists written in.
  QStringList expected = BuiltInSetupLines();
  WriteKey(expected, "ApplicName", "My App");
  WriteKey(expected, "Def_Group", "My Group");
  // Two keys are derived from the answers: the heading takes the application name, the target path
  // takes the group name. Different answers for the two boxes would expose a mix-up.
  WriteKey(expected, "Head_Text", "My App, ver. 1.00");
  WriteKey(expected, "Def_Path", "<program files>\\My Group");
  WriteKey(expected, "AutoExcludeFiles", "*.BAK");
  WriteKey(expected, "AutoExcludeDirs", "");
  EXPECT_EQ(WithoutSpaceNeed(setup()), WithoutSpaceNeed(expected));
  EXPECT_EQ(form->ExcludeFileExts, "*.BAK");
  EXPECT_EQ(Sorted(form->design.OutputList()),
            Sorted({"+SETUP.EXE, ??", "-SETDATA.EZZ, ??", "+app.exe", "\\.Docs", "+Docs\\a.txt", "\\.Docs\\Deep",
                    "-Docs\\Deep\\b.dat"}));
  EXPECT_FALSE(ReportLines().contains("left over from before"));
  EXPECT_EQ(QDir::currentPath(), state.SourceDir);
}

TEST_F(AutoMakeWindowTest, CancelInEitherBoxChangesNothing) {
  layOutWork();
  // The number is the box that is cancelled: 0 stops at the name, so one dialog is shown; 1
  // answers the name and stops at the group, so two are shown. The design is set afresh in each
  // round.
  for (int cancelAt : {0, 1}) {
    SCOPED_TRACE(cancelAt);
    form->design.SetSetupLines(BuiltInSetupLines());
    writeSetupKey("FullScreen", "2");
    form->design.SetOutputList({"+SETUP.EXE", "-mine.txt"});
    const QStringList setupBefore = setup();
    boxes.shown.clear();
    if (cancelAt == 1) boxes.answer(Answer::Text("Name"));
    boxes.answer(Answer::Cancel());
    form->AutoMakeButton1Click();
    EXPECT_EQ(setup(), setupBefore);
    EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-mine.txt"}));
    EXPECT_EQ(boxes.shown.size(), size_t(cancelAt + 1));
    EXPECT_EQ(lastBox(), nullptr);
  }
}

// The work folder stays empty here, so the count is 0. An empty name takes the ApplicName line
// away, yet Head_Text is still built and begins with the bare comma.
TEST_F(AutoMakeWindowTest, EmptiedNameRemovesItsLine) {
  boxes.answer(Answer::Text(""));
  boxes.answer(Answer::Text("G"));
  boxes.answer(mrOk);
  form->AutoMakeButton1Click();
  EXPECT_EQ(FindKeyLine(setup(), "ApplicName"), -1);
  EXPECT_EQ(ReadKey(setup(), "Head_Text"), ", ver. 1.00");
  EXPECT_EQ(lastBox()->text.right(10), "Files= 0  ");
}

TEST_F(AutoMakeWindowTest, OutputListOnlyKeepsTheSettingsAndAsksNothing) {
  layOutWork();
  writeSetupKey("FullScreen", "2");
  // Written in lower case against the folder "Deep", so the match must ignore case. Both the
  // folder line and b.dat below it are missing from the expected list.
  writeSetupKey("AutoExcludeDirs", "deep");
  // Replaces the extensions that earn a "+": with just *.DAT listed, app.exe and a.txt turn to
  // "-", unlike in the wizard test. The trailing comma must survive in GroupIconExts.
  writeSetupKey("AutoGroupIcons", "*.DAT,");
  const QStringList before = setup();
  form->mAutoMakeOutputList1Click();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(WithoutSpaceNeed(setup()), WithoutSpaceNeed(before));
  EXPECT_EQ(Sorted(form->design.OutputList()),
            Sorted({"+SETUP.EXE, ??", "-SETDATA.EZZ, ??", "-app.exe", "\\.Docs", "-Docs\\a.txt"}));
  EXPECT_EQ(form->GroupIconExts, "*.DAT,");
}

// A checkable QAction flips its own state on trigger(), while a direct call of the handler has no
// such flip. Each way must end in one inversion; flipping twice would leave the option where it
// started. With the option off, Docs and what lies below it stay out of the list.
TEST_F(AutoMakeWindowTest, SubfolderOptionIsInvertedOnceByTheMenuAndByCode) {
  layOutWork();
  ASSERT_TRUE(form->mAutoMakeWithSubdir1->isChecked());
  form->mAutoMakeWithSubdir1->trigger();
  EXPECT_FALSE(form->mAutoMakeWithSubdir1->isChecked());
  form->mAutoMakeOutputList1Click();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE, ??", "-SETDATA.EZZ, ??", "+app.exe"}));
  form->mAutoMakeWithSubdir1Click();
  EXPECT_TRUE(form->mAutoMakeWithSubdir1->isChecked());
  form->mAutoMakeWithSubdir1->trigger();
  EXPECT_FALSE(form->mAutoMakeWithSubdir1->isChecked());
}

TEST_F(AutoMakeWindowTest, NamesThatCannotBeListedAreTold) {
  writeFile("work/ok.txt", "x");
  // A comma separates the file name from its item text in a list line, so this name would be read
  // as "a" with the text "b.txt".
  writeFile("work/a,b.txt", "x");
  form->mAutoMakeOutputList1Click();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE, ??", "-SETDATA.EZZ, ??", "+ok.txt"}));
  EXPECT_TRUE(ReportLines().contains("** Not listed (the name cannot stand in a list line): a,b.txt"))
      << qPrintable(ReportLines().join('\n'));
}

// --- The caption line text ---

class VerDatTest : public AutoMakeWindowTest {
 protected:
  // Sends a real mouse event so that the label's event route is tested as well, not just the
  // handler. sendEvent returns after delivery, so the event may live on the stack and the box has
  // already been answered.
  void doubleClickLabel() {
    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(5, 5), form->SetDataLabel1->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->SetDataLabel1, &press);
  }
};

TEST_F(VerDatTest, DoubleClickOnTheLabelEditsTheStoredText) {
  writeSetupKey("Ver_Dat", UnmaskText("(c) Old"));
  // The outer spaces must be trimmed, while the semicolon, quotes, dollar and percent signs inside
  // must reach the stored value. The key holds the UnmaskText form; the box shows the plain text.
  boxes.answer(Answer::Text("  (c) 2026 Acme; \"all\" $rights 100%  "));
  doubleClickLabel();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "SETUP");
  EXPECT_EQ(boxes.shown[0].text, "Enter label");
  EXPECT_EQ(boxes.presets, QStringList{"(c) Old"});
  EXPECT_EQ(ReadKey(setup(), "Ver_Dat"), UnmaskText("(c) 2026 Acme; \"all\" $rights 100%"));
}

// Three boxes in turn: Cancel keeps the key, an entry of blanks counts as empty once trimmed and
// removes it, and the last box then has no text to offer.
TEST_F(VerDatTest, EmptyEntryRemovesTheKeyAndCancelKeepsIt) {
  writeSetupKey("Ver_Dat", UnmaskText("keep"));
  boxes.answer(Answer::Cancel());
  form->SetDataLabel1DblClick();
  EXPECT_EQ(ReadKey(setup(), "Ver_Dat"), UnmaskText("keep"));
  boxes.answer(Answer::Text("   "));
  form->SetDataLabel1DblClick();
  EXPECT_EQ(FindKeyLine(setup(), "Ver_Dat"), -1);
  // Absent: the box starts empty.
  boxes.answer(Answer::Cancel());
  form->SetDataLabel1DblClick();
  EXPECT_EQ(boxes.presets.last(), "");
}

// No answers are queued: neither a double click on another label nor a single press on the right
// one may open a box.
TEST_F(VerDatTest, OtherLabelsAndSingleClicksDoNothing) {
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(form->OutputListLabel1, &dbl);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(form->SetDataLabel1, &press);
  EXPECT_TRUE(boxes.shown.empty());
}

// --- Design list files ---

class ListFilesTest : public AutoMakeWindowTest {
 protected:
  QString listFile() const { return state.SourceDir + "/setdata.lst"; }
  QByteArray listBytes() const { return readFile("work/setdata.lst"); }
};

// Called from code, the export asks no question: without a list file it writes none, and with one
// it replaces the content.
TEST_F(ListFilesTest, ExportByCodeWritesOnlyAnExistingListFile) {
  form->mExportOutputList1Click(Sender::Code);
  EXPECT_FALSE(QFile::exists(listFile()));
  EXPECT_TRUE(boxes.shown.empty());

  writeFile("work/setdata.lst", "old");
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-x.txt"});
  form->mExportOutputList1Click(Sender::Code);
  EXPECT_TRUE(boxes.shown.empty());
  QStringList lines;
  ASSERT_TRUE(ReadTextFileLines(listFile(), lines));
  EXPECT_EQ(lines.first(), ";; [main]");
  // The setup lines come first as ";; " comments, then two lines that close the block, then the
  // three entries.
  EXPECT_EQ(lines.size(), setup().size() + 2 + 3);
  // Entries start at setup().size() + 2, so the third is at + 4. Its 6 characters plus 50 spaces
  // fill a column of 56, and the number after the semicolon counts from 0, which gives 2.
  EXPECT_TRUE(lines[setup().size() + 4].startsWith("-x.txt" + QString(50, ' ') + " ;  2 "));
  EXPECT_TRUE(listBytes().endsWith("\r\n"));
}

TEST_F(ListFilesTest, ExportByCodeFindsTheListFileWithoutRegardToCase) {
  writeFile("work/SETDATA.LST", "old");
  form->mExportOutputList1Click(Sender::Code);
  EXPECT_TRUE(readFile("work/SETDATA.LST").startsWith(";; [main]\r\n"));
  // On a file system that tells case apart, this shows that the existing file was reused and no
  // second one was made beside it.
  EXPECT_FALSE(QFile::exists(listFile()));
}

TEST_F(ListFilesTest, ExportByTheUserAsksForTheFile) {
  boxes.answer(Answer::Cancel());
  form->mExportOutputList1Click(Sender::User);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // A reference into boxes.shown, which the second export below adds to, so it is read before that
  // point and not after.
  const FileDialogRequest& r = boxes.shown[0].file;
  EXPECT_EQ(boxes.shown[0].kind, "SaveFile");
  EXPECT_EQ(r.filter, "ZIP files (*.zip)|*.zip|Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*");
  // The index counts from 1: ZIP files, Setup Projects, then List files as the third pair.
  EXPECT_EQ(r.filterIndex, 3);
  EXPECT_EQ(r.fileName, listFile());
  EXPECT_EQ(r.dir, state.SourceDir);
  EXPECT_FALSE(r.confirmOverwrite);
  EXPECT_FALSE(QFile::exists(listFile()));

  const QString chosen = path("elsewhere/my list $1.lst");
  QDir().mkpath(path("elsewhere"));
  boxes.answer(Answer::Text(chosen));
  form->mExportOutputList1Click(Sender::User);
  EXPECT_TRUE(readFile("elsewhere/my list $1.lst").startsWith(";; [main]\r\n"));
  EXPECT_EQ(QDir::currentPath(), state.SourceDir);
}

// The item column comes from the radio group's selection: an entry whose code matches no item
// keeps the selection it finds, and with none at all the comment is "?".
TEST_F(ListFilesTest, ExportItemColumnForAnEntryMatchingNoItem) {
  // The file must exist, even if empty, or the export from code would write nothing.
  writeFile("work/setdata.lst", "");
  form->design.SetOutputList({"#odd"});
  if (QAbstractButton* checked = form->RadioButtons1->checkedButton()) {
    // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity is
    // lifted for a moment to reach the state with no selection.
    form->RadioButtons1->setExclusive(false);
    checked->setChecked(false);
    form->RadioButtons1->setExclusive(true);
  }
  form->mExportOutputList1Click(Sender::Code);
  EXPECT_TRUE(listBytes().endsWith("#odd" + QByteArray(52, ' ') + " ;  0 ?\r\n")) << listBytes().constData();
  form->RadioButtons1->button(5)->setChecked(true);
  form->mExportOutputList1Click(Sender::Code);
  EXPECT_TRUE(listBytes().endsWith(" ;  0 - Copy (tdir)\r\n")) << listBytes().constData();
}

TEST_F(ListFilesTest, ImportReplacesTheListAndTheSetupLines) {
  // This list has no ";; [main]" block, so the settings must stay as they are. The text after a
  // semicolon is cut off and a line that is all comment gives no entry.
  writeFile("work/hand.lst", "+a.exe ; the program\r\n; a comment\r\n-b.txt\r\n");
  // The files exist, so the size check after the import marks nothing.
  for (const char* name : {"work/a.exe", "work/b.txt", "work/c.txt"}) writeFile(name, "x");
  const QStringList setupBefore = setup();
  boxes.answer(Answer::Text(path("work/hand.lst")));
  form->ImportButton1Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, "OpenFile");
  const FileDialogRequest& r = boxes.shown[0].file;
  EXPECT_EQ(r.filter, "Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*|ZIP files (*.zip)|*.zip");
  EXPECT_EQ(r.filterIndex, 2);
  EXPECT_EQ(r.fileName, "");
  EXPECT_EQ(r.dir, state.SourceDir);
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+a.exe", "-b.txt"}));
  EXPECT_EQ(WithoutSpaceNeed(setup()), WithoutSpaceNeed(setupBefore));

  // Here the block is present: its lines lose the ";; " and replace the setup lines, so the first
  // one reads "[main]". The padding and item column after -c.txt are dropped.
  writeFile("work/full.lst", ";; [main]\r\n;; ApplicName=Imported\r\n;; []\r\n\r\n-c.txt   ;  0 - Copy (tdir)\r\n");
  boxes.answer(Answer::Text(path("work/full.lst")));
  form->ImportButton1Click();
  EXPECT_EQ(ReadKey(setup(), "ApplicName"), "Imported");
  EXPECT_EQ(setup().first(), "[main]");
  EXPECT_EQ(form->design.OutputList(), QStringList{"-c.txt"});
  EXPECT_EQ(QDir::currentPath(), state.SourceDir);
}

// Neither Cancel nor a chosen file that does not exist may touch the list, and the missing file
// brings up no message box.
TEST_F(ListFilesTest, ImportCancelledOrMissingChangesNothing) {
  form->design.SetOutputList({"+SETUP.EXE"});
  boxes.answer(Answer::Cancel());
  form->ImportButton1Click();
  boxes.answer(Answer::Text(path("work/none.lst")));
  form->ImportButton1Click();
  EXPECT_EQ(form->design.OutputList(), QStringList{"+SETUP.EXE"});
  EXPECT_EQ(lastBox(), nullptr);
}

TEST_F(ListFilesTest, ExportThenImportGivesTheSameDesign) {
  writeFile("work/setdata.lst", "");
  writeSetupKey("ApplicName", "Round $trip [1] 100%");
  writeSetupKey("Ver_Dat", UnmaskText("(c) me"));
  // The entries cover what the text format could damage: a folder line, an item text after a
  // comma, a character outside ASCII, and a name of 81 characters with its sign, longer than the
  // 56 column that shorter lines are padded to.
  const QStringList list = {"+SETUP.EXE", "-SETDATA.EZZ", "\\.Docs", "+Docs\\a.txt,Read me^", DecodeText("-caf\xe9.txt"),
                            "-" + QString(80, 'x')};
  form->design.SetOutputList(list);
  const QStringList setupBefore = setup();
  form->mExportOutputList1Click(Sender::Code);
  // The design is emptied between export and import, so whatever matches afterwards must have come
  // from the file.
  form->design.SetOutputList({});
  form->design.SetSetupLines({"[main]"});
  boxes.answer(Answer::Text(listFile()));
  form->ImportButton1Click();
  // None of the files exists: the size check after the import marks every file line.
  QStringList unmarked = form->design.OutputList();
  for (QString& line : unmarked)
    if (line.endsWith(", ??")) line.chop(4);
  EXPECT_EQ(unmarked, list);
  EXPECT_EQ(WithoutSpaceNeed(setup()), WithoutSpaceNeed(setupBefore));
}
