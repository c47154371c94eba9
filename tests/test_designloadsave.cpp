// The designer window's load and save of the setup data: the design read into the window's view
// and written back byte for byte, bad and missing files, and the readme editor's text files.
#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "base/TextFile.h"
#include "core/Design.h"
#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "designer/DesignForm.h"
#include "installer/ReadmeForm.h"
#include "support/Sandbox.h"

namespace {

QByteArray Image(const QStringList& setup, const QStringList& list) { return JoinTextLines(BuildSetupImage(setup, list)); }

}  // namespace

class TextFileTest : public SandboxTest {};

// The designer's readme editor: a text saved without a change keeps every byte, also those that
// are not UTF-8, no-break spaces and line separators.
TEST_F(TextFileTest, ReadmeEditorSavesAnUnchangedTextByteForByte) {
  const QByteArray readme = "Caf\xe9 \x93quoted\x94\r\nno-break\xc2\xa0space, line\xe2\x80\xa8separator\r\n\r\nend\r\n";
  const QByteArray licence = "\xef\xbb\xbfLicence \xa9 2001\r\n";
  writeFile("Readme.txt", readme);
  writeFile("License.txt", licence);
  TReadmeForm form(state);
  form.Memo1->setReadOnly(false);
  form.FormShow();
  form.AcceptButton1Click();
  form.ReadLicenseButton1Click();
  form.AcceptButton1Click();
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(readFile("Readme.txt"), readme);
  EXPECT_EQ(readFile("License.txt"), licence);
}

class DesignLoadSave : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    form = std::make_unique<TDesignForm>(state, design);
  }
  void TearDown() override {
    form.reset();
    SandboxTest::TearDown();
  }
  Design design;
  std::unique_ptr<TDesignForm> form;
};

TEST_F(DesignLoadSave, MissingFileWritesTheBuiltInDesign) {
  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "Application New");
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(readFile("setdata.ezz"), Image(BuiltInSetupLines(), BuiltInOutputList()));
  EXPECT_EQ(form->DoWhatLabel1->text(), "Saved lines: 2");
}

TEST_F(DesignLoadSave, LoadsAndSavesADesign) {
  const QStringList setup{"[main]", "ApplicName=Demo", "Custom=kept", "; comment kept", "", "  ", "SpaceNeed=12"};
  QByteArray file = Image(setup, {"+SETUP.EXE", "-SETDATA.EZZ", "\\.Docs", "+Docs\\Manual.pdf,User manual^"});
  file.replace("\r\n", "\r");  // CR alone ends lines too
  writeFile("setdata.ezz", file);

  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "Demo");
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "\\.Docs", "+Docs\\Manual.pdf,User manual^"}));
  QStringList expected = setup;
  AddMissingKeys(expected, BuiltInSetupLines());
  EXPECT_EQ(design.SetupLines(), expected);
  EXPECT_TRUE(form->ListBox1->count() == 0);

  // Save keeps unknown keys and comments, drops blank lines, renumbers from 0.
  QStringList list = design.OutputList();
  list.removeAt(1);
  design.SetOutputList(list);
  state.SaveDir = path() + "/";
  form->SaveAllButton1Click();
  DropBlankLines(expected);
  EXPECT_EQ(readFile("setdata.ezz"), Image(expected, list));
  EXPECT_EQ(form->DoWhatLabel1->text(), "Saved lines: 3");
}

// A loaded design whose lines hold a control character names them at once, with the characters
// shown; the lines stay in the design for the author to mend.
TEST_F(DesignLoadSave, LinesWithAControlCharacterAreNamedOnLoad) {
  const QString nul(QChar(u'\0'));
  const QStringList list{"+SETUP.EXE", "!.." + nul + "\\..\\victim.txt", "-a\tb.txt"};
  writeFile("setdata.ezz", Image({"[main]", "ApplicName=Demo"}, list));
  dlg.answer(mrOk);
  form->LoadButton1Click();
  EXPECT_EQ(design.OutputList(), list);
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_TRUE(dlg.shown[0].text.startsWith(
      "Line(s) with a control character, not allowed in a distribution:\r\n1  !..<NUL>\\..\\victim.txt\r\n2  -a<TAB>b.txt"))
      << qPrintable(dlg.shown[0].text);
}

// A no-break space or a line separator in a value is part of the value: the name shown and
// registered, and the file written back, keep it.
TEST_F(DesignLoadSave, SetupLinesKeepEveryCharacter) {
  const QStringList setup{"[main]", "ApplicName=Demo\u00a0App", "Head_Text=one\u2028two"};
  const QByteArray file = Image(setup, {"+SETUP.EXE"});
  writeFile("setdata.ezz", file);
  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "Demo\u00a0App");
  EXPECT_EQ(design.SetupLines().mid(0, 3), setup);
  design.SetSetupLines(setup);
  form->SaveAllButton1Click();
  EXPECT_EQ(readFile("setdata.ezz"), file);
}

// A design touched by an older tool or a hand edit holds bytes that are not UTF-8, in the setup
// lines and (scrambled byte by byte as the older tool did it) in the list lines. Loading and saving
// it unchanged writes the same bytes, and the list entry unscrambles to the byte it was.
TEST_F(DesignLoadSave, KeepsEveryByteOfADesignThatIsNotUtf8) {
  QByteArray oldEntry = "+Caf\xe9.txt";  // Latin-1, scrambled per byte below
  for (char& c : oldEntry) c = char(c ^ 0x15);
  const QByteArray file = "\xef\xbb\xbf[main]\r\n"
                          "ApplicName=Caf\xe9 \x93Pro\x94\r\n"
                          "Producer=\xef\x9f\xa9 stays three bytes\r\n"
                          "Head_Text=broken \xc3 and \xe2\x82 sequences\r\n" +
                          BuiltInSetupLines().mid(2).join("\r\n").toUtf8() + "\r\n" +
                          "File_0=" + UnmaskText("+SETUP.EXE").toUtf8() + "\r\n" +
                          "File_1=" + oldEntry + "\r\n";
  writeFile("setdata.ezz", file);
  form->LoadButton1Click();
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(state.AppName, "Caf" + QString(QChar(kByteEscapeBase + 0xE9)) + " " + QChar(kByteEscapeBase + 0x93) + "Pro" +
                               QChar(kByteEscapeBase + 0x94));
  ASSERT_EQ(design.OutputList().size(), 2);
  EXPECT_EQ(design.OutputList()[1], "+Caf" + QString(QChar(kByteEscapeBase + 0xE9)) + ".txt");
  form->SaveAllButton1Click();
  EXPECT_EQ(readFile("setdata.ezz"), file);
}

// Lines naming files whose names are Latin-1 bytes, saved and loaded again, name the same bytes,
// including those whose scrambled escapes would otherwise read back as other letters ("\xC1\xA9"
// as "\xD4\xA9"); the rest of the design is as it was.
TEST_F(DesignLoadSave, NamesThatAreNotUtf8ComeBackFromASaveAndALoad) {
  const QByteArrayList names{"Caf\xe9.txt", "\xc1\xa9 mark.txt", "docs\\\xc0\xbf\\n\xf1\xb0\xb0", "ordinary.txt"};
  QStringList list{"+SETUP.EXE", "-SETDATA.EZZ"};
  for (const QByteArray& name : names) list << "-" + DecodeText(name);
  form->LoadButton1Click();
  design.SetOutputList(list);
  state.SaveDir = path() + "/";
  form->SaveAllButton1Click();
  design.SetOutputList({});
  form->LoadButton1Click();
  EXPECT_TRUE(dlg.shown.empty());
  ASSERT_EQ(design.OutputList().size(), list.size());
  for (qsizetype i = 0; i < list.size(); ++i) EXPECT_EQ(EncodeText(design.OutputList()[i]), EncodeText(list[i])) << i;
  // Saved again unchanged, the same bytes.
  const QByteArray saved = readFile("setdata.ezz");
  form->SaveAllButton1Click();
  EXPECT_EQ(readFile("setdata.ezz"), saved);
}

// Unicode line and paragraph separators and non-characters are text, not line ends: setup lines
// and list entries holding them come back from a save and a load as they were.
TEST_F(DesignLoadSave, SeparatorsAndNonCharactersStayInTheirLines) {
  const QString odd = "a\u2028b\u2029c\uFDD0d\uFDD1e\uFFFEf\uFFFFg\u0085h\uFEFF";
  QStringList setup = BuiltInSetupLines();
  WriteKey(setup, "Head_Text", odd);
  WriteKey(setup, "Custom\u2029Key", "x\uFDD0");
  setup.insert(1, "\u2029");
  const QStringList list{"+SETUP.EXE", "-" + odd, "\\." + odd, "\u2029"};
  const QByteArray file = Image(setup, list);
  writeFile("setdata.ezz", file);

  form->LoadButton1Click();
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(design.SetupLines(), setup);
  EXPECT_EQ(design.OutputList(), list);
  form->SaveAllButton1Click();
  EXPECT_EQ(readFile("setdata.ezz"), file);

  // Set in memory, saved and loaded again.
  design.Reset();
  design.SetSetupLines(setup);
  design.SetOutputList(list);
  form->SaveAllButton1Click();
  design.Reset();
  form->LoadButton1Click();
  EXPECT_EQ(design.SetupLines(), setup);
  EXPECT_EQ(design.OutputList(), list);
}

// Editing the setup lines in the designer changes the lines edited and no other.
TEST_F(DesignLoadSave, EditingSetupLinesKeepsTheOthersExact) {
  const QStringList setup{"[main]", "ApplicName=one\u2029two", "Ver=1.00", "Producer=\uFDD0"};
  design.SetSetupLines(setup);
  QTextDocument* doc = form->IniMemo1->document();

  QTextCursor cursor(doc->findBlockByNumber(2));  // "Ver=1.00"
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.insertText("1");
  EXPECT_EQ(design.SetupLines(), (QStringList{"[main]", "ApplicName=one\u2029two", "Ver=1.001", "Producer=\uFDD0"}));

  cursor = QTextCursor(doc->findBlockByNumber(1));  // a line break typed before the odd line
  cursor.insertBlock();
  EXPECT_EQ(design.SetupLines(), (QStringList{"[main]", "", "ApplicName=one\u2029two", "Ver=1.001", "Producer=\uFDD0"}));

  cursor = QTextCursor(doc->findBlockByNumber(4));  // the odd line itself: the edit counts
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.insertText("!");
  EXPECT_EQ(design.SetupLines(),
            (QStringList{"[main]", "", "ApplicName=one\u2029two", "Ver=1.001", "Producer=\uFFFD!"}));
}

TEST_F(DesignLoadSave, BadListLineLoadsTheRestAndReports) {
  writeFile("setdata.ezz", "[main]\r\nApplicName=Demo\r\nFile_0=" + UnmaskText("-a").toUtf8() + "\r\ngarbage\r\nFile_2=" +
                               UnmaskText("-b").toUtf8() + "\r\n");
  dlg.expect(box::kBadSetupData);
  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "?");
  // Told as an error: the box, then its line in the report log.
  EXPECT_EQ(ReportLines().last(), "** ERROR in Setup Configuration !");
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Error");
  EXPECT_EQ(dlg.last().text, "ERROR in Setup Configuration !  ");
  EXPECT_EQ(design.OutputList(), (QStringList{"-a", "-b"}));
  EXPECT_EQ(ReadKey(design.SetupLines(), "ApplicName"), "Demo");
}

// Whatever lies in the folder under the design's name, a load never crashes and never changes it.
TEST_F(DesignLoadSave, BadFilesResetAndStayUntouched) {
  dlg.expect(box::kBadSetupData);
  QByteArray longLine(2 * 1024 * 1024, 'x');
  QByteArray withNuls("[main]\0\r\nFile_0=\0\0\r\n", 20);
  QByteArray binary;
  for (int i = 0; i < 4096; ++i) binary.append(char((i * 131) & 0xFF));
  struct Case {
    const char* name;
    QByteArray content;
  } cases[] = {
      {"empty", {}},
      {"truncated inside the setup lines", "[main]\r\nApplicName=Dem"},
      {"list numbered from 1", "[main]\r\nFile_1=" + UnmaskText("-a").toUtf8()},
      {"one long line without line ends", longLine},
      {"NUL bytes", withNuls},
      {"binary", binary},
      {"invalid UTF-8", "[main]\r\n\xff\xfe\xc3=\r\nFile_0=\x80\x81\r\n"},
  };
  for (const Case& c : cases) {
    writeFile("setdata.ezz", c.content);
    dlg.shown.clear();
    design.SetOutputList({"stale"});
    form->LoadButton1Click();
    EXPECT_EQ(readFile("setdata.ezz"), c.content) << c.name;
    const ParsedSetup p = ParseSetupLines(SplitTextLines(c.content));
    if (!p.good) {
      EXPECT_EQ(state.AppName, "?") << c.name;
      ASSERT_FALSE(dlg.shown.empty()) << c.name;
      EXPECT_EQ(dlg.last().text, "ERROR in Setup Configuration !  ") << c.name;
    }
    if (!p.recognised) {
      EXPECT_EQ(design.OutputList(), BuiltInOutputList()) << c.name;
      EXPECT_EQ(design.SetupLines(), BuiltInSetupLines()) << c.name;
    }
  }
}

TEST_F(DesignLoadSave, UnreadableOrHugeFileIsNeverOverwritten) {
  dlg.expect(box::kBadSetupData);
  // Larger than any design: refused without reading it all.
  const QString huge = writeFile("setdata.ezz", "[main]\r\n");
  ASSERT_TRUE(QFile::resize(huge, kMaxTextFileBytes + 1));
  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "?");
  EXPECT_EQ(QFileInfo(huge).size(), kMaxTextFileBytes + 1);
  QFile::remove(huge);

  // A folder under the design's name is not a missing design.
  QDir().mkpath(path("setdata.ezz"));
  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "?");
  EXPECT_TRUE(QFileInfo(path("setdata.ezz")).isDir());
}

TEST_F(DesignLoadSave, FindsAndKeepsTheDesignUnderAnyLetterCase) {
  writeFile("SETDATA.EZZ", Image({"[main]", "ApplicName=Upper"}, {"+SETUP.EXE"}));
  form->LoadButton1Click();
  EXPECT_EQ(state.AppName, "Upper");
  form->SaveAllButton1Click();
  EXPECT_EQ(QDir(path()).entryList(QDir::Files), QStringList{"SETDATA.EZZ"});
}

TEST_F(DesignLoadSave, FailedSaveWarnsAndKeepsTheOldFile) {
  dlg.expect(box::kDesignNotSaved);
  state.SaveDir = path("no/such/folder") + "/";
  form->SaveAllButton1Click();
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Warning");
  EXPECT_TRUE(dlg.last().text.startsWith("Unable to write file: " + path("no/such/folder/setdata.ezz")));
  EXPECT_TRUE(form->DoWhatLabel1->text().startsWith("NOT saved: "));
  EXPECT_FALSE(ReportLines().isEmpty());
}

