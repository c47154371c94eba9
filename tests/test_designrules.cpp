// The designer's list rules without its window: do-what codes, the +/- rule for files, the order
// of the output list with its icon name conflicts, and the size check against real files.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/ControlText.h"
#include "design/DoWhat.h"
#include "design/OutputOrder.h"
#include "design/SizeCheck.h"
#include "support/Sandbox.h"

namespace {

// Each extension ends with its own comma, the last one included, because the rule looks for the
// dot, the extension and the comma together. Without the comma after *.PDF a PDF file would get
// "-" instead of "+". Case does not matter: "Guide.Htm" is found as "*.HTM,".
const QString kBuiltInGroupIcons = QStringLiteral("*.EXE,*.TXT,*.HTML,*.HTM,*.CHM,*.URL,*.HLP,*.PDF,");

}  // namespace

// The order of the items is part of the contract: a code's position here is the index that
// ItemOfALine expects for a line beginning with it. The codes of two characters all begin with a
// backslash, and the others are one character long.
TEST(DoWhatItems, CodesOfTheRadioItems) {
  const QStringList codes{"\\.", "\\*", "\\\\", "!", "+", "-", "=", "~", "*", "\"", ".", ">"};
  // Must stop the test when the counts differ, since the loop runs over kDoWhatItems and uses the
  // same index in codes. One item more would read past the end of codes.
  ASSERT_EQ(kDoWhatItems.size(), size_t(codes.size()));
  for (size_t i = 0; i < kDoWhatItems.size(); ++i) EXPECT_EQ(DoWhatItemCode(kDoWhatItems[i]), codes[qsizetype(i)]) << i;
}

// The code has to stand at the very first character, so " +a" with its leading blank yields -1, as
// do an empty line and an unknown character. A backslash needs a second look at the next
// character, which tells "\." (0), "\*" (1) and "\\" (2) apart.
TEST(DoWhatItems, ItemOfALine) {
  const struct {
    const char* line;
    int index;
  } cases[] = {
      {"", -1},           {"\\.Data", 0},  {"\\*Docs", 1},   {"\\\\root", 2}, {"!old.txt", 3},
      {"+readme.txt", 4}, {"-data.dat", 5}, {"=lib.dll", 6},  {"~sys.dll", 7}, {"*doc.txt", 8},
      {"\"ap.ini", 9},    {".x.ini", 10},   {">run.exe", 11},
      {"\\xyz", -1},      // a backslash and a letter is no directory code
      {"\\", 0},          // a lone backslash begins every directory code: the first counts
      {"?x", -1},       {"x", -1},       {" +a", -1},
      {".", 10},          // "." is the uninstall-only code, not the start of "\."
      {"*", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(DoWhatItemIndex(QString::fromUtf8(c.line)), c.index) << c.line;
}

// The old code is taken off and the new one put in front. Two characters go for a directory code,
// so "\.Data" with "\*" becomes "\*Data"; otherwise one character goes, whether or not it is a
// code, so "x" with "\." becomes just "\.". An empty line has nothing to lose and becomes the new
// code alone.
TEST(DoWhatItems, SwappingTheCodeOfTheEditLine) {
  const struct {
    const char* line;
    const char* code;
    const char* result;
  } cases[] = {
      {"\\.Data", "\\*", "\\*Data"},     {"+readme.txt", "-", "-readme.txt"}, {"", "+", "+"},
      {"x", "\\.", "\\."},               {"\\xyz", "+", "+xyz"},             // only the backslash goes
      {"\\\\root", "!", "!root"},         {"\\*", "-", "-"},                  {"!old", "\\.", "\\.old"},
      {"\\.", "+", "+"},                 {"-a", "\"", "\"a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SwapDoWhatCode(QString::fromUtf8(c.line), QString::fromUtf8(c.code)), QString::fromUtf8(c.result)) << c.line;
}

// The code follows from the name and the extension list alone; no file is created for these cases.
// A name without an extension, or with nothing after its last dot, gets "-", and so does every
// name while the list is empty.
TEST(DoWhatItems, PlusOrMinusForAFile) {
  const struct {
    const char* name;
    QString exts;
    const char* code;
  } cases[] = {
      {"readme.txt", kBuiltInGroupIcons, "+"},
      {"data.dat", kBuiltInGroupIcons, "-"},
      {"SETUP.EXE", kBuiltInGroupIcons, "+"},
      {"Guide.Htm", kBuiltInGroupIcons, "+"},
      {"page.ht", kBuiltInGroupIcons, "-"},          // ".HT," is not in "*.HTML,"
      {"archive.tar.gz", kBuiltInGroupIcons, "-"},   // the last extension counts
      {"notes.txt.bak", kBuiltInGroupIcons, "-"},
      {"Makefile", kBuiltInGroupIcons, "-"},         // no extension
      {"trailing.", kBuiltInGroupIcons, "-"},
      {"setup.exe", "", "-"},                        // before any automatic design
      {"setup.exe", "*.exe", "-"},                   // an item counts only with its comma
      {"setup.exe", "*.exe,", "+"},
      {"a b $x.pdf", kBuiltInGroupIcons, "+"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DoWhatForFile(QString::fromUtf8(c.name), c.exts), QString::fromUtf8(c.code)) << c.name << " / "
                                                                                          << c.exts.toStdString();
}

// The cut is made at the last dot of the whole text, also when that dot belongs to a folder:
// "+dir.d\file" becomes "+dir". A text without a dot comes back whole, and ".x" leaves nothing.
TEST(OutputOrder, CutAtLastDot) {
  const struct {
    const char* text;
    const char* cut;
  } cases[] = {
      {"a.b.c", "a.b"}, {"abc", "abc"}, {".x", ""}, {"x.", "x"}, {"", ""}, {"+DOCS\\README.TXT", "+DOCS\\README"},
      {"+dir.d\\file", "+dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtLastDot(QString::fromUtf8(c.text)), QString::fromUtf8(c.cut)) << c.text;
}

// Each pair is in order: blanks, then punctuation in its fixed order, then other symbols, then
// digits, then letters without regard to case or accents.
TEST(OutputOrder, Collation) {
  // Accents and case only decide late or not at all: "+e" comes before "+é", yet "+éa" comes
  // before "+eb" because the next letter outweighs the accent. Digits are compared one by one and
  // not as numbers, which puts "+file10" before "+file2". The backslash ranks after the dot but
  // before digits and letters, so "+Docs.txt" comes before "+Docs\a", and that before "+Docs2".
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"+a b", "+a'b"},         {"+a'b", "+a-b"},         {"-a", "!a"},            {"!a", "\"a"},
      {"\"a", "*a"},            {"*a", ".a"},             {".a", "\\.a"},          {"\\*x", "\\.x"},
      {"\\.x", "\\\\x"},        {"\\\\x", "~a"},          {"~a", "+a"},            {"+a", "=a"},
      {"=a", ">a"},             {"+a_b", "+a~b"},         {"+a~b", "+a+b"},        {"+a>b", "+a\u00a7b"},
      {"+a\u00a7b", "+a0b"},    {"+a.txt", "+a1"},        {"+a1", "+aa"},          {"+file10", "+file2"},
      {"+A", "+b"},             {"+a", "+B"},             {"+readme", "+README.TXT"},
      {"+e", "+\u00e9"},        {"+\u00e9a", "+eb"},      {"+\u00e9", "+f"},       {"+\u00e0z", "+b"},
      {"+Docs.txt", "+Docs\\a"}, {"+Docs\\a", "+Docs2"},  {"+Docs2", "+DocsA"},
      {"", "+"},                {"+a\tb", "+a b"},
  };
  // Both directions are checked, because a comparison that called each entry less than the other
  // would pass the first check and still be no valid order for a sort.
  for (const auto& c : cases) {
    const QString a = QString::fromUtf8(c.first), b = QString::fromUtf8(c.second);
    EXPECT_TRUE(OutputListLess(a, b)) << c.first << " < " << c.second;
    EXPECT_FALSE(OutputListLess(b, a)) << c.second << " > " << c.first;
  }
  // A letter decomposed into base and combining mark ranks as its composed form.
  EXPECT_TRUE(OutputListLess(QStringLiteral("+e\u0301a"), QStringLiteral("+eb")));
}

// "+a" and "+A" count as equal, so their order can only come from the input. The second call gives
// the same entries the other way round: a tie-break on case would satisfy one of the two calls but
// not both, and a sort that is not stable could fail either.
TEST(OutputOrder, EntriesDifferingOnlyInCaseKeepTheirOrder) {
  EXPECT_EQ(SortOutputList({"+b", "+B", "+a", "+A"}), (QStringList{"+a", "+A", "+b", "+B"}));
  EXPECT_EQ(SortOutputList({"+B", "+b", "+A", "+a"}), (QStringList{"+A", "+a", "+B", "+b"}));
}

TEST(OutputOrder, InstallerLinesFirst) {
  const struct {
    const char* what;
    QStringList in;
    QStringList out;
  } cases[] = {
      {"empty list", {}, {"+SETUP.EXE", "-SETDATA.EZZ"}},
      {"both missing", {"-b.dat", "\\.Docs"}, {"+SETUP.EXE", "-SETDATA.EZZ", "-b.dat", "\\.Docs"}},
      {"moved, case kept", {"-x", "+zz.exe", "+setup.exe", "-a"}, {"+setup.exe", "-SETDATA.EZZ", "-a", "-x", "+zz.exe"}},
      {"data moved to second", {"-SetData.ezz", "-a"}, {"+SETUP.EXE", "-SetData.ezz", "-a"}},
      {"already in place", {"+SETUP.EXE", "-SETDATA.EZZ"}, {"+SETUP.EXE", "-SETDATA.EZZ"}},
      // The installer's line is known by its file whatever its case, item text or desktop mark;
      // the data line only as it stands.
      {"the installer's line with an item text",
       {"-SETDATA.EZZ ", "+a", "+Setup.exe,Uninstall XTerm"},
       {"+Setup.exe,Uninstall XTerm", "-SETDATA.EZZ", "-SETDATA.EZZ ", "+a"}},
      {"with a desktop mark", {"+setup.exe^", "-SETDATA.EZZ"}, {"+setup.exe^", "-SETDATA.EZZ"}},
      {"a SETUP.EXE that is not the installer's",
       {"-SETUP.EXE", "+bin\\SETUP.EXE", "+SETUP.EXE.bak"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "-SETUP.EXE", "+bin\\SETUP.EXE", "+SETUP.EXE.bak"}},
  };
  for (const auto& c : cases) {
    const OrderedOutputList r = OrderOutputList(c.in);
    EXPECT_EQ(r.list, c.out) << c.what;
    EXPECT_TRUE(r.conflictLog.isEmpty()) << c.what;
  }
}

// The author edits the installer's line, orders, edits it again and orders again (as Save All
// does each time): one installer line, as last written, never a second.
TEST(OutputOrder, TheInstallerLineEditedTwiceStaysOne) {
  QStringList list = OrderOutputList({"+xterm.sh", "\\.doc"}).list;
  for (const char* edited : {"+Setup.exe,Uninstall XTerm", "+SETUP.EXE, Remove XTerm^"}) {
    list[0] = edited;
    list = OrderOutputList(list).list;
    EXPECT_EQ(list, (QStringList{edited, "-SETDATA.EZZ", "\\.doc", "+xterm.sh"}));
  }
}

// After sorting, a "+" line is compared with its neighbour: when both are equal up to the last
// dot, in exact case, and neither has an item text, the second gets one. For "+README.HTM" and
// "+README.TXT" that is "README TXT", the file name with its dots turned into blanks. A folder or
// a drive part is left out of the item text, as "+c:x.b" becoming "+c:x.b,x b" shows.
TEST(OutputOrder, IconNameConflicts) {
  const struct {
    const char* what;
    QStringList in;
    QStringList out;
    // Positions in the finished list, counted from 0. The installer lines hold 0 and 1, so the
    // first other line is at 2 and the earliest line that can be corrected against it is at 3.
    QList<int> corrected;
    // One line for each correction, ended by CR LF: the position, the line before it, and the
    // corrected line with its new item text.
    QString log;
  } cases[] = {
      {"two icon lines",
       {"+README.TXT", "+README.HTM"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "+README.HTM", "+README.TXT,README TXT"},
       {3},
       "3  +README.HTM <--> +README.TXT,README TXT\r\n"},
      {"three: the third meets a line with a comma",
       {"+A.TXT", "+A.DOC", "+A.HTM"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "+A.DOC", "+A.HTM,A HTM", "+A.TXT"},
       {3},
       "3  +A.DOC <--> +A.HTM,A HTM\r\n"},
      {"different folders", {"+DOCS\\README.TXT", "+README.HTM"}, {"+SETUP.EXE", "-SETDATA.EZZ", "+DOCS\\README.TXT", "+README.HTM"}, {}, ""},
      {"an item text already",
       {"+README.TXT,Read me", "+README.HTM"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "+README.HTM", "+README.TXT,Read me"},
       {},
       ""},
      {"case counts", {"+a.txt", "+A.htm"}, {"+SETUP.EXE", "-SETDATA.EZZ", "+A.htm", "+a.txt"}, {}, ""},
      {"not icon lines", {"-a.txt", "-a.htm", "+b.txt", "-b.htm"}, {"+SETUP.EXE", "-SETDATA.EZZ", "-a.htm", "-a.txt", "-b.htm", "+b.txt"}, {}, ""},
      {"folder and dots in the name",
       {"+docs\\read.me.txt", "+docs\\read.me.htm"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "+docs\\read.me.htm", "+docs\\read.me.txt,read me txt"},
       {3},
       "3  +docs\\read.me.htm <--> +docs\\read.me.txt,read me txt\r\n"},
      {"drive part", {"+c:x.a", "+c:x.b"}, {"+SETUP.EXE", "-SETDATA.EZZ", "+c:x.a", "+c:x.b,x b"}, {3}, "3  +c:x.a <--> +c:x.b,x b\r\n"},
      {"the installer itself",
       {"+Setup.hlp", "+SETUP.EXE"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "+Setup.hlp"},
       {},
       ""},
      {"two pairs",
       {"+x.1", "+x.2", "+y.1", "+y.2"},
       {"+SETUP.EXE", "-SETDATA.EZZ", "+x.1", "+x.2,x 2", "+y.1", "+y.2,y 2"},
       {3, 5},
       "3  +x.1 <--> +x.2,x 2\r\n5  +y.1 <--> +y.2,y 2\r\n"},
  };
  for (const auto& c : cases) {
    const OrderedOutputList r = OrderOutputList(c.in);
    EXPECT_EQ(r.list, c.out) << c.what;
    EXPECT_EQ(r.corrected, c.corrected) << c.what;
    EXPECT_EQ(r.conflictLog, c.log) << c.what;
  }
  // The heading is added only here; the log itself goes in unchanged and brings its own line end.
  EXPECT_EQ(IconConflictReport("3  a <--> b\r\n"), "\r\nCheck (corrected) icon name conflicts:\r\n\r\n3  a <--> b\r\n");
}

// Gives each test files of known length, so that the expected totals can be written as plain sums
// of those lengths.
class SizeCheckTest : public SandboxTest {
 protected:
  // Only the length matters to the size check, so the content is filler. The path is relative to
  // the sandbox folder.
  void sized(const QString& rel, qint64 size) { writeFile(rel, QByteArray(size, 'x')); }
};

// Lines with the codes +, -, =, ~, * and " name a file to copy and are looked up; directory lines
// and those with !, > or a single dot add no bytes and are not reported missing. Names match
// without regard to case, with either separator, and end at the comma. A file listed twice counts
// twice, as the manual's 300 bytes do here.
TEST_F(SizeCheckTest, CountsCopyLinesAndMarksMissingFiles) {
  sized("Setup.exe", 1000);
  sized("setdata.ezz", 24);
  sized("readme.txt", 2048);
  sized("tool.exe", 500);      // listed in sub, found in the design folder itself
  sized("Docs/MANUAL.pdf", 300);
  sized("sub/other.dat", 7);   // present, but not listed
  sized("shared.dll", 11);
  sized("a b $x'\"(1).txt", 13);
  const QStringList list{"+SETUP.EXE",
                         "-SETDATA.EZZ",
                         "\\.sub",
                         "+readme.txt,Read me^",
                         "-sub\\tool.exe",
                         "-gone.dat",
                         "!old.txt",
                         ">readme.txt",
                         ".readme.txt",
                         "\\.Docs,Docs^",
                         "=missing.dll , x",
                         "",
                         "+Docs\\Manual.pdf,User manual^",
                         "~shared.dll",
                         "*a b $x'\"(1).txt",
                         "\"Docs/manual.PDF",
                         "x not a line"};
  const SizeCheckResult r = CheckOutputListSizes(list, path());
  EXPECT_EQ(r.totalBytes, 1000 + 24 + 2048 + 500 + 300 + 11 + 13 + 300);
  EXPECT_EQ(r.groupIcons, 3);
  EXPECT_EQ(r.desktopIcons, 2);  // the directory line's mark does not count
  EXPECT_EQ(r.missing, (QList<int>{5, 10}));
  EXPECT_EQ(r.missingText, "\r\n5  -gone.dat\r\n10  =missing.dll , x");
  QStringList marked = list;
  marked[5] += ", ??";
  marked[10] += ", ??";
  EXPECT_EQ(r.list, marked);
  // The sum is 4196 bytes, a little over 4 kB, and the rest is dropped.
  EXPECT_EQ(SpaceNeedKB(r.totalBytes), 4);
  // Out.lines counts all 17 entries, also the empty line, the unknown one and the two missing
  // files.
  EXPECT_EQ(SizeCheckStatus(r), " kByte: 4, Out.lines: 17, G.icons: 3, D.icons: 2");
  EXPECT_EQ(MissingFilesReport(r.missingText),
            "\r\nERROR: File(s) not found, now listed with ??: \r\n\r\n5  -gone.dat\r\n10  =missing.dll , x");

  // A second check marks the same lines again.
  const SizeCheckResult again = CheckOutputListSizes(r.list, path());
  // The name ends at the first comma, so the marked line still asks for gone.dat, is still missing
  // and gets a further mark. Earlier marks are not taken off first.
  EXPECT_EQ(again.list[5], "-gone.dat, ??, ??");
  EXPECT_EQ(again.totalBytes, r.totalBytes);
}

// A long list is looked up in parts at once: the sums, the missing lines and the outside links
// come out as for a short one, in the list's order, whichever part a line fell in.
TEST_F(SizeCheckTest, LongListsComeOutInTheirOrder) {
  // The links need a target outside the design folder, which here is the sandbox itself, so this
  // folder lies beside it. It carries the sandbox's own name to keep it apart from others, and the
  // test removes it at the end.
  const QString outside = QDir::cleanPath(path() + "/../outside-" + QFileInfo(path()).fileName());
  ASSERT_TRUE(QDir().mkpath(outside));
  // Opening for writing creates the file, and the temporary object closes it at once. It stays
  // empty, so the links to it add nothing to the expected total.
  QFile(outside + "/far.txt").open(QIODevice::WriteOnly);
  QStringList list;
  QList<int> missing;
  QString missingText, outsideText;
  qint64 total = 0;
  // Each round appends exactly one line, so n is also the line's position. The expected texts grow
  // in list order, and a result joined from parts in another order would differ from them. 21
  // names get no file, 14 become links, and the others are files of 0 to 12 bytes.
  for (int n = 0; n < 20000; ++n) {
    const QString name = QString("d%1/f%2.txt").arg(n / 100).arg(n);
    if (n % 997 == 5) {
      missing << int(list.size());
      missingText += QString("\r\n%1  -%2").arg(list.size()).arg(QString(name).replace('/', '\\'));
    } else if (n % 1499 == 7) {
      // A link cannot be made in a folder that does not exist, and the link may be the first entry
      // there: n = 10500 opens folder d105.
      ASSERT_TRUE(QDir().mkpath(path(QString("d%1").arg(n / 100))));
      ASSERT_TRUE(QFile::link(outside + "/far.txt", path(name)));
      outsideText += QString("\r\n%1  -%2").arg(list.size()).arg(QString(name).replace('/', '\\'));
    } else {
      sized(name, n % 13);
      total += n % 13;
    }
    // The list uses backslashes while the files were made with slashes. The copy is needed because
    // replace changes the string it is called on.
    list << "-" + QString(name).replace('/', '\\');
  }
  const SizeCheckResult r = CheckOutputListSizes(list, path());
  EXPECT_EQ(r.totalBytes, total);
  EXPECT_EQ(r.missing, missing);
  EXPECT_EQ(r.missingText, missingText);
  EXPECT_EQ(r.outsideLinkText, outsideText);
  for (int n : missing) EXPECT_TRUE(r.list[n].endsWith(", ??")) << n;
  QDir(outside).removeRecursively();
}

// Ordering an empty list yields the two installer lines, so the check has something to count: 2000
// and 100 bytes make 2 whole kB, and "+SETUP.EXE" is the one group icon. The files lie there in
// another letter case than the lines name them.
TEST_F(SizeCheckTest, EmptyListAfterOrderingCountsTheInstallerFiles) {
  sized("Setup.exe", 2000);
  sized("setdata.ezz", 100);
  const SizeCheckResult r = CheckOutputListSizes(OrderOutputList({}).list, path());
  EXPECT_EQ(r.totalBytes, 2100);
  EXPECT_TRUE(r.missing.isEmpty());
  EXPECT_EQ(SizeCheckStatus(r), " kByte: 2, Out.lines: 2, G.icons: 1, D.icons: 0");
}

// The runtime beside Setup.exe is copied by every installation: its files count, by its manifest.
TEST_F(SizeCheckTest, TheRuntimeCounts) {
  sized("Setup.exe", 2000);
  sized("setdata.ezz", 100);
  sized("korvex-runtime/libQt6Core.so.6", 5000);
  sized("korvex-runtime/plugins/platforms/libqxcb.so", 3000);
  // Not named in the manifest, so its 100000 bytes must stay out of the sum. Its size makes a
  // wrong count obvious.
  sized("korvex-runtime/unlisted.so", 100000);
  writeFile("korvex-runtime/manifest", "file libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\n");
  const SizeCheckResult r = CheckOutputListSizes(OrderOutputList({}).list, path());
  // The manifest is copied too and adds its own 55 bytes, which gives 8055 for the runtime and
  // 10155 in all. The status line shows 9 kB, since 10155 / 1024 is about 9.9 and is cut, not
  // rounded.
  EXPECT_EQ(r.runtimeBytes, 5000 + 3000 + QFileInfo(path("korvex-runtime/manifest")).size());
  EXPECT_EQ(r.totalBytes, 2100 + r.runtimeBytes);
  EXPECT_EQ(SizeCheckStatus(r), " kByte: 9, Out.lines: 2, G.icons: 1, D.icons: 0");
}

// Folders, pipes and links in the design folder: nothing is opened, a folder is no file.
TEST_F(SizeCheckTest, SpecialEntries) {
  QDir().mkpath(path("folder"));
  // Opening a pipe for reading waits for a writer, so a check that opened its files would hang
  // here. The pipe counts as present with no bytes.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
  sized("real.txt", 40);
  ASSERT_EQ(::symlink("real.txt", QFile::encodeName(path("link.txt")).constData()), 0);
  ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling")).constData()), 0);
  const SizeCheckResult r = CheckOutputListSizes({"-folder", "-pipe", "-link.txt", "-dangling", "-", "+,x"}, path());
  EXPECT_EQ(r.totalBytes, 40);
  // Missing are the folder, the link without a target, and the two lines whose name is empty: "-"
  // has nothing after its code and "+,x" nothing before its comma. The good link counts with the
  // 40 bytes of its target.
  EXPECT_EQ(r.missing, (QList<int>{0, 3, 4, 5}));
}

// A path that climbs with ".." is refused in every spelling, whether it leaves the design folder
// or comes back into it, and never looked at; so is a name holding a line break. A leading
// separator stays in the design folder, as the installation takes the source there.
TEST_F(SizeCheckTest, ClimbingPathsAndLineBreaksAreRefused) {
  // The sizes fall by a factor of ten from place to place, so a wrong total points to the file
  // that was read by mistake. Counting the outer outside.txt, for instance, would add 100000 to
  // the expected 133.
  sized("outside.txt", 100000);
  sized("a/outside.txt", 10000);
  sized("a/design/inner.txt", 1000);
  sized("a/design/sub/inner.txt", 100);
  sized("a/design/bin/x", 10);
  sized("a/design/..a", 1);
  sized("a/design/a..b", 1);
  sized("a/design/...", 1);
  sized("a/design/line\nfeed.txt", 1);
  sized("a/design/carriage\rreturn.txt", 1);
  const QStringList list{"+../outside.txt",
                         "-..\\outside.txt",
                         "-sub\\..\\..\\outside.txt",
                         "-sub/../../outside.txt",
                         "-sub\\../..\\outside.txt",
                         "=\\..\\outside.txt",
                         "~/../outside.txt",
                         "*../../outside.txt",
                         "\"sub\\..\\inner.txt",
                         "-sub\\..\\..\\design\\inner.txt",
                         "+..\\design\\inner.txt,Inner^",
                         "-line\nfeed.txt",
                         "-carriage\rreturn.txt",
                         "+\\bin\\x",
                         "-/bin/x",
                         "-bin\\.\\x",
                         "-sub\\inner.txt",
                         "-..a",
                         "-a..b",
                         "-...",
                         "!..\\outside.txt",
                         ">..\\outside.txt",
                         "\\.\\..\\..\\evil_dir",
                         "\\\\tmp\\..\\etc,Etc^",
                         ".sub\\..\\..\\outside.txt",
                         "\\*..\\letters",
                         "#..\\a comment"};
  const SizeCheckResult r = CheckOutputListSizes(list, path("a/design"));
  // Lines that name no file climb out of their place once installed: refused as well.
  EXPECT_EQ(r.refused, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(r.totalBytes, 10 + 10 + 10 + 100 + 1 + 1 + 1);
  EXPECT_TRUE(r.missing.isEmpty());
  EXPECT_EQ(r.list, list);  // refused lines are not marked as missing
  EXPECT_EQ(r.groupIcons, 3);
  EXPECT_EQ(r.desktopIcons, 1);
  EXPECT_TRUE(r.climbingText.startsWith("\r\n0  +../outside.txt\r\n1  -..\\outside.txt\r\n"));
  EXPECT_TRUE(r.climbingText.contains("\r\n10  +..\\design\\inner.txt,Inner^\r\n20  !..\\outside.txt\r\n"));
  EXPECT_TRUE(r.climbingText.endsWith("\r\n25  \\*..\\letters"));
  EXPECT_EQ(r.lineBreakText, "\r\n11  -line\nfeed.txt\r\n12  -carriage\rreturn.txt");
  EXPECT_TRUE(r.outsideLinkText.isEmpty());

  // Each kind of refusal has its own heading, with climbing paths before line breaks. A heading
  // appears only if it has lines, so a list without refusals gives an empty report.
  const SizeCheckResult one = CheckOutputListSizes({"-..\\outside.txt", "-line\nfeed.txt"}, path("a/design"));
  EXPECT_EQ(RefusedLinesReport(one),
            "\r\nERROR: Path(s) with \"..\", not allowed in a distribution: \r\n\r\n0  -..\\outside.txt"
            "\r\nERROR: File name(s) with a line break, not allowed in a distribution: \r\n\r\n1  -line\nfeed.txt");
  EXPECT_EQ(RefusedLinesReport(CheckOutputListSizes({"-bin\\x"}, path("a/design"))), "");
}

// A line holding a control character is refused by the size check in every line kind, named with
// the character shown, and never looked for: "a<NUL>b.txt" would be read as "a".
TEST_F(SizeCheckTest, LinesWithAControlCharacterAreRefused) {
  sized("a/design/a", 10);
  sized("a/design/b.txt", 20);
  const QChar nul(u'\0');
  const QStringList list{"-a" + QString(nul) + "b.txt", "+a\x1b.exe,Item^", "=a\tb", "!.." + QString(nul) + "\\x",
                         "\\.d" + QString(nul) + "\\x", ">a\x7f" "b", ".a\x0c" "b", "-b.txt"};
  const SizeCheckResult r = CheckOutputListSizes(list, path("a/design"));
  EXPECT_EQ(r.refused, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.totalBytes, 20);
  EXPECT_TRUE(r.missing.isEmpty());
  QString expected;
  for (int n = 0; n < 7; ++n) expected += "\r\n" + QString::number(n) + "  " + VisibleControls(list[n]);
  EXPECT_EQ(r.controlText, expected);
  EXPECT_TRUE(RefusedLinesReport(r).startsWith("\r\nERROR: Line(s) with a control character, not allowed in a distribution: "
                                               "\r\n\r\n0  -a<NUL>b.txt\r\n1  +a<1B>.exe,Item^"));
}

// A file reached through a link that leads out of the design folder is counted and named as a
// warning; a link within the folder, or a design folder reached through a link, is not.
TEST_F(SizeCheckTest, LinksOutOfTheDesignFolderAreNamed) {
  sized("elsewhere/secret.txt", 7);
  sized("design/sub/inner.txt", 100);
  // The target is stored as written and is resolved from the folder the link lies in, so
  // "../elsewhere" in design leads to the sandbox's elsewhere. A failed ASSERT leaves only this
  // lambda, which must return nothing for the macro to compile.
  const auto link = [this](const char* target, const char* name) {
    ASSERT_EQ(::symlink(target, QFile::encodeName(path(name)).constData()), 0) << name;
  };
  link("sub/inner.txt", "design/inside.txt");
  link("../elsewhere/secret.txt", "design/outside.txt");
  link("../elsewhere", "design/outdir");
  link("../design/sub", "design/loop");  // out and back in: the bytes are the folder's own
  link("design", "alias");
  const QStringList list{"-inside.txt", "-outside.txt", "-outdir\\secret.txt", "-loop\\inner.txt", "-sub\\inner.txt"};
  // What counts is where a path finally ends, compared with where the design folder itself ends.
  // Through "alias" the files resolve to places under design, so comparing them with the
  // unresolved folder name would report all five as outside.
  for (const char* folder : {"design", "alias"}) {
    SCOPED_TRACE(folder);
    const SizeCheckResult r = CheckOutputListSizes(list, path(folder));
    EXPECT_EQ(r.totalBytes, 100 + 7 + 7 + 100 + 100);
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(r.outsideLinkText, "\r\n1  -outside.txt\r\n2  -outdir\\secret.txt");
    EXPECT_EQ(OutsideLinksReport(r),
              "\r\nWARNING: File(s) found through a link out of the design folder, packed as they are: \r\n" +
                  r.outsideLinkText);
  }
  EXPECT_EQ(OutsideLinksReport(CheckOutputListSizes({"-sub\\inner.txt"}, path("design"))), "");
}

// The two data.bin files differ in size, so the total shows which one was taken. A file that
// exists only elsewhere in the sandbox is reported missing and is not searched for.
TEST_F(SizeCheckTest, RelativeToTheDesignFolderNotTheCurrentOne) {
  sized("design/data.bin", 3000);
  sized("data.bin", 5);  // in the current directory, not the design folder
  sized("elsewhere/only.bin", 9);
  const SizeCheckResult r = CheckOutputListSizes({"-data.bin", "-only.bin"}, path("design"));
  EXPECT_EQ(r.totalBytes, 3000);
  EXPECT_EQ(r.missing, (QList<int>{1}));
}

// Totals of 2 GB and more must not wrap: sparse files make them cheap.
TEST_F(SizeCheckTest, TotalsOfTwoGigabytesAndMore) {
  const struct {
    const char* what;
    QList<qint64> sizes;
    // Expected whole kB. A sum kept in 32 bits would fail: 4 GiB and 1 kB would wrap round to 1024
    // bytes and show 1 instead of 4194305.
    qint64 kB;
  } cases[] = {
      {"just below 2 GiB", {(qint64(1) << 31) - 1024}, (qint64(1) << 21) - 1},
      {"exactly 2 GiB", {qint64(1) << 31}, qint64(1) << 21},
      {"4 GiB and 1 kB in two files", {qint64(3) << 30, (qint64(1) << 30) + 1024}, (qint64(1) << 22) + 1},
      {"6 GiB", {qint64(6) << 30}, qint64(6) << 20},
  };
  for (const auto& c : cases) {
    QStringList list;
    for (int i = 0; i < c.sizes.size(); ++i) {
      // The case's text becomes part of the file name, which keeps the files of the cases apart in
      // the one sandbox. It must hold no comma, since a list line's file name ends there.
      const QString name = QStringLiteral("%1-big%2.bin").arg(QString::fromUtf8(c.what).replace(' ', '_')).arg(i);
      QFile f(path(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // Growing the empty file sets its length without writing the content, so the check sees
      // gigabytes that were not written.
      ASSERT_TRUE(f.resize(c.sizes[i])) << c.what;
      list << "-" + name;
    }
    const SizeCheckResult r = CheckOutputListSizes(list, path());
    EXPECT_EQ(SpaceNeedKB(r.totalBytes), c.kB) << c.what;
    EXPECT_EQ(SizeCheckStatus(r), QStringLiteral(" kByte: %1, Out.lines: %2, G.icons: 0, D.icons: 0").arg(c.kB).arg(list.size()))
        << c.what;
  }
}
