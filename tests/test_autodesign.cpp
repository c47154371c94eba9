// The automatic design over real folder trees, the setup lines it starts a design with, and the
// design list file's export format and import.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <vector>

#include "base/ControlText.h"
#include "base/TextFile.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "design/AutoDesign.h"
#include "design/DesignList.h"
#include "design/DoWhat.h"
#include "support/Sandbox.h"
#include "platform/PlaceFiles.h"

namespace {

const QString kGroupIcons = QStringLiteral("*.EXE,*.TXT,*.HTML,*.HTM,*.CHM,*.URL,*.HLP,*.PDF,");

// The braces fill AutoMakeLists by position: group icons, excluded files, excluded folders. Both
// exclusion lists default to empty, which excludes nothing.
AutoMakeLists Lists(const QString& excludeFiles = {}, const QString& excludeDirs = {}) {
  return {kGroupIcons, excludeFiles, excludeDirs};
}

// The relative name of an output line (its code cut off).
QString RelName(const QString& line) { return line.startsWith(QLatin1String("\\.")) ? line.mid(2) : line.mid(1); }
// "Docs\Deep\z.hlp" gives "Docs\Deep". A name at the top gives a null string, which compares equal
// to the root entry that ExpectWellFormed starts its stack with.
QString ParentOf(const QString& rel) {
  const qsizetype i = rel.lastIndexOf(QLatin1Char('\\'));
  return i < 0 ? QString() : rel.left(i);
}

// The shape the scan promises whatever order the file system lists entries in: each folder's files
// come before its sub-folders, and every directory line is followed at once by that folder's
// contents; every line names something in the folder whose directory line is open.
void ExpectWellFormed(const QStringList& lines) {
  QStringList open{QString()};  // folders whose contents may still follow, innermost last
  // Holds the relative name of each folder that has already shown a sub-folder, with the empty
  // name for the root. Entries stay in for the whole run, so a late file is noticed even after a
  // deep sub-tree has been closed.
  QSet<QString> folderHadSubfolder;
  for (const QString& line : lines) {
    const QString rel = RelName(line);
    const QString parent = ParentOf(rel);
    while (open.size() > 1 && open.last() != parent) open.removeLast();
    // The loop above closes finished folders but never pops the root. After "\.Docs" and
    // "+Docs\a.txt", the line "\.Empty" has the empty parent, so Docs is popped and the root
    // matches. A line whose folder was never opened, or was already closed, empties the stack down
    // to the root and fails here. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(open.last(), parent) << qPrintable(line) << " stands outside its folder";
    if (line.startsWith(QLatin1String("\\."))) {
      // The folder is noted under its parent before it is opened itself, so its own files are
      // still allowed while further files of the parent are not.
      folderHadSubfolder.insert(parent);
      open << rel;
    } else {
      EXPECT_FALSE(folderHadSubfolder.contains(parent)) << qPrintable(line) << " comes after a sub-folder";
    }
  }
}

// Takes a copy, so the scan result keeps its order for later checks. Duplicates survive the sort,
// so a line listed twice still makes a comparison fail.
QStringList Sorted(QStringList l) {
  l.sort();
  return l;
}

}  // namespace

// Builds a small tree below "w" in the sandbox and scans that. Because the scanned folder is not
// the sandbox root itself, a test can put things beside it, as the link test does with
// "../outside".
class ScanFolderTest : public SandboxTest {
 protected:
  QString root() const { return path(QStringLiteral("w")); }
  // The content "x" is neither an ELF header nor a "#!" line, so the code of the listed line
  // depends on the name alone.
  void file(const QString& rel) { writeFile(QStringLiteral("w/") + rel, "x"); }
  void folder(const QString& rel) { ASSERT_TRUE(QDir().mkpath(root() + QLatin1Char('/') + rel)); }
  // The target is stored exactly as given, and it need not exist. A relative target is resolved
  // from the folder that holds the link, not from root(): "../C" stored in "C/again" leads to C.
  void link(const QString& target, const QString& rel) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root() + '/' + rel).constData()), 0);
  }
  // A file whose name is given as raw bytes; removed at the end, as the sandbox's own clean-up
  // cannot name bytes that are not UTF-8.
  void rawFile(const QByteArray& relBytes) {
    // Only the root goes through Qt's encoding; the given bytes are appended untouched. The folder
    // they go into must exist, since open() creates no folders, so the tests call file() first.
    const QByteArray p = QFile::encodeName(root()) + '/' + relBytes;
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << p.constData();
    ::close(fd);
    // Reached only when the file was created. With O_EXCL an existing name fails above, so the
    // clean-up list holds just what this helper made.
    rawFiles_.push_back(p);
  }
  // The raw files must go before the base clean-up, because a folder that still holds an entry
  // cannot be removed. This runs after a failed assertion too, so a broken test leaves none of
  // them behind.
  void TearDown() override {
    for (const QByteArray& p : rawFiles_) ::unlink(p.constData());
    SandboxTest::TearDown();
  }
  ScanResult scan(bool withSubfolders = true, const AutoMakeLists& lists = Lists()) {
    return ScanFolder(root(), withSubfolders, lists);
  }

 private:
  // Full paths as encoded bytes, ready for unlink() without a detour through QString.
  std::vector<QByteArray> rawFiles_;
};

TEST_F(ScanFolderTest, SubFolderGivesItsDirectoryLineThenItsFiles) {
  file("app.exe");
  file("Docs/a.txt");
  file("Docs/Deep/z.hlp");
  folder("Empty");
  const ScanResult r = scan();
  // One file and one folder in Docs: the order is fixed whatever the file system does.
  const QStringList docs = {"\\.Docs", "+Docs\\a.txt", "\\.Docs\\Deep", "+Docs\\Deep\\z.hlp"};
  // This one can be checked by position: files come before sub-folders, and it is the only file at
  // the top.
  EXPECT_EQ(r.lines.first(), "+app.exe");
  EXPECT_EQ(Sorted(r.lines), Sorted(QStringList{"+app.exe", "\\.Empty"} + docs));
  // Docs and Empty may come in either order, so the block is looked up and its four lines are
  // compared as one run.
  const qsizetype at = r.lines.indexOf("\\.Docs");
  ASSERT_GE(at, 0);
  EXPECT_EQ(r.lines.mid(at, 4), docs);
  EXPECT_EQ(r.files, 3);
  EXPECT_TRUE(r.problems.isEmpty()) << qPrintable(r.problems.join('\n'));
}

// The runtime beside Setup.exe travels by itself: never an application file of the design. A
// folder of that name deeper down is the application's own.
TEST_F(ScanFolderTest, TheRuntimeIsLeftOut) {
  file("Setup.exe");
  file("korvex-runtime/libQt6Core.so.6");
  file("korvex-runtime/plugins/platforms/libqxcb.so");
  file("docs/korvex-runtime/note.txt");
  // Both modes are needed: the top-level runtime folder must stay out of each, while the deeper
  // folder of the same name can only show up when sub-folders are scanned.
  for (const bool withSubfolders : {true, false}) {
    const ScanResult r = scan(withSubfolders);
    for (const QString& line : r.lines) EXPECT_FALSE(IsRuntimeLine(line)) << qPrintable(line);
    const bool deeper = std::any_of(r.lines.begin(), r.lines.end(),
                                    [](const QString& l) { return l.endsWith("docs\\korvex-runtime\\note.txt"); });
    EXPECT_EQ(deeper, withSubfolders);
    // With sub-folders the two files are Setup.exe and note.txt; without them Setup.exe alone is
    // left. The runtime's own files are not counted either.
    EXPECT_EQ(r.files, withSubfolders ? 2 : 1);
  }
}

TEST_F(ScanFolderTest, FilesFirstAndEachFolderWholeInABusyTree) {
  for (const char* f : {"a.exe", "b.dat", "c.txt", "d", "Data/1.bin", "Data/2.bin", "Data/Sub/3.pdf", "Data/Sub/4.x",
                        "Data/Other/5.y", "Help/h.chm", "Help/i.htm", "Help/More/j.url"})
    file(QString::fromLatin1(f));
  const ScanResult r = scan();
  ExpectWellFormed(r.lines);
  EXPECT_EQ(r.files, 12);
  // Twelve file lines and a directory line for each of Data, Data\Sub, Data\Other, Help and
  // Help\More make 17.
  EXPECT_EQ(r.lines.size(), 12 + 5);
  // "+" for the group icon extensions, "-" for the rest (a name without extension too).
  for (const char* l : {"+a.exe", "-b.dat", "+c.txt", "-d", "+Data\\Sub\\3.pdf", "-Data\\Sub\\4.x", "+Help\\h.chm",
                        "+Help\\More\\j.url", "\\.Data\\Other"})
    EXPECT_TRUE(r.lines.contains(QString::fromLatin1(l))) << l;
}

TEST_F(ScanFolderTest, CountsFilesOnly) {
  file("A/one.txt");
  file("A/two.txt");
  file("B/three.txt");
  const ScanResult r = scan();
  EXPECT_EQ(r.files, 3);
  // The two directory lines of A and B are in the list but not in the file count: 3 + 2 = 5.
  EXPECT_EQ(r.lines.size(), 5);
}

TEST_F(ScanFolderTest, WithoutSubfoldersOnlyTheFolderItself) {
  file("top.exe");
  file("Docs/a.txt");
  folder("Empty");
  const ScanResult r = scan(false);
  // Sub-folders do not even leave a directory line in this mode, so Docs and Empty both vanish.
  EXPECT_EQ(r.lines, QStringList{"+top.exe"});
  EXPECT_EQ(r.files, 1);
}

TEST_F(ScanFolderTest, ExcludesFilesByExtensionAndFoldersByNameWithoutRegardToCase) {
  // Only the last extension counts: "e.tmp.bak" goes because of .bak, while "d.Bak.txt" stays as a
  // .txt file. An excluded folder goes with its directory line and all its contents, at any depth,
  // so Keep/temp is dropped like Temp. TEMP2 and Temporary stay because the whole name has to
  // match.
  for (const char* f : {"a.bak", "b.TMP", "c.bakx", "d.Bak.txt", "e.tmp.bak", "noext", "Temp/in-temp.txt",
                        "Keep/temp/deep.txt", "Keep/TEMP2/kept.txt", "Keep/Temporary/kept.txt", "Keep/kept.txt"})
    file(QString::fromLatin1(f));
  const ScanResult r = scan(true, Lists(QStringLiteral("*.BAK,*.tmp"), QStringLiteral("temp,cache")));
  EXPECT_EQ(Sorted(r.lines), Sorted(QStringList{"-c.bakx", "+d.Bak.txt", "-noext", "\\.Keep", "+Keep\\kept.txt",
                                                "\\.Keep\\TEMP2", "+Keep\\TEMP2\\kept.txt", "\\.Keep\\Temporary",
                                                "+Keep\\Temporary\\kept.txt"}));
  EXPECT_EQ(r.files, 6);
}

TEST(AutoDesignRules, ExclusionMatching) {
  // The text from the last dot on must equal a list item apart from case. "h.tar.gz" is therefore
  // not caught by "*.TAR", and neither a shorter extension (.ba) nor a longer one (.bakx) matches
  // "*.BAK".
  const struct {
    const char* name;
    const char* list;
    bool excluded;
  } files[] = {
      {"a.bak", "*.BAK,*.TMP", true},   {"b.TMP", "*.bak,*.tmp", true},   {"c.bakx", "*.BAK,*.TMP", false},
      {"d.tmp", "*.BAK,*.TMP,", true},  {"e.bak", "", false},             {"f.ba", "*.BAK", false},
      {"g.tar.gz", "*.GZ", true},       {"h.tar.gz", "*.TAR", false},     {"noext", "*.BAK", false},
  };
  for (const auto& c : files)
    EXPECT_EQ(IsExcludedFile(QString::fromLatin1(c.name), QString::fromLatin1(c.list)), c.excluded) << c.name << " " << c.list;
  // Folder items are whole names without a wildcard: "te" and "Temporary" both differ from "temp".
  // An empty list matches nothing, and a comma at the end does no harm.
  const struct {
    const char* name;
    const char* list;
    bool excluded;
  } dirs[] = {
      {"Temp", "temp", true},       {"temp", "cache,TEMP", true},  {"tmp", "temp", false},
      {"Temporary", "temp", false}, {"te", "temp", false},         {"Temp", "", false},
      {"Cache", "temp,cache,", true},
  };
  for (const auto& c : dirs)
    EXPECT_EQ(IsExcludedDir(QString::fromLatin1(c.name), QString::fromLatin1(c.list)), c.excluded) << c.name << " " << c.list;
}

TEST_F(ScanFolderTest, HiddenEntriesAreLeftOut) {
  file(".hidden.exe");
  // "config" is not hidden by its own name; it is left out because its folder is.
  file(".git/config");
  file("Docs/.secret.txt");
  file("Docs/shown.txt");
  const ScanResult r = scan();
  EXPECT_EQ(r.lines, (QStringList{"\\.Docs", "+Docs\\shown.txt"}));
}

TEST_F(ScanFolderTest, LinksAreTakenForWhatTheyPointTo) {
  file("real.exe");
  file("Shared/lib.dat");
  folder("Docs");
  link(root() + "/real.exe", "alias.txt");                  // a link to a file: a file of its own name
  // The link is made before its target exists, which symlink() allows; the file() call below then
  // creates the folder it points to.
  link(path("outside"), "Outside");                        // a link to a folder outside the tree
  file("../outside/far.txt");
  link(root() + "/missing", "dangling.txt");               // points nowhere: neither file nor folder
  link(QStringLiteral(".."), "Docs/Up");                   // back to the design folder: a loop
  link(QStringLiteral("."), "Docs/Self");                  // to itself: a loop
  ASSERT_EQ(::mkfifo(QFile::encodeName(root() + "/pipe.exe").constData(), 0644), 0);  // a FIFO is no file
  const ScanResult r = scan();
  // "alias.txt" takes its place under the link's name, and the files of the outside folder are
  // listed below "Outside", the name of the link rather than of the target. Docs keeps its
  // directory line although both of its entries are refused.
  EXPECT_EQ(Sorted(r.lines), Sorted(QStringList{"+real.exe", "+alias.txt", "\\.Shared", "-Shared\\lib.dat", "\\.Outside",
                                                "+Outside\\far.txt", "\\.Docs"}));
  ExpectWellFormed(r.lines);
  // The full list is compared, so this also fixes that the dangling link and the FIFO are passed
  // over without a message.
  EXPECT_EQ(Sorted(r.problems),
            Sorted(QStringList{"Folder not listed (it leads back into a folder above it): Docs\\Self",
                               "Folder not listed (it leads back into a folder above it): Docs\\Up"}));
}

TEST_F(ScanFolderTest, ALinkToASiblingFolderIsScannedOnceMore) {
  file("A/a.txt");
  // A and B are the same folder on disk, but neither lies above the other, so this is no loop and
  // the contents are listed under both names.
  link(QStringLiteral("A"), "B");
  folder("C");
  link(QStringLiteral("../C"), "C/again");  // C inside C
  const ScanResult r = scan();
  EXPECT_EQ(Sorted(r.lines), Sorted(QStringList{"\\.A", "+A\\a.txt", "\\.B", "+B\\a.txt", "\\.C"}));
  // The one message is for C\again, which leads to the folder being scanned at that moment. The
  // second visit to A by way of B causes none.
  EXPECT_EQ(r.problems.size(), 1);
}

TEST_F(ScanFolderTest, NamesAsUsersWriteThem) {
  // These characters have a meaning in shells or in list lines, yet do no harm here. "-rf.exe"
  // becomes "+-rf.exe", where only the first character is the code, and the "^" in "x^y.dat" is
  // not at the end.
  const QStringList listable = {"my file.txt", "it's \"quoted\".txt", "$HOME.dat", "100%.dat", "[a](b){c}.txt",
                                "-rf.exe", "a=b.dat", "x^y.dat", "\u00e9t\u00e9.txt"};
  for (const QString& n : listable) file(n);
  rawFile("caf\xe9.txt");  // Latin-1, not UTF-8
  ASSERT_TRUE(QDir().mkpath(QFile::decodeName(QFile::encodeName(root()) + "/$dir (1)")));
  file("$dir (1)/-x.txt");
  const ScanResult r = scan();
  QStringList expected;
  // DoWhatForFile supplies the code in front of the name, so this test checks that names come
  // through whole and leaves the choice of code to other tests.
  for (const QString& n : listable) expected << DoWhatForFile(n, kGroupIcons) + n;
  expected << DecodeText("+caf\xe9.txt") << "\\.$dir (1)" << "+$dir (1)\\-x.txt";
  EXPECT_EQ(Sorted(r.lines), Sorted(expected));
  // The byte that is not UTF-8 goes back to the disk as it was.
  EXPECT_TRUE(r.lines.contains(DecodeText("+caf\xe9.txt")));
  // DecodeText must keep a byte that is not UTF-8 in a form EncodeText can turn back; otherwise
  // the listed name could no longer reach the file on disk.
  EXPECT_EQ(EncodeText(DecodeText("+caf\xe9.txt")), QByteArray("+caf\xe9.txt"));
  EXPECT_TRUE(r.problems.isEmpty()) << qPrintable(r.problems.join('\n'));
}

// A list line cuts its path at a comma, drops a ";" comment, trims its ends, reads "\" as a folder
// and a final "^" as the desktop mark: such names would make the line name another file.
TEST_F(ScanFolderTest, NamesAListLineCannotHoldAreLeftOutAndReported) {
  file("ok.txt");
  // On Linux a backslash is an ordinary character in a name, so "back\slash.txt" is one file in
  // the top folder and not a file in a folder "back".
  for (const QByteArray& n : {QByteArray("back\\slash.txt"), QByteArray("a,b.txt"), QByteArray("a;b.txt"),
                              QByteArray(" lead.txt"), QByteArray("trail.txt "), QByteArray("mark^"),
                              QByteArray("new\nline.txt"), QByteArray("tab\t.txt")})
    rawFile(n);
  folder("Sub");
  ASSERT_EQ(::mkdir(QFile::encodeName(root() + "/Sub/x\\y").constData(), 0755), 0);
  // Nothing is reported for this inner file: the folder "x\y" is refused as a whole and its
  // contents are never visited.
  file("Sub/x\\y/inner.txt");
  const ScanResult r = scan();
  EXPECT_EQ(Sorted(r.lines), Sorted(QStringList{"+ok.txt", "\\.Sub"}));
  EXPECT_EQ(r.files, 1);
  // One message for each of the eight raw files and one for the folder "x\y", which makes nine.
  EXPECT_EQ(r.problems.size(), 9);
  EXPECT_TRUE(r.problems.contains("Not listed (the name cannot stand in a list line): Sub\\x\\y"))
      << qPrintable(r.problems.join('\n'));
  EXPECT_TRUE(r.problems.contains("Not listed (the name cannot stand in a list line): a,b.txt"));
}

namespace {

// The first bytes of an ELF file of `type` (2 EXEC, 3 DYN) with one program header, an
// interpreter's (PT_INTERP) when `interp` is set.
QByteArray ElfImage(int type, bool interp, bool wide = true, bool bigEndian = false) {
  // A 64-bit image has a 64-byte ELF header and a 56-byte program header, a 32-bit one 52 and 32
  // bytes. The fields not set below stay zero.
  QByteArray bytes(wide ? 64 + 56 : 52 + 32, '\0');
  // Writes the low `size` bytes of `value` in the chosen byte order. put(16, 2, 3) stores 03 00 in
  // little-endian and 00 03 in big-endian form, whatever the machine running the test uses.
  auto put = [&](int offset, int size, quint64 value) {
    for (int i = 0; i < size; ++i) bytes[offset + (bigEndian ? size - 1 - i : i)] = char(value >> (8 * i) & 0xff);
  };
  // The literal is split because a hex escape takes in every hex digit that follows, and the "E"
  // of "ELF" is one.
  bytes.replace(0, 4, "\x7f" "ELF");
  // These two bytes tell a reader the width (2 for 64-bit) and the byte order (2 for big-endian),
  // which it needs before it can find or read any later field.
  bytes[4] = wide ? 2 : 1;
  bytes[5] = bigEndian ? 2 : 1;
  put(16, 2, quint64(type));
  if (wide) {
    // Offset, entry size and count of the program header table. The table starts right behind the
    // ELF header, so the offset equals that header's size; the 32-bit branch sets the same three
    // fields at their places there.
    put(32, 8, 64);
    put(54, 2, 56);
    put(56, 2, 1);
  } else {
    put(28, 4, 52);
    put(42, 2, 32);
    put(44, 2, 1);
  }
  // The segment type is the first field of a program header in both widths, so only the start of
  // the table differs.
  put(wide ? 64 : 52, 4, interp ? 3 : 1);  // PT_INTERP, else PT_LOAD
  return bytes;
}

}  // namespace

// Linux programs carry no extension: with an execute bit, an ELF program or a "#!" script counts
// as "*.EXE"; shared libraries, documents with execute bits and the tool's own scripts do not.
TEST_F(ScanFolderTest, ProgramsWithoutExtensionGetAnItemLikeExeFiles) {
  // The two DYN images "pie" and "libfoo.so.1" differ only in the interpreter entry, which is what
  // tells a program from a library. "tool" needs none, being of type EXEC. "old32" is 32-bit and
  // big-endian, so both the other layout and the other byte order are read. "short" holds a single
  // byte, fewer than the two of "#!", and "script" has the right content but no execute bit.
  const struct {
    const char* name;
    QByteArray content;
    bool executable;
    const char* line;
  } cases[] = {
      {"notes", "#!/bin/sh\necho\n", true, "+notes"},
      {"run.sh", "#!/bin/sh\n", true, "+run.sh"},
      {"tool", ElfImage(2, false), true, "+tool"},
      {"pie", ElfImage(3, true), true, "+pie"},
      {"old32", ElfImage(3, true, false, true), true, "+old32"},
      {"libfoo.so.1", ElfImage(3, false), true, "-libfoo.so.1"},
      {"readme", "plain text with an execute bit\n", true, "-readme"},
      {"script", "#!/bin/sh\n", false, "-script"},
      {"short", "#", true, "-short"},
      {"aDel_me.sh", "#!/bin/sh\n", true, "-aDel_me.sh"},
      {"#Del_me2.sh", "#!/bin/sh\n", true, "-#Del_me2.sh"},
      {"sfx_tuni.stb", ElfImage(2, false), true, "-sfx_tuni.stb"},
  };
  for (const auto& c : cases) {
    const QString file = writeFile(QStringLiteral("w/") + c.name, c.content);
    // This replaces the whole permission set, so the result does not depend on the umask or on how
    // writeFile created the file.
    QFile::setPermissions(file, c.executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther
                                             : QFile::ReadOwner | QFile::WriteOwner);
  }
  QFile::copy(QStringLiteral("/bin/true"), root() + "/true");  // a real program
  link(root() + "/notes", "start");                            // a link to a program is one
  // The FIFO carries execute bits, so permissions alone would let it pass as a program. Opening it
  // for reading would block until a writer came and hang the test. It has no line in the expected
  // list.
  ASSERT_EQ(::mkfifo(QFile::encodeName(root() + "/fifo").constData(), 0755), 0);  // never opened
  QStringList expected{"+true", "+start"};
  for (const auto& c : cases) expected << c.line;
  EXPECT_EQ(Sorted(scan().lines), Sorted(expected));

  // Without "*.EXE" in the list a program is a plain file.
  const ScanResult plain = scan(true, {"*.TXT,", {}, {}});
  EXPECT_TRUE(plain.lines.contains("-notes"));
  EXPECT_TRUE(plain.lines.contains("-true"));
}

TEST_F(ScanFolderTest, FolderThatCannotBeReadIsListedAndReported) {
  // Root ignores permission bits, so the chmod below would not make the folder unreadable.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  file("Locked/x.txt");
  ASSERT_EQ(::chmod(QFile::encodeName(root() + "/Locked").constData(), 0), 0);
  // The result is taken first and the permissions are put back right after, ahead of the checks,
  // so the sandbox can be removed even when one of them fails.
  const ScanResult r = scan();
  ::chmod(QFile::encodeName(root() + "/Locked").constData(), 0755);
  // The folder itself is known from its parent's listing, so it keeps its directory line; only its
  // contents are absent.
  EXPECT_EQ(r.lines, QStringList{"\\.Locked"});
  EXPECT_EQ(r.problems, QStringList{"Unable to read folder: Locked"});
}

TEST_F(ScanFolderTest, MissingFolderGivesNothing) {
  const ScanResult r = ScanFolder(path("nowhere"), true, Lists());
  EXPECT_TRUE(r.lines.isEmpty());
  EXPECT_EQ(r.files, 0);
  // The start folder is treated like any other that cannot be read: a message and an empty result.
  // Callers can tell this from an empty folder only by looking at the problems.
  EXPECT_EQ(r.problems.size(), 1);
}

// --- The setup lines of a new automatic design ---

TEST(AutoDesignSetup, WritesTheWizardsAnswersOverTheDefaults) {
  const QStringList defaults = BuiltInSetupLines();
  // The blank in front of "*.EXE," is deliberate: the value is stored as given, and trimming
  // happens only when AutoMakeListsFrom reads it back.
  const QStringList lines = AutoDesignSetupLines(defaults, "My App", "My Group",
                                                 {" *.EXE,", "*.BAK", "temp"});
  EXPECT_EQ(ReadKey(lines, "ApplicName"), "My App");
  EXPECT_EQ(ReadKey(lines, "Def_Group"), "My Group");
  EXPECT_EQ(ReadKey(lines, "Head_Text"), "My App, ver. 1.00");
  // The path is built from the group name, not from the application name.
  EXPECT_EQ(ReadKey(lines, "Def_Path"), "<program files>\\My Group");
  EXPECT_EQ(ReadKey(lines, "AutoGroupIcons"), " *.EXE,");
  EXPECT_EQ(ReadKey(lines, "AutoExcludeFiles"), "*.BAK");
  EXPECT_EQ(ReadKey(lines, "AutoExcludeDirs"), "temp");
  // Keys that were already there keep their places.
  EXPECT_EQ(lines.size(), defaults.size());
  // Equal indexes show that the values were replaced in place rather than removed and added again
  // at the end.
  EXPECT_EQ(FindKeyLine(lines, "ApplicName"), FindKeyLine(defaults, "ApplicName"));
  EXPECT_EQ(FindKeyLine(lines, "AutoExcludeDirs"), FindKeyLine(defaults, "AutoExcludeDirs"));
}

TEST(AutoDesignSetup, EmptyValuesRemoveTheirLines) {
  const QStringList defaults = BuiltInSetupLines();
  const QStringList lines = AutoDesignSetupLines(defaults, "", "G", {"*.EXE,", "", ""});
  EXPECT_EQ(FindKeyLine(lines, "ApplicName"), -1);
  // Head_Text keeps its line because its value is never empty: the version part remains even
  // without an application name.
  EXPECT_EQ(ReadKey(lines, "Head_Text"), ", ver. 1.00");
  EXPECT_EQ(FindKeyLine(lines, "AutoExcludeFiles"), -1);
  EXPECT_EQ(FindKeyLine(lines, "AutoExcludeDirs"), -1);
  // The three lines gone are ApplicName, AutoExcludeFiles and AutoExcludeDirs.
  EXPECT_EQ(lines.size(), defaults.size() - 3);
  // An empty group still leaves the folder tag.
  EXPECT_EQ(ReadKey(AutoDesignSetupLines(defaults, "A", "", {}), "Def_Path"), "<program files>\\");
}

TEST(AutoDesignSetup, HeadTextTakesTheVersionOfTheLinesItStartsFrom) {
  QStringList defaults = BuiltInSetupLines();
  // The version is read from the lines passed in, so changing Ver beforehand changes Head_Text;
  // "1.00" in the first test is just what the defaults hold.
  WriteKey(defaults, "Ver", "2.5");
  EXPECT_EQ(ReadKey(AutoDesignSetupLines(defaults, "X", "G", {}), "Head_Text"), "X, ver. 2.5");
}

TEST(AutoDesignSetup, ListsAreTrimmedValuesOfTheirKeys) {
  QStringList lines = BuiltInSetupLines();
  // Blanks and tabs go from both ends, but the comma at the end belongs to the value and stays.
  WriteKey(lines, "AutoGroupIcons", "  *.EXE,*.TXT,\t");
  WriteKey(lines, "AutoExcludeFiles", " *.BAK ");
  WriteKey(lines, "AutoExcludeDirs", "");
  const AutoMakeLists l = AutoMakeListsFrom(lines);
  EXPECT_EQ(l.groupIconExts, "*.EXE,*.TXT,");
  EXPECT_EQ(l.excludeFileExts, "*.BAK");
  EXPECT_EQ(l.excludeDirNames, "");
}

// --- Design list files ---

TEST(DesignListExport, EntryColumns) {
  // "+SETUP.EXE" has 10 characters, and 46 blanks fill it up to the 56-character entry column.
  const QString pad46(46, QLatin1Char(' '));
  const QString s56(56, QLatin1Char('x'));
  // An entry is padded to 56 characters, then come a blank, ";", the index right-aligned in three
  // places, a blank and the item text. Index 7 gives ";  7" and 42 gives "; 42", while 1234 takes
  // a fourth place and pushes the item along. An entry of 60 characters is not cut but moves the
  // ";" to the right.
  const struct {
    QString entry;
    int index;
    QString item;
    QString line;
  } cases[] = {
      {"+SETUP.EXE", 0, "+ Copy &&icon", "+SETUP.EXE" + pad46 + " ;  0 + Copy &&icon"},
      {"-a.txt", 7, "- Copy (tdir)", "-a.txt" + QString(50, ' ') + " ;  7 - Copy (tdir)"},
      {"-a.txt", 42, "x", "-a.txt" + QString(50, ' ') + " ; 42 x"},
      {"-a.txt", 1234, "x", "-a.txt" + QString(50, ' ') + " ;1234 x"},
      {s56, 1, "x", s56 + " ;  1 x"},
      {s56 + "yyyy", 2, "x", s56 + "yyyy ;  2 x"},
      {"", 3, "\\. MkDir tdir", QString(56, ' ') + " ;  3 \\. MkDir tdir"},
      {"-a", 4, "", "-a" + QString(54, ' ') + " ;  4 "},
  };
  for (const auto& c : cases) {
    const QString line = DesignListEntryLine(c.entry, c.index, c.item);
    EXPECT_EQ(line, c.line) << qPrintable(c.entry);
    // Longer entries are exempt because they push the ";" out of its column. Counted from zero it
    // stands at 57: 56 characters of entry and one blank.
    if (c.entry.size() <= 56) {
      EXPECT_EQ(line.indexOf(';'), 57) << "the ; stands in column 58";
    }
  }
}

TEST(DesignListExport, WholeFile) {
  const QStringList setup = {"[main]", "ApplicName=A", "", "Odd line"};
  const QStringList list = {"+SETUP.EXE", "-SETDATA.EZZ"};
  const QStringList lines = DesignListLines(setup, list, {"+ Copy &&icon", "- Copy (tdir)"});
  // Four setup lines, the closing ";; []", an empty line and two entries make eight. The blank
  // setup line becomes ";; " with its trailing blank, so the import can cut three characters and
  // get an empty line back.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines.mid(0, 6), (QStringList{";; [main]", ";; ApplicName=A", ";; ", ";; Odd line", ";; []", ""}));
  EXPECT_EQ(lines[6], DesignListEntryLine("+SETUP.EXE", 0, "+ Copy &&icon"));
  EXPECT_EQ(lines[7], DesignListEntryLine("-SETDATA.EZZ", 1, "- Copy (tdir)"));
}

TEST(DesignListImport, HandWrittenListKeepsTheSetupLines) {
  const ImportedDesignList r = ParseDesignList({"+a.exe ; the program", "; only a comment", "-b.txt"});
  // The flag tells a caller that the file brought no setup lines, as opposed to a block that was
  // empty.
  EXPECT_FALSE(r.hasSetupBlock);
  EXPECT_EQ(r.outputList, (QStringList{"+a.exe", "-b.txt"}));
  // A list made from a folder listing does not take in the runtime beside Setup.exe.
  EXPECT_EQ(ParseDesignList({"+SETUP.EXE", "\\.korvex-runtime", "-korvex-runtime\\libQt6Core.so.6", "-b.txt"}).outputList,
            (QStringList{"+SETUP.EXE", "-b.txt"}));
}

TEST(DesignListImport, SetupBlock) {
  // Inside a block three characters are cut from each line whatever they are: "abcdef" gives
  // "def". The limit of 255 applies after that cut, so "K=" leaves room for 253 of the 300
  // letters. When the file ends before ";; []", its last line is read as a list line: "-tail.txt"
  // is an entry, while ";; Ver=2" is only a comment there and appears in neither list. Entries
  // ahead of a block are kept, as "-first" shows.
  const struct {
    const char* what;
    QStringList file;
    QStringList setup;
    QStringList list;
  } cases[] = {
      {"block then list", {";; [main]", ";; ApplicName=A", ";; Ver=2", ";; []", "", "+x.exe   ;  0 + Copy &&icon"},
       {"[main]", "ApplicName=A", "Ver=2"}, {"+x.exe"}},
      {"file ends inside the block", {"-first", ";; [main]", ";; ApplicName=A", ";; Ver=2"},
       {"[main]", "ApplicName=A"}, {"-first"}},
      {"the block's last line is a list line when it is one", {";; [main]", ";; A=1", "-tail.txt"},
       {"[main]", "A=1"}, {"-tail.txt"}},
      {"the start line alone", {";; [main]"}, {}, {}},
      {"the start anywhere in a line", {"xx;; [main] yy", "abcdef", ";; []"}, {"; [main] yy", "def"}, {}},
      {"a later block starts afresh", {";; [main]", ";; A=1", ";; []", ";; [main]", ";; B=2", ";; []", "-z"},
       {"[main]", "B=2"}, {"-z"}},
      {"setup lines are cut at 255", {";; [main]", ";; K=" + QString(300, 'v'), ";; []"},
       {"[main]", "K=" + QString(253, 'v')}, {}},
      {"blanks and controls trimmed", {"  \t+a.exe \t", "\x01-b\x02", "   ", "\\.Docs ;  2 \\. MkDir tdir"}, {},
       {"+a.exe", "-b", "\\.Docs"}},
  };
  for (const auto& c : cases) {
    const ImportedDesignList r = ParseDesignList(c.file);
    EXPECT_EQ(r.setupLines, c.setup) << c.what;
    EXPECT_EQ(r.outputList, c.list) << c.what;
  }
}

// A list line holding a control character inside it is left out, whatever its kind, and said by
// its line number with the character shown; the lines around it are taken.
TEST(DesignListImport, LinesWithAControlCharacterAreLeftOut) {
  const QChar nul(u'\0');
  const QStringList refused{"!.." + QString(nul) + "\\.." + QString(nul) + "\\victim.txt", "-a\tb.txt", "+x\x1b.exe,Item^", "\\.dir\x7f" "x",
                            "=lib\x0b.so", ".un" + QString(nul) + "do", "*l\x01" "etter"};
  for (const QString& line : refused) {
    SCOPED_TRACE(VisibleControls(line).toStdString());
    const ImportedDesignList r = ParseDesignList({"+SETUP.EXE", line + " ; a comment", "-b.txt"});
    EXPECT_EQ(r.outputList, (QStringList{"+SETUP.EXE", "-b.txt"}));
    EXPECT_EQ(r.refusedText, "\r\n2  " + VisibleControls(line));
  }
  EXPECT_EQ(VisibleControls(QStringLiteral("a") + nul + "\t\n\r\x1b\x7f" + QChar(0x85) + "z"), "a<NUL><TAB><LF><CR><1B><7F>\u0085z");
}

TEST_F(SandboxTest, DesignListRoundTripThroughAFile) {
  QStringList setup = BuiltInSetupLines();
  WriteKey(setup, "ApplicName", "R\u00e9sum\u00e9 $HOME 100% [x]");
  WriteKey(setup, "Ver_Dat", UnmaskText("(c) Acme; all rights"));
  // A blank line, a comment and a byte that is not UTF-8 must come back unchanged, since setup
  // lines in the block are neither trimmed nor parsed.
  setup << "" << "; a comment line" << DecodeText("Latin=caf\xe9");
  // The entries cover the comma, the final "^", a leading "=" and quote, and a name longer than
  // the 56 columns. None contains ";" or has blanks at its ends, because the import would cut
  // those off and the lists could not be equal.
  const QStringList list = {"+SETUP.EXE", "-SETDATA.EZZ", "\\.Docs", "+Docs\\Manual.pdf,User manual^",
                            DecodeText("-caf\xe9.txt"), "-" + QString(70, 'n') + ".dat", "=my lib.dll", "\"x.ini"};
  QStringList items;
  // The index is used without a check, so each entry above has to start with a code that
  // DoWhatItemIndex knows.
  for (const QString& e : list) items << kDoWhatItems[size_t(DoWhatItemIndex(e))];
  ASSERT_TRUE(WriteFileAtomic(path("out.lst"), JoinTextLines(DesignListLines(setup, list, items))));
  // Single-byte text with CR LF; the Latin-1 byte is written as it was.
  const QByteArray bytes = readFile("out.lst");
  // The line break in front shows that the entry starts its line, and the blanks behind it are the
  // padding up to the ";".
  EXPECT_TRUE(bytes.contains("\r\n-caf\xe9.txt   "));
  EXPECT_TRUE(bytes.startsWith(";; [main]\r\n;; ApplicName="));
  QStringList read;
  ASSERT_TRUE(ReadTextFileLines(path("out.lst"), read));
  const ImportedDesignList r = ParseDesignList(read);
  EXPECT_TRUE(r.hasSetupBlock);
  // The comparison covers order and blank lines as well, so nothing may be added or dropped
  // between the export and the import.
  EXPECT_EQ(r.setupLines, setup);
  EXPECT_EQ(r.outputList, list);
}

TEST(DesignListRoundTrip, EmptyEntriesAreDropped) {
  // The empty entry is written as 56 blanks and " ;  1 ?". On import nothing is left in front of
  // the ";", so the line is skipped and "-b" moves from index 2 to 1; the written numbers are not
  // used to restore places.
  const ImportedDesignList r =
      ParseDesignList(DesignListLines({"[main]"}, {"+a.exe", "", "-b"}, {"+ Copy &&icon", "?", "- Copy (tdir)"}));
  EXPECT_EQ(r.outputList, (QStringList{"+a.exe", "-b"}));
}

TEST_F(ScanFolderTest, LongRelativeNamesAreKeptWhole) {
  // Each part stays below the usual limit of 255 bytes for a single name, while the relative name
  // of the file comes to 120 + 1 + 120 + 1 + 5 = 247 characters. With a single chain of folders
  // the order is fixed, so no sorting is needed.
  const QString a(120, 'a'), b(120, 'b');
  file(a + "/" + b + "/f.txt");
  const ScanResult r = scan();
  EXPECT_EQ(r.lines, (QStringList{"\\." + a, "\\." + a + "\\" + b, "+" + a + "\\" + b + "\\f.txt"}));
}
