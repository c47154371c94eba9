// The setup data file: scrambling, line cleaning, key access, parsing, and the text files it is
// written as. The designer window's load and save are test_designloadsave's.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "base/AtomicWrite.h"
#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "support/Sandbox.h"
#include "platform/PlaceFiles.h"

namespace {

QByteArray Image(const QStringList& setup, const QStringList& list) { return JoinTextLines(BuildSetupImage(setup, list)); }

}  // namespace

TEST(UnmaskText, IsItsOwnInverseAndKeepsTextOnOneLine) {
  EXPECT_EQ(UnmaskText(UnmaskText(QStringLiteral("abc"))), "abc");
  EXPECT_NE(UnmaskText(QStringLiteral("abc")), "abc");
  QString all;
  for (char16_t c = 32; c < 0x3000; ++c) all.append(QChar(c));
  all += QStringLiteral("😀 \U0001F680");
  const QString scrambled = UnmaskText(all);
  ASSERT_EQ(scrambled.size(), all.size());
  for (QChar c : scrambled) ASSERT_GE(c.unicode(), 32) << "control character in scrambled text";
  EXPECT_EQ(UnmaskText(scrambled), all);
  // Scrambled text survives the file's encoding unchanged.
  EXPECT_EQ(QString::fromUtf8(scrambled.toUtf8()), scrambled);
}

// Files edited by hand or by older tools hold bytes that are not UTF-8; every byte string must come
// back unchanged from text, including valid UTF-8 of the very code points that stand for such bytes.
TEST(TextCodec, EveryByteStringSurvivesDecodingAndEncoding) {
  const QChar e9(kByteEscapeBase + 0xE9);
  const struct {
    const char* what;
    QByteArray bytes;
    QString text;  // the decoded text, where the case pins it down
  } cases[] = {
      {"empty", "", ""},
      {"ASCII with controls", QByteArray("a\0b\x01\x7f", 5), QString::fromLatin1(QByteArray("a\0b\x01\x7f", 5))},
      {"valid UTF-8", "Caf\xc3\xa9 \xf0\x9f\x98\x80", "Caf\u00e9 \U0001F600"},
      {"byte order mark", "\xef\xbb\xbf[main]", QChar(0xFEFF) + QString("[main]")},
      {"Latin-1", "Caf\xe9", "Caf" + QString(e9)},
      {"Windows-1252 quotes", "\x93q\x94", QString(QChar(0xF793)) + "q" + QChar(0xF794)},
      {"stray continuation", "\x80\xbf", QString(QChar(0xF780)) + QChar(0xF7BF)},
      {"truncated sequence", "\xe2\x82", QString(QChar(0xF7E2)) + QChar(0xF782)},
      {"truncated before ASCII", "\xe2\x82x", QString(QChar(0xF7E2)) + QChar(0xF782) + "x"},
      {"overlong", "\xc0\x80\xe0\x80\x80", {}},
      {"encoded surrogate", "\xed\xa0\x80", QString(QChar(0xF7ED)) + QChar(0xF7A0) + QChar(0xF780)},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"never a lead byte", "\xf5\xfe\xff", QString(QChar(0xF7F5)) + QChar(0xF7FE) + QChar(0xF7FF)},
      {"escape block as UTF-8", "\xef\x9e\x80\xef\x9f\xbf", {}},
      {"escape of an e-acute as UTF-8", "\xef\x9f\xa9", QString(QChar(0xF7EF)) + QChar(0xF79F) + QChar(0xF7A9)},
      {"just below the escape block", "\xef\x9d\xbf", "\uF77F"},
      {"just above the escape block", "\xef\xa0\x80", "\uF800"},
      {"separators and non-characters", "\xe2\x80\xa8\xe2\x80\xa9\xef\xb7\x90\xef\xbf\xbf", "\u2028\u2029\uFDD0\uFFFF"},
      {"lone lead byte before the escape block as UTF-8", "\xc3" "\xef\x9e\xa9", {}},
  };
  for (const auto& c : cases) {
    const QString text = DecodeText(c.bytes);
    if (!c.text.isNull()) {
      EXPECT_EQ(text, c.text) << c.what;
    }
    EXPECT_EQ(EncodeText(text), c.bytes) << c.what;
    EXPECT_TRUE(text.isValidUtf16()) << c.what;
  }

  // Every string of one or two bytes, every three-byte string with a lead byte of three-byte
  // sequences, and a fixed run of random longer strings.
  const auto survives = [](const QByteArray& bytes) { return EncodeText(DecodeText(bytes)) == bytes; };
  QByteArray b(2, 0);
  for (int i = 0; i < 0x10000; ++i) {
    b[0] = char(i >> 8), b[1] = char(i);
    ASSERT_TRUE(survives(b.left(1)) && survives(b)) << b.toHex().constData();
  }
  b.resize(3);
  for (int lead = 0xE0; lead <= 0xEF; ++lead)
    for (int i = 0; i < 0x10000; ++i) {
      b[0] = char(lead), b[1] = char(i >> 8), b[2] = char(i);
      ASSERT_TRUE(survives(b)) << b.toHex().constData();
    }
  quint32 seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  for (int n = 0; n < 20000; ++n) {
    QByteArray r(int(next() % 24), 0);
    for (char& ch : r) ch = char(next() % 3 == 0 ? 0x80 | next() : next());
    ASSERT_TRUE(survives(r)) << r.toHex().constData();
  }
}

// Only CR and LF end a line of a file; lines written back give the same bytes.
TEST(TextCodec, LinesSplitOnlyAtCarriageReturnsAndLineFeeds) {
  const QByteArray file = "[main]\r\nA=Caf\xe9\r\nB=x\xe2\x80\xa8y\xe2\x80\xa9z\xc2\x85\x0b\x0c\r\nC=\xef\xb7\x90\r\n";
  const QStringList lines = SplitTextLines(file);
  EXPECT_EQ(lines, (QStringList{"[main]", "A=Caf" + QString(QChar(kByteEscapeBase + 0xE9)),
                                "B=x\u2028y\u2029z\u0085\x0b\x0c", "C=\uFDD0"}));
  EXPECT_EQ(JoinTextLines(lines), file);
}

// Only regular files are read: a FIFO (or a device) under a file's name would block the reader or
// never end. Each call returns at once; if one blocks, the test times out.
class TextFileTest : public SandboxTest {};

TEST_F(TextFileTest, ReadersRefuseWhatIsNotARegularFile) {
  const QString fifo = path("pipe.txt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QByteArray data = "kept";
  QStringList lines{"kept"};
  EXPECT_FALSE(ReadFileBytes(fifo, data));
  EXPECT_FALSE(ReadTextFileLines(fifo, lines));
  EXPECT_FALSE(ReadTextFileLines(path("PIPE.TXT"), lines));  // found under another case too
  EXPECT_FALSE(ReadFileBytes("/dev/zero", data));
  EXPECT_FALSE(ReadFileBytes(path(), data));
  EXPECT_EQ(data, "kept");
  EXPECT_EQ(lines, QStringList{"kept"});

  writeFile("plain.txt", "one\r\ntwo");
  EXPECT_TRUE(ReadTextFileLines(path("plain.txt"), lines));
  EXPECT_EQ(lines, (QStringList{"one", "two"}));
}

TEST(CleanListLine, CutsCommentsAndTrims) {
  const std::pair<QString, QString> cases[] = {
      {"  +App.exe,My App^  ", "+App.exe,My App^"},
      {"-a.txt ; old line", "-a.txt"},
      {";only a comment", ""},
      {"\t\r\x01 \\.Docs \x1f", "\\.Docs"},
      {"   ", ""},
      {"x;y;z", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanListLine(in), out) << qPrintable(in);
}

// The copy lines are the ones the installation copies and the disk split puts on disks; both fall
// back to the name without its folders when the files lie flat.
TEST(CopyLines, CodesAndStoredFileNames) {
  for (const char* line : {"+a", "-a", "=a", "~a", "*a", "\"a", "+", "-a,b^"}) EXPECT_TRUE(IsCopyLine(line)) << line;
  for (const char* line : {"", "\\.dir", "\\*docs", "\\\\root", "!old", ".uninst", ">run.exe", "#x", "a", " +a"})
    EXPECT_FALSE(IsCopyLine(line)) << line;

  const std::pair<QString, QString> names[] = {
      {"Docs\\sub/Manual.pdf", "Manual.pdf"},
      {"Docs/sub\\Manual.pdf", "Manual.pdf"},
      {"plain.txt", "plain.txt"},
      {"/abs/path/-x $y.txt", "-x $y.txt"},
      {"Docs\\", ""},
      {"", ""},
  };
  for (const auto& [name, file] : names) EXPECT_EQ(StoredFileName(name), file) << qPrintable(name);
}

// A ".." between "\\" or "/" in any position climbs; dots inside a name do not.
TEST(CopyLines, NamesThatClimbOrBreakTheLine) {
  for (const char* name : {"..", "..\\x", "../x", "sub\\..\\..\\x", "sub/../x", "sub\\../x", "\\..\\x", "/../x",
                           "a\\..", "a//..//b"})
    EXPECT_TRUE(StoredNameClimbs(name)) << name;
  for (const char* name : {"", ".", "...", "..a", "a..", "a..b\\c", ".\\x", "\\bin\\x", "/etc/passwd", ". .", ".. "})
    EXPECT_FALSE(StoredNameClimbs(name)) << name;
  EXPECT_TRUE(HasLineBreak("a\nb"));
  EXPECT_TRUE(HasLineBreak("a\rb"));
  EXPECT_FALSE(HasLineBreak("a\tb"));
}

// The first disk's map from output lines to the places of files kept apart: written in index
// order in place of any earlier one, read back; a value that would reach out of the disk folder
// is not taken.
TEST(SetupKeys, DiskNames) {
  const QStringList setup{"[main]", "ApplicName=Tool", "Disk_Name_9=stale", "Source_Size=1440"};
  const QStringList with = WithDiskNames(setup, {{12, "2~/readme.txt"}, {3, "1~/XCalc"}});
  EXPECT_EQ(with, (QStringList{"[main]", "ApplicName=Tool", "Source_Size=1440", "Disk_Name_3=1~/XCalc",
                                "Disk_Name_12=2~/readme.txt"}));
  EXPECT_EQ(ReadDiskNames(with), (QHash<qsizetype, QString>{{3, "1~/XCalc"}, {12, "2~/readme.txt"}}));
  EXPECT_EQ(WithDiskNames(with, {}), (QStringList{"[main]", "ApplicName=Tool", "Source_Size=1440"}));

  const QStringList hostile{"disk_name_1=1~/fine", "Disk_Name_1=second", "Disk_Name_2=../../etc/shadow",
                            "Disk_Name_3=1~\\x", "Disk_Name_4=..", "Disk_Name_5=", "Disk_Name_-6=x",
                            "Disk_Name_7x=x", "Disk_Name_=x", "Disk_Name_8 =x", "Disk_Name_99999999999999999999=x",
                            "Disk_Name_10=. hidden ok", "Disk_Name_11=/etc", "Disk_Name_12=1~/..",
                            "Disk_Name_13=a/b/c", "Disk_Name_14=1~//x", "Disk_Name_15=plain"};
  EXPECT_EQ(ReadDiskNames(hostile), (QHash<qsizetype, QString>{{1, "1~/fine"}, {10, ". hidden ok"}, {15, "plain"}}));
}

TEST(SetupKeys, StrictLookupAndWrites) {
  QStringList lines{"[main]", "ApplicName=Tool", "Ver = 2", "Ver_Dat=x", "applicname=second"};
  EXPECT_EQ(ReadKey(lines, "Applicname"), "Tool");  // case ignored, first line wins
  EXPECT_EQ(ReadKey(lines, "Ver"), "");             // blanks around "=" are not trimmed
  EXPECT_EQ(ReadKey(lines, "Ver "), " 2");
  EXPECT_EQ(ReadKey(lines, "Missing"), "");

  WriteKey(lines, "APPLICNAME", "New");
  EXPECT_EQ(lines[1], "APPLICNAME=New");
  WriteKey(lines, "Ver_Dat", "");
  EXPECT_EQ(FindKeyLine(lines, "Ver_Dat"), -1);
  WriteKey(lines, "Extra", "1");
  EXPECT_EQ(lines.last(), "Extra=1");
  WriteKey(lines, "NotThere", "");
  EXPECT_EQ(lines.size(), 5);
}

TEST(ParseSetupLines, RecognisesTheLayoutOrNot) {
  const QString f0 = "File_0=" + UnmaskText("+SETUP.EXE");
  struct Case {
    const char* name;
    QStringList file;
    bool recognised;
  } cases[] = {
      {"no list", {"[main]", "ApplicName=A"}, false},
      {"list numbered from 1", {"[main]", "File_1=" + UnmaskText("x")}, false},
      {"list line first", {f0, "[main]"}, false},
      {"first line without [main]", {"[other]", f0}, false},
      {"[main] inside the first line", {"x [main] y", f0}, true},
      {"name compared without case", {"[main]", "FILE_0=" + UnmaskText("+SETUP.EXE")}, true},
      {"File_0 without =", {"[main]", "File_0", f0}, true},
      {"empty file", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSetupLines(c.file).recognised, c.recognised) << c.name;
}

TEST(ParseSetupLines, TakesListLinesInFileOrder) {
  const QStringList file{
      "[main]",
      "ApplicName=A",
      "; a comment line",
      "",
      "File_0=" + UnmaskText("+SETUP.EXE"),
      "File_7=" + UnmaskText("  -b.txt ; note"),
      "File_2=" + UnmaskText(";gone"),
      "",                       // blank: skipped, still good
      "Ver=1.0",                // a setup line after the list is read as (scrambled) list text
      "ab=" + UnmaskText("-c"), // "=" at the third character is enough
  };
  const ParsedSetup p = ParseSetupLines(file);
  EXPECT_TRUE(p.recognised);
  EXPECT_TRUE(p.good);
  EXPECT_EQ(p.setupLines, file.mid(0, 4));
  ASSERT_EQ(p.outputList.size(), 5);
  EXPECT_EQ(p.outputList[0], "+SETUP.EXE");
  EXPECT_EQ(p.outputList[1], "-b.txt");
  EXPECT_EQ(p.outputList[2], "");
  EXPECT_EQ(p.outputList[3], CleanListLine(UnmaskText("1.0")));
  EXPECT_EQ(p.outputList[4], "-c");

  for (const QString& bad : QStringList{"x", "a=" + UnmaskText("-c"), "=abc"}) {
    const ParsedSetup q = ParseSetupLines({"[main]", "File_0=" + UnmaskText("-a"), bad, "File_2=" + UnmaskText("-z")});
    EXPECT_TRUE(q.recognised) << qPrintable(bad);
    EXPECT_FALSE(q.good) << qPrintable(bad);
    EXPECT_EQ(q.outputList, (QStringList{"-a", "-z"})) << qPrintable(bad);
  }
}

TEST(SetupImage, BuildsNumberedScrambledLines) {
  const QStringList image = BuildSetupImage({"[main]", "A=1"}, {"+x", "", "-y"});
  EXPECT_EQ(image, (QStringList{"[main]", "A=1", "File_0=" + UnmaskText("+x"), "File_1=", "File_2=" + UnmaskText("-y")}));
  QStringList lines{"[main]", " ", "A=1", "\t", ""};
  DropBlankLines(lines);
  EXPECT_EQ(lines, (QStringList{"[main]", "A=1"}));
  QStringList partial{"[main]", "applicname=Z"};
  AddMissingKeys(partial, BuiltInSetupLines());
  EXPECT_EQ(partial.size(), BuiltInSetupLines().size());
  EXPECT_EQ(partial[1], "applicname=Z");
  EXPECT_EQ(partial.last(), "AutoExcludeDirs=");
}

// The two control characters that scramble to CR and LF (a file name may hold them) must not split
// an entry's line: the rest would load as a stray entry of its own choosing, or make the design bad.
TEST(SetupImage, EveryEntryStaysOneLineOfTheFile) {
  const QChar toLf(0x1F), toCr(0x18);
  const struct {
    const char* what;
    QString entry, loaded;
  } cases[] = {
      {"rest would be a bad line", "-a" + QString(toLf) + "b" + QString(toCr) + "c", "-abc"},
      {"rest would be an entry", "-readme.txt" + QString(toLf) + UnmaskText("ab=") + ">evil.sh",
       "-readme.txt" + UnmaskText("ab=") + ">evil.sh"},
  };
  for (const auto& c : cases) {
    const QStringList image = BuildSetupImage({"[main]"}, {"+SETUP.EXE", c.entry, "-last"});
    const ParsedSetup p = ParseSetupLines(SplitTextLines(JoinTextLines(image)));
    EXPECT_TRUE(p.good) << c.what;
    EXPECT_EQ(p.outputList, (QStringList{"+SETUP.EXE", c.loaded, "-last"})) << c.what;
    // The file as saved holds the same bytes, made without the image.
    EXPECT_EQ(SetupFileBytes({"[main]", "A=\xe9"}, {"+SETUP.EXE", c.entry, "-last"}),
              JoinTextLines(BuildSetupImage({"[main]", "A=\xe9"}, {"+SETUP.EXE", c.entry, "-last"})))
        << c.what;
  }
}

// Names that are not UTF-8 come back byte for byte from a saved design. Scrambled, the escapes of
// some byte pairs and triples form valid UTF-8 and would read back as other letters: such an
// entry carries its bytes in a comment, which an older reader passes over, so it reads that file
// as it always read the older one; an entry whose text comes back by itself carries nothing.
TEST(SetupImage, NamesThatAreNotUtf8ComeBackByteForByte) {
  // What the older writer made of an entry, and how a reader that cuts at ";" reads a value.
  const auto olderLine = [](const QString& entry) { return "File_1=" + EncodeText(UnmaskText(entry)); };
  const auto olderRead = [](const QByteArray& value) { return CleanListLine(UnmaskText(DecodeText(value))); };
  const struct {
    const char* what;
    QByteArray name;  // the bytes of the entry "-" + name
    bool carried;     // whether its text alone would read back as other bytes
  } cases[] = {
      {"Latin-1 letter alone", "Caf\xe9.txt", false},
      {"Latin-1 capital before a symbol", "\xc1\xa9 mark.txt", true},
      {"overlong NUL", "x\xc0\x80y", true},
      {"a lead and two symbols", "\xf1\xb0\xb0.dat", true},
      {"an invalid lead that scrambles to a three-byte one", "\xf5\xab\xbb", true},
      {"several in one name", "a\xc1\xa9" "b\xe9" "c\xf1\xb0\xb0", true},
      {"valid UTF-8 beside them", "\xc3\xa9\xc1\xa9", true},
      {"in a folder", "docs\\\xc0\xbf\\file", true},
      {"plain", "readme.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString entry = "-" + DecodeText(c.name);
    const QByteArray file = SetupFileBytes({"[main]"}, {"+SETUP.EXE", entry, "-last"});
    const ParsedSetup parsed = ParseSetupLines(SplitTextLines(file));
    ASSERT_TRUE(parsed.good);
    ASSERT_EQ(parsed.outputList.size(), 3);
    EXPECT_EQ(EncodeText(parsed.outputList[1]), "-" + c.name);
    EXPECT_EQ(parsed.outputList.last(), "-last");
    EXPECT_EQ(file, JoinTextLines(BuildSetupImage({"[main]"}, {"+SETUP.EXE", entry, "-last"})));

    const QByteArray line = file.split('\n')[2].chopped(1);  // the entry's line, without its CR
    EXPECT_TRUE(line.startsWith(olderLine(entry)));
    EXPECT_EQ(line != olderLine(entry), c.carried) << line.toStdString();
    // The older reader reads the new line as it read the older one; the parser here reads the
    // older line as that reader did.
    EXPECT_EQ(olderRead(line.mid(7)), olderRead(olderLine(entry).mid(7)));
    const ParsedSetup older = ParseSetupLines(SplitTextLines("[main]\r\nFile_0=" + EncodeText(UnmaskText("+SETUP.EXE")) +
                                                             "\r\n" + olderLine(entry) + "\r\n"));
    EXPECT_EQ(older.outputList.value(1), olderRead(olderLine(entry).mid(7)));
    EXPECT_EQ(older.outputList.value(1) == entry, !c.carried);
  }

  // A comment of the entry stays in front of the bytes and is cut as before; a mark whose bytes
  // are not the entry's (edited by hand, cut short) is a comment like any other.
  const QString entry = "-" + DecodeText("\xc1\xa9.txt");
  const ParsedSetup commented = ParseSetupLines(SplitTextLines(SetupFileBytes({"[main]"}, {entry + " ; note"})));
  EXPECT_EQ(commented.outputList, QStringList{entry});
  const QString front = UnmaskText(entry);
  for (const QString& tail : {QStringLiteral(";entry-bytes:2d41;"), QStringLiteral(";entry-bytes:2dc1a;"),
                              QStringLiteral(";entry-bytes:zz;"), QStringLiteral(";entry-bytes:")}) {
    SCOPED_TRACE(tail.toStdString());
    const QByteArray value = EncodeText(front + UnmaskText(tail));
    const ParsedSetup edited = ParseSetupLines(SplitTextLines("[main]\r\nFile_0=" + value + "\r\n"));
    EXPECT_EQ(edited.outputList, QStringList{olderRead(value)});
  }
}

// The temporaries a killed writer leaves are known by their names, and only those.
TEST(AtomicWriteNames, TemporariesAreKnownByTheirNames) {
  const QList<std::pair<QString, QString>> cases = {
      {".setdata.ezz.Ab12Cd", "setdata.ezz"},
      {".a b.desktop.zzzzzz", "a b.desktop"},
      {"..x.000000", ".x"},
      {".setdata.ezz.Ab12C", ""},   // five characters
      {".setdata.ezz.Ab-2Cd", ""},  // not a letter or digit
      {"setdata.ezz.Ab12Cd", ""},   // not hidden
      {".setdata.ezzAb12Cd", ""},   // no full stop before the six
      {".x.Ab12C", ""},
  };
  for (const auto& [name, target] : cases) EXPECT_EQ(AtomicWriteTargetName(name), target) << qPrintable(name);
}

// The one way files are replaced: a link at the name is replaced, not written through; the mode
// of the file replaced stays; a refused write leaves the old file and no temporary.
TEST_F(TextFileTest, AtomicWritesReplaceLinksKeepModesAndCleanUp) {
  const QString outside = writeFile("outside.txt", "theirs");
  const QString link = path("link.txt");
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
  ASSERT_TRUE(WriteFileAtomic(link, "ours"));
  EXPECT_EQ(readFile("outside.txt"), "theirs");
  EXPECT_EQ(readFile("link.txt"), "ours");
  EXPECT_FALSE(QFileInfo(link).isSymLink());

  const QString script = writeFile("run.sh", "old");
  ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0750), 0);
  const QString fresh = path("fresh.txt");
  const QString desktop = path("given.desktop");
  ASSERT_TRUE(WriteFileAtomic(script, "new"));
  ASSERT_TRUE(WriteFileAtomic(fresh, "new"));
  ASSERT_TRUE(WriteFileAtomic(desktop, "new", nullptr, 0644));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const auto modeOf = [](const QString& file) {
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(modeOf(script), 0750u);
  EXPECT_EQ(modeOf(fresh), 0666u & ~mask);
  EXPECT_EQ(modeOf(desktop), 0644u);

  // A folder that takes no new file: refused with the reason.
  QString error;
  EXPECT_FALSE(WriteFileAtomic(path("missing/a.txt"), "new", &error));
  EXPECT_TRUE(error.contains(path("missing"))) << qPrintable(error);
}

// A write cut short (here by a file size limit, as on a full disk) leaves the previous file whole.
TEST_F(TextFileTest, InterruptedWriteLeavesThePreviousFile) {
  const QByteArray old = Image(BuiltInSetupLines(), BuiltInOutputList());
  const QString target = writeFile("setdata.ezz", old);
  QStringList big;
  for (int i = 0; i < 20000; ++i) big << QStringLiteral("-data\\file%1.bin").arg(i);
  const QByteArray image = Image(BuiltInSetupLines(), big);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(WriteFileAtomic(target, image) ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(readFile("setdata.ezz"), old);
  EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setdata.ezz"});  // no temporary left
}
