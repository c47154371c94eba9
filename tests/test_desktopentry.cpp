// Desktop entries, menu fragments and the names made for them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include "DesktopChecks.h"
#include "platform/DesktopEntry.h"
#include "support/Sandbox.h"

using namespace desktop_checks;

// Checks the text, names, files and start commands made for desktop entries, mostly by reading
// each result back and comparing it with what went in. Where a whole entry is needed, a test fills
// a DesktopEntry key by key, takes its text() and passes that to a parser, a validator or gio.
// kExecCases feeds both the parsing test and the gio test, so a case added there must hold in
// both; the gio test swaps the case's program for a recording script. The fixture adds no members,
// so each test sets up its own files under path().
class DesktopEntryTest : public SandboxTest {};

namespace {

// Arguments that exercise every rule of Exec quoting.
const QList<QStringList> kExecCases = {
    {"/opt/tool/run"},
    {"/opt/My App/run", "--cost=$5", "a\\b", "q\"x", "100%", "50% off"},
    {"/opt/x", "", "it's", "back`tick`", "$(touch pwned)", "semi;colon", "a|b&c", "<in>", "~home", "#hash", "*?"},
    {"/opt/x", "new\nline", "tab\there", "  lead and trail  ", "%f", "%%u", "\\\\"},
    {"/opt/a=b/prog", "x=y"},
    {"/opt/100% sure/prog", "%u", "50%"},
    {"/opt/Ünïcödé €/prog", "日本語"},
};

}  // namespace

TEST_F(DesktopEntryTest, StringEscapesRoundTrip) {
  // Blanks are escaped at the ends of a text, where a reader would trim them, while the one inside
  // "Tool Program" stays as it is. A semicolon needs no escape in a single string; in a list it
  // does, as the last check shows.
  const QList<std::pair<QString, QString>> cases = {
      {"Tool Program", "Tool Program"},
      {" lead", "\\slead"},
      {"trail ", "trail\\s"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"back\\slash", "back\\\\slash"},
      {"semi;colon", "semi;colon"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(EscapeDesktopString(text), escaped) << text.toStdString();
    EXPECT_EQ(UnescapeDesktopString(escaped), text);
    EXPECT_EQ(UnescapeValue(escaped), text);
  }
  // Control characters other than those with escapes cannot be stored: they are dropped.
  EXPECT_EQ(EscapeDesktopString(QStringLiteral("a\x01\x1b" "b\x7f")), QStringLiteral("ab"));
  // Each item ends with a semicolon, the last one too, so a semicolon inside an item must be
  // escaped: "b;c" becomes b\;c and still reads as one item.
  EXPECT_EQ(DesktopListValue({"X-A", "b;c", "d\\e"}), QStringLiteral("X-A;b\\;c;d\\\\e;"));
}

TEST_F(DesktopEntryTest, ExecLinesReadBackAsTheArgumentsTheyWereMadeFrom) {
  for (const QStringList& argv : kExecCases) {
    DesktopEntry entry;
    entry.setString("Type", "Application");
    entry.setString("Name", "Case");
    entry.setExec(argv);
    // The group header and the three keys make four lines, which is the newline count expected
    // below. The case with "new\nline" would raise it if the line break were written raw.
    const QByteArray text = entry.text();
    const auto parsed = ParseExec(RawValue(text, "Exec"));
    ASSERT_TRUE(parsed.has_value()) << text.toStdString();
    QStringList expected = argv;
    // A program path holding "=" or "%" is started through the shell: $0 takes the path and "$@"
    // the rest. {"/opt/a=b/prog", "x=y"} thus reads back as five words: /bin/sh, -c, the script,
    // /opt/a=b/prog and x=y. The program alone decides this; "100%" as an argument of /opt/My
    // App/run needs no shell.
    if (argv.first().contains('=') || argv.first().contains('%')) expected = QStringList{"/bin/sh", "-c", "exec \"$0\" \"$@\""} + argv;
    EXPECT_EQ(*parsed, expected) << text.toStdString();
    // One line per key: nothing in an argument can start a new key or group.
    EXPECT_EQ(text.count('\n'), 4);
    const QString file = writeFile("case.desktop", text);
    EXPECT_TRUE(PassesDesktopFileValidate(file));
  }
}

// GLib reads the Exec lines the same way (gio launch starts the entry without a session), also
// for programs in folders whose names hold reserved characters or "%".
TEST_F(DesktopEntryTest, GlibStartsTheExactArguments) {
  if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "gio not installed";
  const QString out = path("args.out");
  // The recorder learns its output path from the environment it inherits through gio, so its
  // argument list holds nothing but the case's own arguments.
  setEnv("ARGS_OUT", out);
  for (const QString& place : QStringList{"My Tools/rec ord$er.sh", "100% \"sure\" (beta)/-rec%u.sh"}) {
    // The script ends each argument with a NUL because arguments may contain line breaks. It
    // writes to a .tmp file and renames it, so once args.out exists it is complete.
    const QString recorder = writeFile(place,
                                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ARGS_OUT.tmp\"\n"
                                       "mv \"$ARGS_OUT.tmp\" \"$ARGS_OUT\"\n");
    QFile::setPermissions(recorder, kMode0755);
    for (const QStringList& caseArgs : kExecCases) {
      QStringList argv = caseArgs.mid(1);
      argv.prepend(recorder);
      DesktopEntry entry;
      entry.setString("Type", "Application");
      entry.setString("Name", "Recorder");
      entry.setExec(argv);
      const QString file = writeFile("rec.desktop", entry.text());
      // The wait below ends as soon as this file exists, so the previous case's output has to go
      // first.
      QFile::remove(out);
      QProcess gio;
      gio.start("gio", {"launch", file});
      ASSERT_TRUE(gio.waitForFinished(10000));
      // gio may return before the program it started has finished, so the output file is polled
      // every 20 ms for up to 5 seconds.
      QElapsedTimer wait;
      wait.start();
      while (!QFileInfo::exists(out) && wait.elapsed() < 5000) QThread::msleep(20);
      // Splitting keeps empty parts, so an empty argument is still counted. "x=y" plus its NUL
      // gives {"x=y", ""}, and a run without arguments gives {""}; dropping the last part leaves
      // the exact list in both cases.
      QStringList seen = QString::fromUtf8(readFile("args.out")).split(QChar(0));
      ASSERT_FALSE(seen.isEmpty());
      seen.removeLast();  // after the last NUL
      EXPECT_EQ(seen, caseArgs.mid(1)) << place.toStdString();
    }
  }
  EXPECT_FALSE(QFileInfo::exists(path("pwned")));
}

TEST_F(DesktopEntryTest, IdsAreSafeStableAndDistinct) {
  EXPECT_EQ(SafeIdPart("Tool"), "tool");
  EXPECT_EQ(SafeIdPart("TOOL"), SafeIdPart("tool"));  // names compare without case
  EXPECT_EQ(SafeIdPart("my_tool2"), "my_tool2");
  // Many of these would meet if unusual characters were simply replaced or dropped, such as "a/b"
  // and "a\\b", or "", " " and ".". The two long ones differ only in a final "y" far beyond the
  // length limit, so an id must depend on the whole text and not just on the part it shows.
  const QStringList texts = {"Tool Program", "Tool_Program", "tool program ", "../../etc/passwd", "a/b", "a\\b",
                             "\"quoted\"", "line\nbreak", "ctl\x01", "", " ", ".", "..", "Ärger", "Arger",
                             QString(300, 'x'), QString(300, 'x') + "y", "korvex-x", "x-12345678"};
  QSet<QString> ids;
  for (const QString& text : texts) {
    const QString id = SafeIdPart(text);
    EXPECT_EQ(id, SafeIdPart(text));
    EXPECT_FALSE(id.isEmpty());
    EXPECT_LE(id.size(), 49);
    for (const QChar c : id)
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
          << text.toStdString() << " -> " << id.toStdString();
    ids.insert(id);
  }
  // Equal ids would merge in the set and make it smaller than the list.
  EXPECT_EQ(ids.size(), texts.size());
}

TEST_F(DesktopEntryTest, FileNamesStayInTheirFolder) {
  // Leading dots and blanks go and separators and control characters become "_": "../../x" loses
  // its first two dots and ends as "_.._x". A text with nothing left, such as "..", becomes "_".
  // Quotes, colons and accented letters are kept, unlike in ids.
  const QList<std::pair<QString, QString>> cases = {
      {"Tool Program", "Tool Program"}, {"../../x", "_.._x"}, {"..", "_"},        {".hidden", "hidden"},
      {" . spaced ", "spaced"},         {"a/b\\c", "a_b_c"},  {"a\nb\x01", "a_b_"}, {"", "_"},
      {"Café: \"x\" 'y'", "Café: \"x\" 'y'"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(SafeFileName(text), name) << text.toStdString();
  const QString longName = SafeFileName(QString(150, QChar(0x20AC)));  // 3 bytes each in UTF-8
  EXPECT_LE(longName.toUtf8().size(), 200);
  // 66 characters take 198 bytes and a 67th would need 201, so the cut falls between characters
  // and never inside one.
  EXPECT_EQ(longName, QString(66, QChar(0x20AC)));
}

TEST_F(DesktopEntryTest, MenuFragmentHasTheSubmenuStructure) {
  // The "<" and "&" in the name must be escaped in the XML, or the fragment would not be well
  // formed and the name would not read back unchanged.
  const QString file = writeFile("m.menu", MenuFragmentText("korvex-a<b&c", "korvex-a.directory", "X-Korvex-a"));
  const MenuFragment menu = ReadMenuFragment(file);
  EXPECT_TRUE(menu.wellFormed);
  EXPECT_TRUE(menu.hasDoctype);
  EXPECT_EQ(menu.rootName, "Applications");
  EXPECT_EQ(menu.submenus, 1);
  EXPECT_EQ(menu.menuName, "korvex-a<b&c");
  EXPECT_EQ(menu.directory, "korvex-a.directory");
  EXPECT_EQ(menu.categories, QStringList{"X-Korvex-a"});
}

TEST_F(DesktopEntryTest, WritesAtomicallyWithModesAndReadsBack) {
  // Neither folder exists yet; writing the file has to create both.
  const QString file = path("new/deeper/x.desktop");
  DesktopEntry entry;
  entry.setString("Type", "Application");
  entry.setString("Name", " Odd;\\name\nwith lines ");
  entry.setExec({"/bin/true"});
  entry.setBool("X-Flag", true);
  ASSERT_TRUE(WriteDesktopFile(file, entry.text(), false, kMode0755));
  // Qt keeps permissions as one hex digit each for owner, current user, group and others, hence
  // the hexadecimal mask.
  EXPECT_EQ(QFileInfo(file).permissions() & 0x7777, kMode0755);
  // The folders made on the way are private although the file itself is 0755; the file's mode does
  // not carry over to them.
  EXPECT_EQ(QFileInfo(path("new")).permissions() & 0x7777, kMode0700);
  EXPECT_TRUE(PassesDesktopFileValidate(file));
  const auto values = ReadDesktopEntry(file);
  EXPECT_EQ(values.value("Name"), " Odd;\\name\nwith lines ");
  EXPECT_EQ(values.value("X-Flag"), "true");

  // Replacing keeps no leftovers beside the file.
  entry.setString("Comment", "second");
  ASSERT_TRUE(WriteDesktopFile(file, entry.text(), true, kMode0644));
  // The mode comes from this call, not from the 0755 file being replaced.
  EXPECT_EQ(QFileInfo(file).permissions() & 0x7777, kMode0644);
  // Hidden files are listed as well, so a temporary file with a leading dot would show up here.
  EXPECT_EQ(QDir(path("new/deeper")).entryList(QDir::Files | QDir::Hidden), QStringList{"x.desktop"});

  // A file where a folder must go: nothing is written.
  writeFile("blocker", "x");
  EXPECT_FALSE(WriteDesktopFile(path("blocker/y.desktop"), entry.text(), false, kMode0644));
  EXPECT_TRUE(MakeFolders(path("shared/a"), true));
  EXPECT_EQ(QFileInfo(path("shared")).permissions() & 0x7777, kMode0755);
}

// A link standing at the name (planted on the desktop or in the menu folders) is replaced by the
// new file; what it points to keeps its content and mode, and a dangling one creates nothing.
TEST_F(DesktopEntryTest, ReplacesALinkAtTheNameWithoutWritingThroughIt) {
  const QString userFile = writeFile("mine/notes.txt", "the user's own text\n");
  QFile::setPermissions(userFile, kMode0644);
  struct Case {
    QString name, linkTarget;
  };
  // The three kinds fail differently: writing through the first would overwrite the user's text,
  // through the second would create a new file, and treating the third as a folder would put the
  // entry inside it.
  const QList<Case> cases = {
      {"to-file.desktop", userFile},
      {"dangling.desktop", path("mine/not-there.txt")},
      {"to-folder.desktop", path("mine")},
  };
  DesktopEntry entry;
  entry.setString("Type", "Application");
  entry.setString("Name", "Launcher");
  entry.setExec({"/bin/true"});
  for (const Case& c : cases) {
    const QString file = path("desk/" + c.name);
    QDir().mkpath(path("desk"));
    ASSERT_TRUE(QFile::link(c.linkTarget, file));
    ASSERT_TRUE(WriteDesktopFile(file, entry.text(), false, kMode0755)) << c.name.toStdString();
    // The link check matters for the next line too, since permissions() reports on the target when
    // the path is a link.
    const QFileInfo written(file);
    EXPECT_FALSE(written.isSymLink()) << c.name.toStdString();
    EXPECT_EQ(written.permissions() & 0x7777, kMode0755);
    EXPECT_EQ(ReadAll(file), entry.text());
    EXPECT_TRUE(PassesDesktopFileValidate(file));
  }
  EXPECT_EQ(readFile("mine/notes.txt"), "the user's own text\n");
  EXPECT_EQ(QFileInfo(userFile).permissions() & 0x7777, kMode0644);
  // A single name here shows that the dangling link created no target and that nothing was moved
  // into the linked folder.
  EXPECT_EQ(QDir(path("mine")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"notes.txt"});
  QStringList left = QDir(path("desk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  left.sort();
  EXPECT_EQ(left, (QStringList{"dangling.desktop", "to-file.desktop", "to-folder.desktop"}));
}

TEST_F(DesktopEntryTest, LaunchRunsProgramsAndOpensEverythingElse) {
  const QString script = writeFile("bin/tool", "#!/bin/sh\n");
  const QString document = writeFile("doc/manual.pdf", "%PDF-1.4\n");
  const QString plain = writeFile("bin/notrunnable", "text\n");
  QFile::setPermissions(script, kMode0755);
  QFile::setPermissions(document, kMode0755);  // execute bits from a foreign archive
  EXPECT_EQ(EntryLaunchArgv(script), QStringList{script});
  // The script and the document have the same 0755 mode but get different commands, so execute
  // bits alone do not make a file a program.
  EXPECT_EQ(EntryLaunchArgv(document), (QStringList{"xdg-open", document}));
  EXPECT_EQ(EntryLaunchArgv(plain), (QStringList{"xdg-open", plain}));
  // Folders normally carry execute bits as well, for searching them, and must still be opened
  // rather than run.
  EXPECT_EQ(EntryLaunchArgv(path("doc")), (QStringList{"xdg-open", path("doc")}));
  EXPECT_EQ(EntryIconName(script), "application-x-executable");
  EXPECT_EQ(EntryIconName(path("doc")), "folder");
  // The type's own icon needs the system's MIME database, which the sandbox's XDG_DATA_DIRS hides.
  EXPECT_NE(EntryIconName(document), "application-x-executable");
  EXPECT_FALSE(EntryIconName(document).isEmpty());
}
