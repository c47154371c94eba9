// The installer's program group, its commands and the desktop shortcuts.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "DesktopChecks.h"
#include "engine/DesktopShortcut.h"
#include "core/OutputLine.h"
#include "engine/ItemIcons.h"
#include "engine/ProgramGroups.h"
#include "platform/DesktopEntry.h"
#include "platform/Progman.h"
#include "platform/ShellLink.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

using namespace desktop_checks;

// Runs the program group and desktop shortcut code against real files in a sandbox and checks what
// it leaves: report lines, menu and launcher files, dialogs and pauses. SetUp lays out an
// installed product below target, and input() joins that folder with a fixed list of output lines
// and the current state. Tests that create and remove a group pass the same lines to both calls,
// because the removal works out from them which items to delete. Changes to state therefore have
// to come before the input is built. The report grows over a whole test, so a test clears it where
// only the later commands count.
class ProgramGroupsTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    SetMachineWideOverride(false);
    state = InstallerState();
    state.WinSysDir = path("winsys");
    target = path("apps/Tool");
    // The output lines spell the installer SETUP.EXE while the disk has Setup.exe. The commands
    // expected in the tests carry the disk's spelling, so the lookup has to ignore letter case.
    for (const char* name : {"Setup.exe", "TOOL.EXE"}) {
      const QString file = writeFile(QString("apps/Tool/") + name, "#!/bin/sh\n");
      QFile::setPermissions(file, kMode0755);
    }
    writeFile("apps/Tool/DOC/MANUAL.PDF", "%PDF-1.4\n");
    writeFile("apps/Tool/SETDATA.EZZ", "[main]\n");
  }
  // Puts state back to its defaults before the base class takes its part down, so that nothing a
  // test set there outlives it.
  void TearDown() override {
    state = InstallerState();
    SandboxTest::TearDown();
  }

  // Gives every file of the sandbox as a path relative to its root, so that two snapshots can be
  // compared. Folders are not listed, so an empty folder left behind makes no difference.
  QStringList allFiles() const {
    QStringList files;
    // Hidden is needed because the menu files and items lie below .local and .config, which the
    // walk would otherwise pass over.
    QDirIterator it(path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(path()).relativeFilePath(it.next());
    // QDirIterator promises no order; without sorting, two equal sets of files could compare as
    // different.
    files.sort();
    return files;
  }

  // Only the three "+" lines become items in the group; the "-" line and the "\.DOC" line are
  // there to be passed over. The middle "+" line has an item text, ended by "^", while the others
  // leave the name to DefaultItemName.
  ProgramGroupInput input(const QString& group) const {
    return {{"+SETUP.EXE", "-SETDATA.EZZ", "+TOOL.EXE,Tool Program^", "+DOC\\MANUAL.PDF", "\\.DOC"}, target, group, state};
  }

  QString target;
  // The test framework builds a new fixture object for each test, so the status texts and
  // questions recorded here start empty.
  ScriptedRunHost host;
};

// The first character of a line picks the base folder: "+" and "." the target, "=" WinDir, "~"
// WinSysDir, "*" DocumentsDir, and a quote the configuration or data home. After "-" the rest is
// taken from the root. The folders are made-up short paths, as the checks only compare text.
TEST_F(ProgramGroupsTest, ResolvesEachKindOfLine) {
  state.WinDir = "/w";
  state.WinSysDir = "/s";
  state.DocumentsDir = "/d";
  struct Case {
    QString line, path, rest;
  };
  // In the second case "+" is taken off, the rest is cut at the comma and the blank before it
  // goes, which leaves "Docs\Manual.pdf" as the name. Only the path turns the backslash into a
  // slash; the name keeps it as written.
  const QList<Case> cases = {
      {"+TOOL.EXE", "/t/app/TOOL.EXE", "TOOL.EXE"},
      {"+Docs\\Manual.pdf , User manual^", "/t/app/Docs/Manual.pdf", "Docs\\Manual.pdf"},
      {"-\\bin\\x", "/bin/x", "\\bin\\x"},
      {"=mylib.dll", "/w/mylib.dll", "mylib.dll"},
      {"~lib\\x.so,y", "/s/lib/x.so", "lib\\x.so"},
      {"*a b.txt ", "/d/a b.txt ", "a b.txt "},  // without a comma nothing is trimmed
      {".MyApp.ini", "/t/app/MyApp.ini", "MyApp.ini"},
      {"+,x", "/t/app/,x", ",x"},  // a comma right after the do-what character does not cut
      {"\"cfg\\x.ini", XdgConfigHome() + "/cfg/x.ini", "cfg\\x.ini"},
  };
  for (const Case& c : cases) {
    const OutputLine line = ParseOutputLine(c.line);
    EXPECT_EQ(DestinationOf(line, PlacesOf("/t/app", state)).path, c.path) << c.line.toStdString();
    EXPECT_EQ(line.name, c.rest);
  }
  // In the table above the quote character led to the configuration home; with AllUsersMode at -1
  // the same character leads to the data home.
  state.AllUsersMode = -1;  // the application data folder is looked up at each call
  EXPECT_EQ(DestinationOf(ParseOutputLine("\"x.ini"), PlacesOf("/t/app", state)).path, XdgDataHome() + "/x.ini");
}

TEST_F(ProgramGroupsTest, ItemNamesOfIconLines) {
  // The item text runs from the comma to "^" and loses only its leading blanks and tabs, so ",
  // \tTool ^ " gives "Tool " with the blank kept. The default name ignores that text: it is the
  // last path part up to its first dot, so "DOC.V2\my.tool.exe" gives "my". Setup.exe in any
  // letter case becomes "Uninstall".
  const QList<std::tuple<QString, QString, QString>> cases = {
      // line, item text, name without a comma
      {"+TOOL.EXE,Tool Program^", "Tool Program", "TOOL"},
      {"+TOOL.EXE, \tTool ^ ", "Tool ", "TOOL"},
      {"+SETUP.EXE", "", "Uninstall"},
      {"+setup.exe", "", "Uninstall"},
      {"+DOC\\MANUAL.PDF", "", "MANUAL"},
      {"+DOC.V2\\my.tool.exe", "", "my"},
      {"+README", "", "README"},
  };
  for (const auto& [line, text, name] : cases) {
    EXPECT_EQ(ParseOutputLine(line).itemText, text) << line.toStdString();
    EXPECT_EQ(DefaultItemName(ParseOutputLine(line)), name) << line.toStdString();
  }
}

// ReportGroupCommand gets the result of a command already sent, and the text to log for it. The
// "GI" line is written whether or not the command was accepted; a refusal adds the "DDE Error"
// line and makes the call return false.
TEST_F(ProgramGroupsTest, CommandsAreLoggedAndRefusalsReported) {
  Progman progman;
  EXPECT_TRUE(ReportGroupCommand(progman.CreateGroup("Tool"), "[CreateGroup(Tool)]", host));
  EXPECT_FALSE(ReportGroupCommand(progman.Execute("[Bogus(x)]"), "[Bogus(x)]", host));
  EXPECT_EQ(ReportLines(), (QStringList{"GI [CreateGroup(Tool)]", "GI [Bogus(x)]", "DDE Error: [Bogus(x)]"}));
}

// Create group, items for the icon lines (the installer, an item with a name, a file without a
// comma), list the groups, then remove items and group: against the real menu files.
TEST_F(ProgramGroupsTest, GroupRoundTripLeavesTheUsersEntries) {
  // This product name brings the extra "Edit Design ..." item. It has to be set before input() is
  // called, which passes state on.
  state.AppName = "My KORVEX Kit";
  writeFile("home/.local/share/applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=E\nExec=e\n");
  writeFile("home/.config/menus/applications-merged/other.menu", "<Menu/>");
  // Taken after the user's own files are written and before the group is made, so the comparison
  // at the end shows both that the installer's files are gone and that the user's are still there.
  const QStringList before = allFiles();
  const MenuPlaces places = CurrentMenuPlaces();

  const ProgramGroupInput in = input("Tool");
  CreateProgramGroup(in, host);
  const QString setup = target + "/Setup.exe";
  // The order counts as well as the content. A line without an item text sends no name, as for
  // MANUAL.PDF, yet its item is later found and deleted as "MANUAL". The ShowGroup for "nonexist"
  // belongs to the normal sequence and leaves no error line.
  EXPECT_EQ(ReportLines(), (QStringList{
                               "GI [CreateGroup(Tool)]",
                               "GI [AddItem(\"" + setup + "\",Uninstall,,1)]",
                               "GI [AddItem(\"" + setup + "\" /d,Edit Design ...)]",
                               "GI [AddItem(\"" + target + "/TOOL.EXE\",Tool Program)]",
                               "GI [AddItem(\"" + target + "/DOC/MANUAL.PDF\")]",
                               "GI [ShowGroup(nonexist,1)]",
                               "GI [ReloadGroup(Tool)]",
                           }));
  EXPECT_EQ(host.statusTexts.back(), "Icon: MANUAL.PDF");
  // The pause is split into 16 equal parts in whole milliseconds: 200 / 16 is 12.5 and is cut to
  // 12.
  EXPECT_EQ(sleeps, std::vector<int>(16, 12));  // the pause of 200 ms before the reload

  const QStringList items = QDir(places.applications).entryList({"korvex-*"}, QDir::Files);
  // Three items come from the "+" lines and the fourth is "Edit Design ...". The name pattern
  // keeps the user's editor.desktop out of the count.
  EXPECT_EQ(items.size(), 4);
  for (const QString& item : items) EXPECT_TRUE(PassesDesktopFileValidate(places.applications + "/" + item));
  EXPECT_TRUE(PassesDesktopFileValidate(GroupDirectoryFile(places, "Tool")));
  const MenuFragment menu = ReadMenuFragment(GroupMenuFile(places, "Tool"));
  EXPECT_TRUE(menu.wellFormed && menu.hasDoctype);
  // The category is the link between menu and items, and is built from the group name in small
  // letters.
  EXPECT_EQ(menu.categories, QStringList{"X-Korvex-tool"});
  // Finds an item's file from group, item and product name and splits its Exec value into
  // arguments, so the checks do not depend on how the value is quoted. A value that cannot be
  // parsed equals no list and fails the check.
  const auto exec = [&](const QString& name) {
    return ParseExec(RawValue(ReadAll(GroupItemFile(places, "Tool", name, state.AppName)), "Exec"));
  };
  EXPECT_EQ(exec("Uninstall"), QStringList{setup});
  EXPECT_EQ(exec("Edit Design ..."), (QStringList{setup, "/d"}));
  EXPECT_EQ(exec("Tool Program"), QStringList{target + "/TOOL.EXE"});
  // A document cannot be started itself, so its item hands the path to xdg-open.
  EXPECT_EQ(exec("MANUAL"), (QStringList{"xdg-open", target + "/DOC/MANUAL.PDF"}));

  const QStringList listed = SortedProgramGroups();
  EXPECT_TRUE(listed.contains("Tool"));
  // Nothing here creates Utility, so the list must also hold groups that exist without the
  // installer.
  EXPECT_TRUE(listed.contains("Utility"));
  QStringList sorted = listed;
  // Compares without regard to case, because the plain string order would put all capitals before
  // the small letters.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(listed, sorted);

  ClearReport();
  RemoveProgramGroup(in, host);
  // Items go in the order of the output lines, then "Edit Design ...", although it was added
  // second, and the group itself comes last. Lines without an item text are deleted under their
  // default names, "Uninstall" and "MANUAL".
  EXPECT_EQ(ReportLines(), (QStringList{"GI [ReloadGroup(Tool)]", "GI [DeleteItem(Uninstall)]",
                                        "GI [DeleteItem(Tool Program)]", "GI [DeleteItem(MANUAL)]",
                                        "GI [DeleteItem(Edit Design ...)]", "GI [DeleteGroup(Tool)]"}));
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_EQ(allFiles(), before);
}

// Items whose names another item of the group has each keep an entry of their own, named as
// the design names them (the file base names of lines without an item text, an item text, its
// letter case aside); the uninstall removes exactly those and leaves the group empty.
TEST_F(ProgramGroupsTest, ItemsSharingANameEachKeepTheirEntry) {
  state.AppName = "XTerm";
  for (const char* name : {"bin/xterm", "xterm.sh"}) QFile::setPermissions(writeFile(QString("apps/Tool/") + name, "#!/bin/sh\n"), kMode0755);
  writeFile("apps/Tool/doc/xterm.faq.html", "<html></html>");
  // Four lines compete for one name: bin\xterm, doc\xterm.faq.html and xterm.sh all have the base
  // name "xterm", and one TOOL.EXE line asks for "XTERM". The last line claims "Uninstall", which
  // is also the default name of SETUP.EXE.
  const ProgramGroupInput in{{"+SETUP.EXE", "+bin\\xterm", "+doc\\xterm.faq.html", "+xterm.sh", "+TOOL.EXE,XTERM", "+TOOL.EXE,Uninstall"},
                             target, "XTerm Group", state};
  CreateProgramGroup(in, host);
  const MenuPlaces places = CurrentMenuPlaces();
  QStringList shown;
  // The entries are found by listing the folder, since several items share a name and the name
  // alone does not tell which file belongs to which line.
  for (const QString& item : QDir(places.applications).entryList({"korvex-*.desktop"}, QDir::Files, QDir::Name)) {
    const QString file = places.applications + "/" + item;
    EXPECT_TRUE(PassesDesktopFileValidate(file)) << qPrintable(item);
    shown << RawValue(ReadAll(file), "Name") + " <- " + ParseExec(RawValue(ReadAll(file), "Exec")).value_or(QStringList()).join(' ');
  }
  shown.sort();
  // The item text "Uninstall" wins the plain name, so the installer's own item gets the product
  // name added and becomes "Uninstall XTerm". The others keep their shared names and differ only
  // in what they start.
  EXPECT_EQ(shown, (QStringList{"Uninstall <- " + target + "/TOOL.EXE", "Uninstall XTerm <- " + target + "/Setup.exe",
                                "XTERM <- " + target + "/TOOL.EXE", "xterm <- " + target + "/bin/xterm",
                                "xterm <- " + target + "/xterm.sh", "xterm <- xdg-open " + target + "/doc/xterm.faq.html"}));
  // Made again (an update), the same entries are replaced, none added.
  CreateProgramGroup(in, host);
  EXPECT_EQ(QDir(places.applications).entryList({"korvex-*.desktop"}, QDir::Files).size(), 6);

  ClearReport();
  RemoveProgramGroup(in, host);
  // The command carries only the item name, so three lines log the same text. The empty folder
  // checked next shows that each of them took out its own file.
  EXPECT_EQ(ReportLines().count("GI [DeleteItem(xterm)]"), 3);
  EXPECT_EQ(QDir(places.applications).entryList({"korvex-*.desktop"}, QDir::Files), QStringList());
  EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, "XTerm Group")));
}

// The icon a program's item carries: the design's icon file of the program's name, the theme's
// folders first; else the icon of a desktop entry the design ships for it.
TEST_F(ProgramGroupsTest, ProgramIconsComeFromTheDesignsFiles) {
  const auto exe = [&](const QString& rel) { QFile::setPermissions(writeFile("apps/Tool/" + rel, "#!/bin/sh\n"), kMode0755); };
  exe("bin/tool");
  exe("tool.sh");
  exe("bin/other");
  writeFile("apps/Tool/doc/tool.txt", "text");
  // Icon files count only with the program's exact name: tools.png does not serve tool, nor do
  // tool.ico and tool.png.txt. Within the theme's folders scalable beats 48x48 and 128x128 beats
  // 16x16, and both come before a file elsewhere. An empty icon means that none is found.
  const struct {
    const char* what;
    QStringList files;  // below the target; ".desktop" files get the text after "=" as their content
    QString program;
    QString icon;
  } cases[] = {
      {"scalable first",
       {"doc/tool.svg", "share/icons/hicolor/48x48/apps/tool.png", "share/icons/hicolor/scalable/apps/tool.svg"},
       "bin/tool", "share/icons/hicolor/scalable/apps/tool.svg"},
      {"the largest size",
       {"share/icons/hicolor/16x16/apps/tool.png", "share/icons/hicolor/128x128/apps/tool.xpm", "tool.png"},
       "bin/tool", "share/icons/hicolor/128x128/apps/tool.xpm"},
      {"anywhere else", {"pix/tool.png", "pix/tools.png"}, "bin/tool", "pix/tool.png"},
      {"the name without its extension", {"tool.png"}, "tool.sh", "tool.png"},
      {"no icon files", {"tool.ico", "tool.png.txt"}, "bin/tool", ""},
      {"a document keeps its kind's", {"tool.png"}, "doc/tool.txt", ""},
      {"a desktop entry's icon name",
       {"share/applications/t.desktop=[Desktop Entry]\nType=Application\nName=T\nExec=tool --x %U\nIcon=tool-logo\n",
        "share/pixmaps/tool-logo.png"},
       "bin/tool", "share/pixmaps/tool-logo.png"},
      {"by TryExec and an absolute path",
       {"t.desktop=[Desktop Entry]\nType=Application\nName=T\nTryExec=@/bin/tool\nExec=sh -c x\nIcon=@/logo.svg\n", "logo.svg"},
       "bin/tool", "logo.svg"},
      {"an entry of another program",
       {"t.desktop=[Desktop Entry]\nType=Application\nName=T\nExec=other\nIcon=tool-logo\n", "tool-logo.png"},
       "bin/tool", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QList<ShippedFile> shipped;
    QStringList written;
    for (const QString& f : c.files) {
      const QString rel = f.section('=', 0, 0);
      // Only the first "=" parts the file name from the content, so the "=" signs inside the
      // desktop entry stay. Each "@" becomes the target folder, which gives TryExec and Icon their
      // absolute paths; a file without "=" just holds "x".
      const QString content = f.contains('=') ? f.section('=', 1).replace("@", target) : QString("x");
      written << writeFile("apps/Tool/" + rel, content.toUtf8());
      shipped.append({target + "/" + rel, target + "/" + rel});
    }
    EXPECT_EQ(ProgramIcon(target + "/" + c.program, shipped), c.icon.isEmpty() ? QString() : target + "/" + c.icon);
    // An icon left over from one case could decide the next, so each case's files go before the
    // following one starts.
    for (const QString& f : written) QFile::remove(f);
  }

  // A launcher on the desktop wears the icon it is given, an unusable one the icon of its kind.
  const QString icon = writeFile("apps/Tool/tool.svg", "<svg/>");
  MakeDesktopLink(target + "/bin/tool,Tool^", true, host, icon);
  EXPECT_EQ(RawValue(ReadAll(DesktopLinkFile("Tool")), "Icon"), icon);
  // The same name is used again, so this call replaces the launcher made just before and the entry
  // read next shows the fallback icon.
  MakeDesktopLink(target + "/bin/tool,Tool^", true, host, target + "/missing.svg");
  EXPECT_EQ(RawValue(ReadAll(DesktopLinkFile("Tool")), "Icon"), EntryIconName(target + "/bin/tool"));
  // An icon the item text names below the target is found there.
  CreateProgramGroup({{"+bin\\tool,Tool,tool.svg"}, target, "Tool", state}, host);
  // The third part of the line, "tool.svg", is relative; the entry must hold the absolute path of
  // the file written above.
  EXPECT_EQ(RawValue(ReadAll(GroupItemFile(CurrentMenuPlaces(), "Tool", "Tool", state.AppName)), "Icon"), icon);
}

// The existing-group question asks about a menu the chooser listed under its shown name as well.
TEST_F(ProgramGroupsTest, ListedGroupsAreFoundByAnyNameOfTheirMenu) {
  writeFile("sys/usr/share/desktop-directories/Utility.directory",
            "[Desktop Entry]\nType=Directory\nName=Accessories\n");
  const QStringList listed = {"Existing groups", "Accessories", "Demo Tools", "Office"};
  // "utility" is not in the list itself but is found through its menu, whose shown name
  // "Accessories" is. Letter case is ignored, while part of a name such as "Demo" does not match
  // "Demo Tools".
  const struct {
    const char* group;
    bool found;
  } cases[] = {{"Accessories", true}, {"utility", true}, {"demo tools", true}, {"OFFICE", true},
               {"System", false},     {"Demo", false},   {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsListedGroup(listed, c.group), c.found) << c.group;
}

TEST_F(ProgramGroupsTest, ProductsOtherThanKorvexGetNoDesignerItem) {
  state.AppName = "Tool";
  // With this file in the system folder the Uninstall command is expected to name SHELL32.dll and
  // icon 32, where the round trip test, without the file, expects no icon file and icon 1.
  writeFile("winsys/shell32.DLL", "");
  CreateProgramGroup(input("Tool"), host);
  const QStringList lines = ReportLines();
  EXPECT_TRUE(lines.contains("GI [AddItem(\"" + target + "/Setup.exe\",Uninstall,SHELL32.dll,32)]"));
  EXPECT_FALSE(lines.join('\n').contains("Edit Design"));
  EXPECT_EQ(QDir(CurrentMenuPlaces().applications).entryList(QDir::Files).size(), 3);
  ClearReport();
  RemoveProgramGroup(input("Tool"), host);
  EXPECT_FALSE(ReportLines().join('\n').contains("Edit Design"));
  // Either outcome is accepted after the removal: the items' folder is gone, or it is still there
  // and empty.
  EXPECT_FALSE(QDir(CurrentMenuPlaces().applications).exists() &&
               !QDir(CurrentMenuPlaces().applications).isEmpty());
}

// Blanks and tabs count as no name. Neither call may send a command, ask a question or even create
// the folder for the items.
TEST_F(ProgramGroupsTest, BlankGroupSendsNothing) {
  for (const char* group : {"", "  \t"}) CreateProgramGroup(input(group), host);
  // The installed setup data keeps "|" alone for a blank group the user chose.
  for (const char* group : {"", "  ", "|", "| \t"}) RemoveProgramGroup(input(group), host);
  EXPECT_TRUE(ReportLines().isEmpty());
  EXPECT_TRUE(dlg.shown.empty());
  EXPECT_FALSE(QDir(path("home/.local/share/applications")).exists());
}

// The "|" before the name marks a group the user chose. Its items are removed without regard to
// the answer; the question decides only whether the group itself goes.
TEST_F(ProgramGroupsTest, GroupChosenByTheUserIsRemovedOnlyWhenConfirmed) {
  const MenuPlaces places = CurrentMenuPlaces();
  CreateProgramGroup(input("Tool"), host);
  // The answer is set before the call, because the question is put while RemoveProgramGroup runs.
  dlg.answer(mrNo);
  RemoveProgramGroup(input("|Tool"), host);
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().kind, "MessageDlg");
  EXPECT_EQ(dlg.last().text, "Icons are removed. Remove Program Group:   \r\n\r\nTool");
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].name, question::kRemoveChosenGroup);
  EXPECT_TRUE(QDir(places.applications).entryList({"korvex-*"}, QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(GroupMenuFile(places, "Tool")));
  // The report is not cleared in this test, so this check has to come before the second removal,
  // which does log the DeleteGroup line.
  EXPECT_FALSE(ReportLines().contains("GI [DeleteGroup(Tool)]"));

  dlg.answer(mrYes);
  // The items went with the first removal, so this run also shows that a group with nothing left
  // to delete is still removed.
  RemoveProgramGroup(input("|Tool"), host);
  EXPECT_TRUE(ReportLines().contains("GI [DeleteGroup(Tool)]"));
  EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, "Tool")));
  EXPECT_FALSE(QFileInfo::exists(GroupDirectoryFile(places, "Tool")));
}

TEST_F(ProgramGroupsTest, RefusedCreateWarnsAndAddsNothing) {
  dlg.expect(box::kGroupNotMade);
  // A plain file takes the place of the menus folder, so the folder cannot be made and the group
  // creation fails.
  writeFile("home/.config/menus", "in the way of the menu folder");
  CreateProgramGroup(input("A)B"), host);
  // The name is quoted in the command because it contains a parenthesis. The refusal is logged
  // once as the command's result and once more, with "**", for the warning shown to the user.
  EXPECT_EQ(ReportLines(), (QStringList{"GI [CreateGroup(\"A)B\")]", "DDE Error: [CreateGroup(\"A)B\")]",
                                        "** DDE Error: [CreateGroup(\"A)B\")]"}));
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Warning");
  EXPECT_EQ(dlg.last().text, "DDE Error: [CreateGroup(\"A)B\")]  ");
  // A refused group ends the work before any item is written.
  EXPECT_FALSE(QDir(path("home/.local/share/applications")).exists());
}

// A name counts only when a line end follows it, so "A\r\nunfinished" gives just "A". Empty lines
// between names are skipped.
TEST_F(ProgramGroupsTest, GroupReplyLines) {
  EXPECT_EQ(GroupNamesFromReply("A\r\n\r\nB\r\n"), (QStringList{"A", "B"}));
  EXPECT_EQ(GroupNamesFromReply("A\r\nunfinished"), QStringList{"A"});
  EXPECT_TRUE(GroupNamesFromReply("").isEmpty());
  EXPECT_TRUE(GroupNamesFromReply("\r\n\r\n").isEmpty());
}

TEST_F(ProgramGroupsTest, DesktopShortcutsForFilesAndFolders) {
  const QString desktop = home() + "/Desktop";
  const QString text = target + "/TOOL.EXE,Tool Program^";
  MakeDesktopLink(text, true, host);
  const QString link = desktop + "/Tool Program.desktop";
  ASSERT_TRUE(QFileInfo::exists(link));
  // Qt holds permissions as four hex digits, for owner, user, group and other; the mask 0x7777
  // keeps the read, write and execute bits of each.
  EXPECT_EQ(QFileInfo(link).permissions() & 0x7777, kMode0755);
  EXPECT_TRUE(PassesDesktopFileValidate(link));
  const QByteArray entry = ReadAll(link);
  EXPECT_EQ(RawValue(entry, "Type"), "Application");
  EXPECT_EQ(RawValue(entry, "Name"), "Tool Program");
  EXPECT_EQ(ParseExec(RawValue(entry, "Exec")), QStringList{target + "/TOOL.EXE"});
  EXPECT_EQ(RawValue(entry, "Path"), target);
  EXPECT_EQ(ReportLines(), QStringList{"DI " + text});
  // Again 16 parts: 150 / 16 is 9.375 and is cut to 9. The check stands before the next shortcut
  // is made, as that would add its own pauses to the list.
  EXPECT_EQ(sleeps, std::vector<int>(16, 9));  // 150 ms

  // A folder line makes its shortcut before the folder exists.
  MakeDesktopLink(target + "/My Data,Tool Data^", true, host);
  const QByteArray folder = ReadAll(desktop + "/Tool Data.desktop");
  EXPECT_TRUE(PassesDesktopFileValidate(desktop + "/Tool Data.desktop"));
  // A folder gets an entry of type Link with a file URL, in which the blank is written as %20,
  // where a program gets an Application entry with Exec.
  EXPECT_EQ(RawValue(folder, "Type"), "Link");
  EXPECT_EQ(RawValue(folder, "URL"), "file://" + target + "/My%20Data");

  // Uninstall passes the output list line; a launcher of the user's with a taken name stays.
  writeFile("home/Desktop/Mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n");
  // An output list line does not hold the full target path, so the launcher is found by the name
  // after the comma.
  MakeDesktopLink("+TOOL.EXE,Tool Program^", false, host);
  MakeDesktopLink("\\.My Data,Tool Data^", false, host);
  MakeDesktopLink("+MINE.EXE,Mine^", false, host);
  EXPECT_EQ(QDir(desktop).entryList(QDir::Files), QStringList{"Mine.desktop"});

  // Names never leave the desktop folder; a text without a comma names no target.
  MakeDesktopLink(target + "/TOOL.EXE,../../evil\nname^", true, host);
  MakeDesktopLink("no comma^", true, host);
  QStringList names = QDir(desktop).entryList(QDir::Files);
  names.sort();
  // In the file name "/" and the line break become "_" and the leading dots are dropped, so
  // "../../evil\nname" ends as "_.._evil_name". The Name value inside the entry keeps the text as
  // typed. The line without a comma has made no file.
  EXPECT_EQ(names, (QStringList{"Mine.desktop", "_.._evil_name.desktop"}));
  EXPECT_TRUE(PassesDesktopFileValidate(desktop + "/_.._evil_name.desktop"));
  EXPECT_EQ(ReadDesktopEntry(desktop + "/_.._evil_name.desktop").value("Name"), "../../evil\nname");
}

// Two products installed into one group, each with its own "Uninstall" item: removing one leaves
// the other's items (and its group) as they were.
TEST_F(ProgramGroupsTest, ProductsSharingAGroupKeepTheirOwnItems) {
  const MenuPlaces places = CurrentMenuPlaces();
  // The two products have the same output lines, item names and group; only the product name and
  // the folder tell their items apart.
  InstallerState alpha = state, beta = state;
  alpha.AppName = "Alpha Tool";
  beta.AppName = "Beta Tool";
  for (const char* product : {"Alpha", "Beta"})
    for (const char* name : {"Setup.exe", "TOOL.EXE"})
      QFile::setPermissions(writeFile(QString("apps/%1/%2").arg(product, name), "#!/bin/sh\n"), kMode0755);
  const QStringList list = {"+SETUP.EXE", "+TOOL.EXE,Tool"};
  // The programs the group's items start.
  const auto started = [&] {
    QStringList programs;
    for (const QString& item : QDir(places.applications).entryList({"korvex-*"}, QDir::Files)) {
      EXPECT_TRUE(PassesDesktopFileValidate(places.applications + "/" + item));
      programs << ParseExec(RawValue(ReadAll(places.applications + "/" + item), "Exec")).value_or(QStringList{}).join(' ');
    }
    programs.sort();
    return programs;
  };
  // "Tools" is a group that the first product creates, while "Utility" is already among the groups
  // before anything is installed.
  for (const QString& group : {QString("Tools"), QString("Utility")}) {
    SCOPED_TRACE(group.toStdString());
    const ProgramGroupInput a{list, path("apps/Alpha"), group, alpha}, b{list, path("apps/Beta"), group, beta};
    CreateProgramGroup(a, host);
    CreateProgramGroup(b, host);
    EXPECT_EQ(started(), (QStringList{path("apps/Alpha/Setup.exe"), path("apps/Alpha/TOOL.EXE"),
                                      path("apps/Beta/Setup.exe"), path("apps/Beta/TOOL.EXE")}));
    RemoveProgramGroup(a, host);
    EXPECT_EQ(started(), (QStringList{path("apps/Beta/Setup.exe"), path("apps/Beta/TOOL.EXE")}));
    // The first removal must not take the group away while the second product still has items in
    // it.
    EXPECT_TRUE(ExistingProgramGroups().contains(group));
    RemoveProgramGroup(b, host);
    EXPECT_TRUE(started().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, group)));
  }
  EXPECT_FALSE(ReportLines().join('\n').contains("DDE Error"));
}

// Folder, group and item names as users type them: blanks, quotes, "$", "%", brackets,
// parentheses, a leading "-", a "\" inside a real folder name. Every item and launcher is valid,
// starts exactly its program through GLib and goes again at uninstall.
TEST_F(ProgramGroupsTest, NamesAsUsersTypeThemMakeWorkingItemsAndLaunchers) {
  if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "gio not installed";
  const MenuPlaces places = CurrentMenuPlaces();
  const QString out = path("started.out");
  // The scripts written below read this variable to learn where to record that they were started.
  setEnv("ARGS_OUT", out);
  struct Case {
    QString folder, group, item;
  };
  // In an Exec value "%" starts a field code and "$", quotes and backslashes need escaping, while
  // the group commands use brackets and parentheses as their own syntax. A name therefore has to
  // survive both notations. In "back\slash" the backslash is part of the folder's name and must
  // not become a separator.
  const QList<Case> cases = {
      {"My Apps", "Suite (2024)", "Tool (beta)"},
      {"it's $HOME", "Notes [old]", "Notes [old]"},
      {"100% sure", "100% Group", "50% off"},
      {"5\" Disk", "Say \"hi\"", "5\" Disk (b)"},
      {"Tool (beta) [old]", "[Group]", "((x"},
      {"-lead", "-Group", "-Item"},
      {"back\\slash", "a\\b", "c\\d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    const QString folder = path("apps/" + c.folder);
    // Each program records its own path, $0. It writes to a second file and then renames it, so
    // the output file never appears half written.
    for (const char* name : {"Setup.exe", "TOOL.EXE"})
      QFile::setPermissions(writeFile("apps/" + c.folder + "/" + name,
                                      "#!/bin/sh\nprintf '%s' \"$0\" > \"$ARGS_OUT.tmp\" && mv \"$ARGS_OUT.tmp\" \"$ARGS_OUT\"\n"),
                            kMode0755);
    const QStringList list = {"+SETUP.EXE", "+TOOL.EXE," + c.item + "^"};
    const ProgramGroupInput in{list, folder, c.group, state};
    // Cleared for each case, so that an error line can only come from the names being tried.
    ClearReport();
    CreateProgramGroup(in, host);
    EXPECT_FALSE(ReportLines().join('\n').contains("DDE Error")) << ReportLines().join('\n').toStdString();
    EXPECT_TRUE(dlg.shown.empty());
    EXPECT_TRUE(ExistingProgramGroups().contains(c.group));

    const QString itemFile = GroupItemFile(places, c.group, c.item, state.AppName);
    ASSERT_TRUE(QFileInfo::exists(itemFile));
    EXPECT_TRUE(PassesDesktopFileValidate(itemFile));
    EXPECT_TRUE(PassesDesktopFileValidate(GroupItemFile(places, c.group, "Uninstall", state.AppName)));
    EXPECT_EQ(ReadDesktopEntry(itemFile).value("Name"), c.item);
    EXPECT_EQ(ProgramArgv(ParseExec(RawValue(ReadAll(itemFile), "Exec"))), QStringList{folder + "/TOOL.EXE"});
    // Compares the path the started program recorded with the expected one, which shows that the
    // Exec value also works when GLib, and not only the test's own parser, reads it.
    EXPECT_EQ(LaunchWithGio(itemFile, out), (folder + "/TOOL.EXE").toUtf8());

    // The launcher the installation makes for the line: the full target path, then the rest.
    MakeDesktopLink(folder + "/TOOL.EXE," + c.item + "^", true, host);
    const QString link = DesktopLinkFile(c.item);
    ASSERT_TRUE(QFileInfo::exists(link));
    EXPECT_TRUE(PassesDesktopFileValidate(link));
    EXPECT_EQ(ProgramArgv(ParseExec(RawValue(ReadAll(link), "Exec"))), QStringList{folder + "/TOOL.EXE"});
    EXPECT_EQ(ReadDesktopEntry(link).value("Path"), folder);
    EXPECT_EQ(LaunchWithGio(link, out), (folder + "/TOOL.EXE").toUtf8());

    // The removal gets the same input as the creation, and the launcher is removed by the output
    // list line, not by the full path it was made from.
    RemoveProgramGroup(in, host);
    MakeDesktopLink(list.last(), false, host);
    EXPECT_FALSE(ReportLines().join('\n').contains("DDE Error"));
    EXPECT_TRUE(QDir(places.applications).entryList({"korvex-*"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, c.group)));
    EXPECT_FALSE(QFileInfo::exists(link));
  }
}

// A link planted at the launcher's name is replaced; the user's file it pointed to keeps its
// content and mode (it does not become an executable launcher).
TEST_F(ProgramGroupsTest, LauncherReplacesALinkPlantedAtItsName) {
  const QString mine = writeFile("home/notes.txt", "mine\n");
  // The mode is set to a known value without execute bits, so a change made through the link would
  // show.
  QFile::setPermissions(mine, kMode0644);
  QDir().mkpath(home() + "/Desktop");
  // Stops the test if the link cannot be made, since the checks after it would then pass without a
  // link ever being replaced.
  ASSERT_TRUE(QFile::link(mine, home() + "/Desktop/Tool Program.desktop"));
  MakeDesktopLink(target + "/TOOL.EXE,Tool Program^", true, host);
  EXPECT_EQ(readFile("home/notes.txt"), "mine\n");
  EXPECT_EQ(QFileInfo(mine).permissions() & 0x7777, kMode0644);
  const QFileInfo link(home() + "/Desktop/Tool Program.desktop");
  // QFileInfo reports the permissions of a link's target, so this check is what makes the mode
  // read next the launcher's own.
  EXPECT_FALSE(link.isSymLink());
  EXPECT_EQ(link.permissions() & 0x7777, kMode0755);
  EXPECT_EQ(ParseExec(RawValue(ReadAll(link.filePath()), "Exec")), QStringList{target + "/TOOL.EXE"});
}
