// The designer window's output list editing: the edit line, the radio group, the list clicks,
// Add, Replace and Delete; and ordering and the size check as the window runs them.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "designer/DesignForm.h"
#include "support/Sandbox.h"

namespace {

// Each pattern ends in a comma, the last one too. The patterns are in capitals, yet the tests
// expect "setup.exe" and "readme.txt" to match them, so the case of a file name must not count.
const QString kBuiltInGroupIcons = QStringLiteral("*.EXE,*.TXT,*.HTML,*.HTM,*.CHM,*.URL,*.HLP,*.PDF,");

// Walks the rows from top to bottom, so the result is in list order whatever order the rows were
// selected in.
QStringList Texts(const QListWidget* list, bool selectedOnly = false) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    if (!selectedOnly || list->item(i)->isSelected()) texts << list->item(i)->text();
  return texts;
}

// Only requests to show the report are counted. The lines themselves are read back with
// ReportLines(), so the other notices have nothing to do.
struct ShowCounter : ReportLogObserver {
  int shows = 0;
  void ReportLinesAdded(const QStringList&) override {}
  void ReportCleared() override {}
  void ReportReplaced(const QStringList&) override {}
  void ReportShowRequested() override { ++shows; }
};

}  // namespace

class DesignEditing : public SandboxTest {
 protected:
  // The base comes first, since the form is built with the state it prepares. The counter is
  // attached after the form exists, so a show request during construction would not be counted.
  void SetUp() override {
    SandboxTest::SetUp();
    form = std::make_unique<TDesignForm>(state, design);
    reportLog().setObserver(&reports);
  }
  // Undone in reverse order: the log outlives the test and must not keep a pointer to the counter,
  // and the form goes before the state and the design it was built with.
  void TearDown() override {
    reportLog().setObserver(nullptr);
    form.reset();
    SandboxTest::TearDown();
  }
  // Fills the list only; nothing is written to disk. A command that reads the folder again would
  // lose these names, and for that case there is realFiles().
  void files(const QStringList& names) {
    form->FileListBox1->clear();
    form->FileListBox1->addItems(names);
  }
  // The names as real files of a folder the file list shows, for the commands that make it read
  // its folder again. The list shows them sorted.
  void realFiles(const QStringList& names) {
    // The folder is emptied first, as files left by an earlier call would spoil the count checked
    // at the end.
    const QString folder = path("shown");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString& name : names) {
      QFile f(folder + "/" + name);
      // An ASSERT in a helper leaves only the helper. The test itself runs on, so a failure here
      // can be followed by others that merely result from it.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    }
    form->ShowFolder(folder);
    ASSERT_EQ(form->FileListBox1->count(), names.size());
  }
  // Selecting through the items emits no itemClicked, so no click handler runs; a test that wants
  // one emits the signal or calls the handler itself. The rows must exist, because item() gives
  // null for others.
  void selectFiles(const QList<int>& rows) {
    form->FileListBox1->clearSelection();
    for (int r : rows) form->FileListBox1->item(r)->setSelected(true);
  }
  // Changes the highlight but not the current row. The Replace test with the focus elsewhere
  // depends on this difference.
  void selectEntries(const QList<int>& rows) {
    form->MonListBox1->clearSelection();
    for (int r : rows) form->MonListBox1->item(r)->setSelected(true);
  }
  // A real click instead of setChecked(), so that whatever is connected to the button's clicked
  // signal runs as it does for the user.
  void clickRadio(int index) { form->RadioButtons1->button(index)->click(); }
  // sendEvent delivers the key before it returns, so the effect can be checked on the next line.
  // The text is passed separately because an arrow key has a key code but no character.
  void typeInEdit1(int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(form->Edit1, &press);
  }
  QString status() const { return form->DoWhatLabel1->text(); }
  // Compares caption, text and name of the last dialog, after making sure there was one. Callers
  // clear dlg.shown first; otherwise an earlier warning could satisfy the check.
  bool warnedError() const {
    return !dlg.shown.empty() && dlg.last().caption == "SETUP Warning" && dlg.last().text == "Error !  " &&
           dlg.last().name == box::kListEditRefused;
  }

  // Declared before the form, so it is constructed earlier and destroyed later than the window
  // that is built with it.
  Design design;
  std::unique_ptr<TDesignForm> form;
  ShowCounter reports;
};

// The old code is taken off before the new one is put in front, and it can be one or two
// characters long. "\.Data" loses both characters and becomes "\*Data" with item 1. In "\xyz" the
// backslash and x form no known pair, so only the backslash goes and item 4 gives "+xyz". A lone
// "x" counts as a code and disappears, while an empty line simply receives the new code.
TEST_F(DesignEditing, RadioItemSwapsTheCodeOfTheEditLine) {
  const struct {
    const char* line;
    int item;
    const char* result;
    const char* shown;
  } cases[] = {
      {"\\.Data", 1, "\\*Data", " \\* MkDir docs"},
      {"+readme.txt", 5, "-readme.txt", " - Copy (tdir)"},
      {"", 4, "+", " + Copy &icon"},
      {"\\xyz", 4, "+xyz", " + Copy &icon"},
      {"-a b $(x).txt", 9, "\"a b $(x).txt", " \" Copy apdta"},
      {"x", 2, "\\\\", " \\\\ MkDir root"},
  };
  for (const auto& c : cases) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for a moment. Each case then starts with no button checked, and the click is a change of
    // selection.
    form->RadioButtons1->setExclusive(false);
    for (QAbstractButton* b : form->RadioButtons1->buttons()) b->setChecked(false);
    form->RadioButtons1->setExclusive(true);
    form->Edit1->setText(QString::fromUtf8(c.line));
    clickRadio(c.item);
    EXPECT_EQ(form->Edit1->text(), QString::fromUtf8(c.result)) << c.line;
    EXPECT_EQ(status(), QString::fromUtf8(c.shown)) << c.line;
  }
}

TEST_F(DesignEditing, SelectDoWhatItem) {
  EXPECT_EQ(form->RadioButtons1->checkedId(), -1);  // nothing selected at start
  form->Edit1->setText("\\xyz");
  // A backslash followed by x matches no item: the result is false, the status line shows " ?" and
  // the group stays without a selection.
  EXPECT_FALSE(form->SelectDoWhatItem("\\xyz"));
  EXPECT_EQ(status(), " ?");
  EXPECT_EQ(form->RadioButtons1->checkedId(), -1);

  form->Edit1->setText("*doc.txt");
  // A match clicks the item, and the click swaps the code of the edit line. Here the old and the
  // new code are both "*", so the text comes out unchanged.
  EXPECT_TRUE(form->SelectDoWhatItem("*doc.txt"));
  EXPECT_EQ(form->RadioButtons1->checkedId(), 8);
  EXPECT_EQ(status(), " * Copy docs");
  EXPECT_EQ(form->Edit1->text(), "*doc.txt");

  // A line without a matching item leaves the selection as it was.
  EXPECT_FALSE(form->SelectDoWhatItem(""));
  EXPECT_EQ(status(), " ?");
  EXPECT_EQ(form->RadioButtons1->checkedId(), 8);

  // The same item again: no click, the status line stays.
  EXPECT_TRUE(form->SelectDoWhatItem("*other"));
  EXPECT_EQ(status(), " ?");

  // A single dot is a code of its own, item 10. It must not be confused with the pair "\." of item
  // 0.
  EXPECT_TRUE(form->SelectDoWhatItem(".x.ini"));
  EXPECT_EQ(form->RadioButtons1->checkedId(), 10);
  EXPECT_EQ(status(), " . Uninst only");
}

TEST_F(DesignEditing, FileClickProposesALine) {
  files({"setup.exe", "readme.txt", "Makefile", "-rf $HOME 'x'.txt", "notes"});
  // A Linux program carries no extension: it counts as "*.EXE".
  QFile::setPermissions(writeFile("notes", "#!/bin/sh\n"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The patterns decide between "+" (item 4) and "-" (item 5). With no patterns even setup.exe
  // gets "-". The executable "notes" gets "+" through "*.EXE" in the full list, but "-" once the
  // list holds "*.TXT," alone. Blanks, quotes and "$" in a name are taken over as they are.
  const struct {
    QString exts;
    int row;
    const char* line;
    int item;
  } cases[] = {
      {"", 0, "-setup.exe", 5},  // before any automatic design
      {kBuiltInGroupIcons, 0, "+setup.exe", 4},
      {kBuiltInGroupIcons, 1, "+readme.txt", 4},
      {kBuiltInGroupIcons, 2, "-Makefile", 5},
      {kBuiltInGroupIcons, 3, "+-rf $HOME 'x'.txt", 4},
      {kBuiltInGroupIcons, 4, "+notes", 4},
      {"*.TXT,", 4, "-notes", 5},
  };
  for (const auto& c : cases) {
    form->GroupIconExts = c.exts;
    selectFiles({c.row});
    // Emitting the signal also tests that the list is connected to the form. The row is selected
    // beforehand because the handler looks at the selection, as the case with several files below
    // shows.
    emit form->FileListBox1->itemClicked(form->FileListBox1->item(c.row));
    EXPECT_EQ(form->Edit1->text(), QString::fromUtf8(c.line));
    EXPECT_EQ(form->RadioButtons1->checkedId(), c.item) << c.line;
  }
  // Several files selected: the edit line stays.
  form->Edit1->setText("typed");
  selectFiles({0, 1});
  form->FileListBox1Click();
  EXPECT_EQ(form->Edit1->text(), "typed");
}

// The expected line is made from the text of the clicked row, with "\." in front and nothing
// quoted. The radio group has to follow to item 0, the item of that code.
TEST_F(DesignEditing, FolderClickProposesADirectoryLine) {
  form->DirectoryListBox1->addItems({path(), "Docs", "my dir $x"});
  for (int row : {1, 2}) {
    form->DirectoryListBox1->setCurrentRow(row);
    emit form->DirectoryListBox1->itemClicked(form->DirectoryListBox1->item(row));
    EXPECT_EQ(form->Edit1->text(), "\\." + form->DirectoryListBox1->item(row)->text());
    EXPECT_EQ(form->RadioButtons1->checkedId(), 0);
  }
}

// A click copies the entry to the edit line, moves the radio group to its code and writes the row
// into the label. Rows count from 0, so the fourth entry shows as 3.
TEST_F(DesignEditing, OutputListClick) {
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "\\xyz", "~lib.so"});
  form->MonListBox1->setCurrentRow(3);
  form->MonListBox1Click();
  EXPECT_EQ(form->Edit1->text(), "~lib.so");
  EXPECT_EQ(form->RadioButtons1->checkedId(), 7);
  EXPECT_EQ(status(), " ~ Copy sys");
  EXPECT_EQ(form->OutputListLabel1->text(), "  [Output list \\/]   3");

  // An entry with an unknown code is still copied to the edit line and its row still shown; only
  // the status line tells that no item fits.
  form->MonListBox1->setCurrentRow(2);
  form->MonListBox1Click();
  EXPECT_EQ(form->Edit1->text(), "\\xyz");
  EXPECT_EQ(status(), " ?");
  EXPECT_EQ(form->OutputListLabel1->text(), "  [Output list \\/]   2");

  // A selection of several files is dropped; one selected file is kept.
  files({"a.txt", "b.txt", "c.txt"});
  selectFiles({0});
  form->MonListBox1Click();
  EXPECT_EQ(Texts(form->FileListBox1, true), QStringList{"a.txt"});
  selectFiles({0, 2});
  form->MonListBox1Click();
  EXPECT_TRUE(form->FileListBox1->selectedItems().isEmpty());
}

TEST_F(DesignEditing, TypingInTheEditLineDropsASelectionOfSeveralFiles) {
  realFiles({"a.txt", "b.txt", "c.txt"});
  selectFiles({0, 1});
  typeInEdit1(Qt::Key_Left, {});  // no character: not a key press of the edit line
  EXPECT_EQ(form->FileListBox1->selectedItems().size(), 2);
  typeInEdit1(Qt::Key_X, "x");
  EXPECT_TRUE(form->FileListBox1->selectedItems().isEmpty());
  EXPECT_EQ(form->Edit1->text(), "x");  // the key itself is handled as usual

  // One selected file does not stand in the way of typing, so it stays selected. The "y" goes
  // behind the "x" of the first part, which gives "xy".
  selectFiles({2});
  typeInEdit1(Qt::Key_Y, "y");
  EXPECT_EQ(Texts(form->FileListBox1, true), QStringList{"c.txt"});
  EXPECT_EQ(form->Edit1->text(), "xy");
}

TEST_F(DesignEditing, AddTheEditLine) {
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ"});
  selectEntries({0});
  // Blanks and tabs around the line are dropped before it is added, but the blank inside the file
  // name has to survive.
  form->Edit1->setText("  +new file.txt\t");
  form->AddButton1Click();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "+new file.txt"}));
  // Adding extends the selection: the entry selected before stays highlighted next to the new one.
  EXPECT_EQ(Texts(form->MonListBox1, true), (QStringList{"+SETUP.EXE", "+new file.txt"}));
  EXPECT_TRUE(dlg.shown.empty());

  // One file selected in the file list: the edit line counts, not the file.
  files({"other.exe"});
  selectFiles({0});
  form->Edit1->setText("-typed.dat");
  form->AddButton1Click();
  EXPECT_EQ(form->design.OutputList().last(), "-typed.dat");

  // The length is judged after trimming and must be at least two, a code and something behind it.
  // "  x  " shrinks to one character and is refused like "x". The list stays at 4: two lines from
  // the start and two added above.
  for (const char* tooShort : {"", "x", "  x  ", "\t"}) {
    dlg.shown.clear();
    form->Edit1->setText(tooShort);
    dlg.answer(mrOk);
    form->AddButton1Click();
    EXPECT_TRUE(warnedError()) << tooShort;
    EXPECT_EQ(form->design.OutputList().size(), 4) << tooShort;
  }
}

// Only a clear "yes" adds the line; Escape and the close box count as "no". The question quotes
// the line as typed, not the entry it collides with.
TEST_F(DesignEditing, AddAsksAboutDuplicatesWithoutRegardToCase) {
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ"});
  const struct {
    const char* what;
    Answer answer;
    bool added;
  } cases[] = {
      {"no", Answer::Result(mrNo), false},
      {"escape", Answer::Escape(), false},
      {"close box", Answer::CloseBox(), false},
      {"yes", Answer::Result(mrYes), true},
  };
  for (const auto& c : cases) {
    dlg.shown.clear();
    // Taken anew for each case, since the result is judged by growth: 0 for a refusal, 1 for
    // "yes".
    const qsizetype before = form->design.OutputList().size();
    form->Edit1->setText("-setdata.EZZ");
    dlg.answer(c.answer);
    form->AddButton1Click();
    ASSERT_EQ(dlg.shown.size(), 1u) << c.what;
    EXPECT_EQ(dlg.last().kind, "MessageDlg");
    EXPECT_EQ(dlg.last().text, "Add? Already exists: \r\n\r\n-setdata.EZZ");
    EXPECT_EQ(dlg.last().name, question::kAddExistingLine);
    EXPECT_EQ(dlg.last().buttons, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(form->design.OutputList().size(), before + (c.added ? 1 : 0)) << c.what;
  }
  EXPECT_EQ(form->design.OutputList().last(), "-setdata.EZZ");
}

TEST_F(DesignEditing, AddSeveralFiles) {
  form->GroupIconExts = kBuiltInGroupIcons;
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "+C.TXT"});
  selectEntries({1});
  files({"a.exe", "b.dat", "c.txt", "d", "-x $(y).txt"});
  // Selected out of order on purpose: the lines must arrive in list order, a.exe, c.txt, d, then
  // the last file. b.dat is not selected and must not appear.
  selectFiles({4, 0, 2, 3});
  dlg.answer(mrNo);  // "+c.txt" is there as "+C.TXT"
  form->AddButton1Click();
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().text, "Add? Already exists: \r\n\r\n+c.txt");
  // The "no" skips c.txt alone; the files after it are still added. "-x $(y).txt" matches "*.TXT"
  // and gets its "+" in front of the dash that belongs to its name.
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "+C.TXT", "+a.exe", "-d", "+-x $(y).txt"}));
  EXPECT_EQ(Texts(form->MonListBox1, true), (QStringList{"-SETDATA.EZZ", "+a.exe", "-d", "+-x $(y).txt"}));

  // The same files again: each one asked about, in list order; a "yes" adds a second copy.
  dlg.shown.clear();
  // Four questions need four answers, one for each selected file. The list held 6 lines, and the
  // single "yes" makes it 7.
  dlg.answer(mrYes);
  dlg.answer(mrNo);
  dlg.answer(mrNo);
  dlg.answer(mrNo);
  form->AddButton1Click();
  ASSERT_EQ(dlg.shown.size(), 4u);
  EXPECT_EQ(dlg.shown[0].text, "Add? Already exists: \r\n\r\n+a.exe");
  EXPECT_EQ(dlg.shown[3].text, "Add? Already exists: \r\n\r\n+-x $(y).txt");
  EXPECT_EQ(form->design.OutputList().size(), 7);
  EXPECT_EQ(form->design.OutputList().last(), "+a.exe");
}

TEST_F(DesignEditing, Replace) {
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-old.dat", "-keep.dat"});
  form->MonListBox1->setCurrentRow(2);
  // Trimmed like a line to be added. The new text takes the place of entry 2, so the order of the
  // list stays, and the replaced entry is selected afterwards.
  form->Edit1->setText(" -new.dat ");
  form->ReplaceButton1Click();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-new.dat", "-keep.dat"}));
  EXPECT_EQ(Texts(form->MonListBox1, true), QStringList{"-new.dat"});
  EXPECT_TRUE(dlg.shown.empty());

  // Replace needs exactly one selected entry and an edit line of at least two characters. Each row
  // breaks one of these conditions; all lead to the same warning and leave the list untouched.
  const struct {
    const char* what;
    const char* edit;
    QList<int> selected;
  } errors[] = {
      {"two entries selected", "-x.dat", {2, 3}},
      {"one character", "x", {2}},
      {"nothing selected", "-x.dat", {}},
  };
  for (const auto& c : errors) {
    dlg.shown.clear();
    form->Edit1->setText(c.edit);
    selectEntries(c.selected);
    dlg.answer(mrOk);
    form->ReplaceButton1Click();
    EXPECT_TRUE(warnedError()) << c.what;
    EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-new.dat", "-keep.dat"})) << c.what;
  }
}

// Ctrl+click can take the selection off the focused entry: the highlighted entry is replaced.
TEST_F(DesignEditing, ReplaceTakesTheSelectedEntryWhenTheFocusLiesElsewhere) {
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-a", "-b"});
  form->MonListBox1->setCurrentRow(3);
  selectEntries({2});
  // Makes sure that focus and highlight really differ, 3 against 2. If they were the same row, the
  // result below would prove nothing about which one Replace uses.
  ASSERT_EQ(form->MonListBox1->currentRow(), 3);
  form->Edit1->setText("-c");
  form->ReplaceButton1Click();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-c", "-b"}));
}

TEST_F(DesignEditing, Delete) {
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-a", "-b", "-c"});
  selectEntries({});
  dlg.answer(mrOk);
  form->DelButton1Click();
  EXPECT_TRUE(warnedError());
  EXPECT_EQ(form->design.OutputList().size(), 5);

  dlg.shown.clear();
  // Both rows mean positions in the list before anything is removed. Taking out row 2 first would
  // move "-c" from 4 to 3, and a later removal of row 4 would miss it.
  selectEntries({4, 2});
  form->DelButton1Click();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-b"}));
  EXPECT_TRUE(dlg.shown.empty());

  // A large selection of a long list.
  QStringList many, kept;
  for (int i = 0; i < 300; ++i) many << QStringLiteral("-f%1").arg(i);
  form->design.SetOutputList(many);
  form->MonListBox1->clearSelection();
  for (int i = 0; i < 300; ++i) {
    // Rows that are not multiples of 3 are selected: 200 of the 300 go and 100 stay, so removed
    // and kept rows alternate throughout the list.
    if (i % 3)
      form->MonListBox1->item(i)->setSelected(true);
    else
      kept << many[i];
  }
  form->DelButton1Click();
  EXPECT_EQ(form->design.OutputList(), kept);
}

// Ordering puts in the two missing standard lines at the front and moves the "+" lines to the end.
// README.HTM and README.TXT would give icons of the same name, so the second gets "README TXT" as
// its own name. The 5 in the report is its row, counted from 0.
TEST_F(DesignEditing, OrderMarksIconConflicts) {
  form->design.SetOutputList({"+README.TXT", "-b.dat", "+README.HTM", "\\.Docs"});
  // Shows that ordering appends to the report: this line must still be the first one afterwards.
  Report("earlier");
  form->OrderButtonClick(Sender::User);
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-b.dat", "\\.Docs", "+README.HTM",
                                             "+README.TXT,README TXT"}));
  EXPECT_EQ(Texts(form->MonListBox1, true), QStringList{"+README.TXT,README TXT"});
  EXPECT_EQ(ReportLines(), (QStringList{"earlier", "", "Check (corrected) icon name conflicts:", "",
                                        "5  +README.HTM <--> +README.TXT,README TXT", ""}));
  EXPECT_EQ(reports.shows, 1);

  // Ordered again: nothing to correct, nothing reported.
  form->OrderButtonClick(Sender::Code);
  EXPECT_EQ(reports.shows, 1);
  EXPECT_EQ(ReportLines().size(), 6);
}

// The sizes are added up before dividing: 3000 + 100 + 5000 + 20 = 8120 bytes, which is 7.9 kByte,
// cut to 7. Rounding each file down would give 6. Names are found without regard to case, as
// "DATA\BIG.BIN" is data/big.bin on disk, and the missing file adds nothing.
TEST_F(DesignEditing, SizeCheck) {
  writeFile("Setup.exe", QByteArray(3000, 'x'));
  writeFile("setdata.ezz", QByteArray(100, 'x'));
  writeFile("data/big.bin", QByteArray(5000, 'x'));
  writeFile("readme.txt", QByteArray(20, 'x'));
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "\\.data", "-DATA\\BIG.BIN", "+readme.txt,Read me^", "-gone.dat"});
  // This entry has no fault. It is selected to show that the check adds the faulty line to the
  // selection instead of replacing it.
  selectEntries({2});

  const struct {
    const char* what;
    Sender sender;
    bool logKept;
  } runs[] = {{"by code", Sender::Code, true}, {"by the user", Sender::User, false}};
  for (const auto& run : runs) {
    // Both runs start from a log with one known line, so its presence afterwards tells whether the
    // run cleared the log: started by the user it does, by code it does not.
    ClearReport();
    Report("earlier");
    form->CheckSizeButton1Click(run.sender);
    EXPECT_EQ(ReportLines().contains("earlier"), run.logKept) << run.what;
    EXPECT_TRUE(ReportLines().contains("ERROR: File(s) not found, now listed with ??: ")) << run.what;
    EXPECT_EQ(ReadKey(form->design.SetupLines(), "SpaceNeed"), "7") << run.what;
    EXPECT_EQ(status(), " kByte: 7, Out.lines: 6, G.icons: 2, D.icons: 1") << run.what;
  }
  EXPECT_EQ(form->design.OutputList()[5], "-gone.dat, ??, ??");
  EXPECT_EQ(Texts(form->MonListBox1, true), (QStringList{"\\.data", "-gone.dat, ??, ??"}));
  EXPECT_EQ(ReportLines(), (QStringList{"", "ERROR: File(s) not found, now listed with ??: ", "", "5  -gone.dat, ??"}));
  // One request to show the report for each of the two runs.
  EXPECT_EQ(reports.shows, 2);
}

TEST_F(DesignEditing, SizeCheckOfACompleteListShowsNoReport) {
  writeFile("Setup.exe", QByteArray(2048, 'x'));
  writeFile("setdata.ezz", QByteArray(10, 'x'));
  // SpaceNeed stands between other keys, so the comparison below shows that its value is replaced
  // in place and the keys around it stay. 2048 + 10 bytes give 2.
  form->design.SetSetupLines({"[main]", "ApplicName=Demo", "SpaceNeed=999", "Custom=kept"});
  form->CheckSizeButton1Click(Sender::User);
  EXPECT_TRUE(ReportLines().isEmpty());
  EXPECT_EQ(reports.shows, 0);
  EXPECT_EQ(form->design.SetupLines(), (QStringList{"[main]", "ApplicName=Demo", "SpaceNeed=2", "Custom=kept"}));
  EXPECT_EQ(status(), " kByte: 2, Out.lines: 2, G.icons: 1, D.icons: 0");
}

// The lines no distribution may take are selected and reported in the window too.
TEST_F(DesignEditing, SizeCheckSelectsRefusedLines) {
  writeFile("Setup.exe", QByteArray(1024, 'x'));
  writeFile("setdata.ezz", QByteArray(10, 'x'));
  form->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-..\\outside.txt"});
  form->CheckSizeButton1Click(Sender::User);
  EXPECT_EQ(Texts(form->MonListBox1, true), QStringList{"-..\\outside.txt"});
  EXPECT_EQ(form->design.OutputList()[2], "-..\\outside.txt");
  EXPECT_EQ(ReportLines(), (QStringList{"", "ERROR: Path(s) with \"..\", not allowed in a distribution: ", "",
                                        "2  -..\\outside.txt"}));
  EXPECT_EQ(reports.shows, 1);
}

TEST_F(DesignEditing, SizeCheckNeedsTheDesignFolder) {
  // The folder is checked before anything is counted: after the error box SpaceNeed still has its
  // starting value 999.
  state.SourceDir = path("missing folder");
  dlg.answer(mrOk);
  form->CheckSizeButton1Click(Sender::User);
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Error");
  EXPECT_EQ(ReadKey(form->design.SetupLines(), "SpaceNeed"), "999");
}

// One command does both steps. The earlier log must be cleared before ordering and not between the
// steps, or the icon conflict found by ordering would be lost. Four files of 1024 bytes give 4
// kByte.
TEST_F(DesignEditing, CheckSpaceNeededOrdersAndChecks) {
  writeFile("Setup.exe", QByteArray(1024, 'x'));
  writeFile("setdata.ezz", QByteArray(1024, 'x'));
  writeFile("a.txt", QByteArray(1024, 'x'));
  writeFile("a.htm", QByteArray(1024, 'x'));
  form->design.SetOutputList({"+a.txt", "+a.htm"});
  Report("earlier");
  form->mCheckSize1->trigger();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "+a.htm", "+a.txt,a txt"}));
  EXPECT_FALSE(ReportLines().contains("earlier"));
  EXPECT_TRUE(ReportLines().contains("3  +a.htm <--> +a.txt,a txt"));
  EXPECT_EQ(status(), " kByte: 4, Out.lines: 4, G.icons: 3, D.icons: 0");
  EXPECT_EQ(ReadKey(form->design.SetupLines(), "SpaceNeed"), "4");
}
