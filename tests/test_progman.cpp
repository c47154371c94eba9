// The Program Manager command language over the freedesktop menu.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QRegularExpression>

#include "DesktopChecks.h"
#include "platform/AppFolders.h"
#include "platform/DesktopEntry.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"

using namespace desktop_checks;

// Feeds bracketed command macros to an interpreter and reads back the menu files they leave in a
// sandbox. The usual path runs from CurrentMenuPlaces, which names the three menu folders, through
// Execute or Request on a Progman object, to the files found again by GroupItemFile, GroupMenuFile
// and GroupDirectoryFile. The current group and the product belong to one Progman, while the
// groups themselves live in the files and can be found by a fresh object. SetUp has to choose the
// per-user folders before a test asks for the places.
class ProgmanTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    SetMachineWideOverride(false);
  }

  // An executable script standing for an installed program.
  QString program(const QString& rel) {
    const QString file = writeFile(rel, "#!/bin/sh\n");
    QFile::setPermissions(file, kMode0755);
    return file;
  }

  // Every file below the sandbox, relative to it.
  QStringList allFiles() const {
    QStringList files;
    // QDir::Hidden is needed twice over: it lists dot files, and it lets the iterator go down into
    // .local and .config, where the menu files lie. Directories themselves are not listed, so an
    // empty folder left behind makes no difference to a comparison.
    QDirIterator it(path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(path()).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  // Checks every file the server wrote and returns the items' values by Name.
  void expectValidFiles(const MenuPlaces& places) {
    // Takes the files by their korvex- prefix, so entries a test plants under other names are not
    // validated. A folder that does not exist gives an empty list and passes, which lets tests on
    // main categories call this too, where no menu or directory file is made.
    for (const QString& dir : {places.applications, places.directories})
      for (const QString& name : QDir(dir).entryList({"korvex-*"}, QDir::Files))
        EXPECT_TRUE(PassesDesktopFileValidate(dir + "/" + name)) << name.toStdString();
    for (const QString& name : QDir(places.mergedMenus).entryList({"korvex-*.menu"}, QDir::Files)) {
      const MenuFragment menu = ReadMenuFragment(places.mergedMenus + "/" + name);
      EXPECT_TRUE(menu.wellFormed && menu.hasDoctype) << name.toStdString();
      EXPECT_EQ(menu.rootName, "Applications");
      EXPECT_EQ(menu.submenus, 1);
      EXPECT_EQ(menu.menuName + ".menu", name);
      EXPECT_EQ(menu.directory, menu.menuName + ".directory");
      EXPECT_TRUE(QFileInfo::exists(places.directories + "/" + menu.directory));
      // mid(7) drops the seven characters of "korvex-", so korvex-tool must include the category
      // X-Korvex-tool. The items of the group carry the same category in their Categories key; if
      // the two drifted apart, the submenu would come out empty.
      EXPECT_EQ(menu.categories, QStringList{"X-Korvex-" + menu.menuName.mid(7)});
    }
  }
};

TEST_F(ProgmanTest, ParsesTheCommandLanguage) {
  struct Case {
    QString macro;
    QList<ProgmanCommand> commands;
  };
  // args holds the values with enclosing quotes taken off, rawArgs the same arguments as written,
  // with just the outer blanks gone. In the macro with /x,y/setup.exe the quoted comma does not
  // split, and the two commas in a row give an empty third argument, so four come out. Empty
  // parentheses, as in Other(), mean no arguments and not one empty argument.
  const QList<Case> cases = {
      {"[CreateGroup(Tool)]\r\n", {{"CreateGroup", {"Tool"}, {"Tool"}}}},
      {"[AddItem(\"C:\\Apps\\Tool\\TOOL.EXE\",Tool Program)]",
       {{"AddItem", {"C:\\Apps\\Tool\\TOOL.EXE", "Tool Program"}, {"\"C:\\Apps\\Tool\\TOOL.EXE\"", "Tool Program"}}}},
      {"[AddItem(\"/a b/Setup.exe\" /d,Edit Design ...)]",
       {{"AddItem", {"\"/a b/Setup.exe\" /d", "Edit Design ..."}, {"\"/a b/Setup.exe\" /d", "Edit Design ..."}}}},
      {"[AddItem(\"/x,y/setup.exe\",Uninstall,,1)]",
       {{"AddItem", {"/x,y/setup.exe", "Uninstall", "", "1"}, {"\"/x,y/setup.exe\"", "Uninstall", "", "1"}}}},
      {" [ShowGroup( nonexist , 1 )]\r\n[ReloadGroup(Tool)] ",
       {{"ShowGroup", {"nonexist", "1"}, {"nonexist", "1"}}, {"ReloadGroup", {"Tool"}, {"Tool"}}}},
      {"[ExitProgman][Other()]", {{"ExitProgman", {}, {}}, {"Other", {}, {}}}},
      {"[AddItem(\"a(b)[c],d\",x)]", {{"AddItem", {"a(b)[c],d", "x"}, {"\"a(b)[c],d\"", "x"}}}},
      // A quote inside quotes is doubled; quotes that do not enclose the whole argument stay.
      {"[CreateGroup(\"Notes \"\"old\"\" [x]\")]", {{"CreateGroup", {"Notes \"old\" [x]"}, {"\"Notes \"\"old\"\" [x]\""}}}},
      {"[AddItem(\"/a\"\"b/x\" /d,\"Tool (beta)\")]",
       {{"AddItem", {"\"/a\"\"b/x\" /d", "Tool (beta)"}, {"\"/a\"\"b/x\" /d", "\"Tool (beta)\""}}}},
      {"[AddItem(\"a\" \"b\",\"\")]", {{"AddItem", {"\"a\" \"b\"", ""}, {"\"a\" \"b\"", "\"\""}}}},
      // Line ends around an argument are blanks too.
      {"[AddItem(\r\n\"/a b\"\r\n,\tx )]", {{"AddItem", {"/a b", "x"}, {"\"/a b\"", "x"}}}},
  };
  for (const Case& c : cases) {
    QList<ProgmanCommand> parsed;
    ASSERT_TRUE(ParseProgmanMacro(c.macro, parsed)) << c.macro.toStdString();
    ASSERT_EQ(parsed.size(), c.commands.size()) << c.macro.toStdString();
    for (qsizetype i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].name, c.commands[i].name);
      EXPECT_EQ(parsed[i].args, c.commands[i].args) << c.macro.toStdString();
      EXPECT_EQ(parsed[i].rawArgs, c.commands[i].rawArgs) << c.macro.toStdString();
    }
  }
  // Refused are blank input, text outside the brackets, a missing bracket or parenthesis, an
  // unclosed quote and a command name that is empty or has a blank in it. Bare parentheses inside
  // an argument are refused too: a(b) has to be quoted.
  for (const char* bad : {"", "  \r\n", "CreateGroup(x)", "[CreateGroup(x)", "[CreateGroup(x]", "[CreateGroup(a)b)]",
                             "[CreateGroup(\"x)]", "[(x)]", "[Create Group(x)]", "[CreateGroup(a(b))]",
                             "[CreateGroup(x)] junk", "[CreateGroup(x)]]"}) {
    QList<ProgmanCommand> parsed;
    EXPECT_FALSE(ParseProgmanMacro(bad, parsed)) << bad;
  }
}

// Any name, quoted for the server, arrives whole, and command lines keep quotes and backslashes
// of real paths.
TEST_F(ProgmanTest, QuotedArgumentsCarryAnyName) {
  // Besides ordinary names the list has those that clash with the syntax: brackets, parentheses,
  // commas, and quotes at the ends, where the parser would take them for enclosing ones. Sent
  // bare, "x" would come back as x, so ProgmanArgument has to quote it and double the inner
  // quotes.
  const QStringList names = {"Tool", "Tool (beta)", "Notes [old]", "Suite (2024)", "5\" Disk", "\"x\"", "a,b",
                             "-lead", "$HOME `x`", "100%", "back\\slash", "((", "]", "\"\"", "\"", "a \"b\" (c)"};
  for (const QString& name : names) {
    QList<ProgmanCommand> parsed;
    ASSERT_TRUE(ParseProgmanMacro("[CreateGroup(" + ProgmanArgument(name) + ")]", parsed)) << name.toStdString();
    EXPECT_EQ(parsed.value(0).args, QStringList{name});
    // The list from the first parse is passed in again, and value(0) must now be the AddItem, so a
    // parse has to replace earlier contents and not append to them. The path is followed by /d, so
    // its quotes enclose just a part of the argument and stay in it for SplitItemCommandLine to
    // take off.
    ASSERT_TRUE(ParseProgmanMacro("[AddItem(" + QuotedProgmanArgument("/opt/" + name) + " /d," + ProgmanArgument(name) + ")]",
                                  parsed));
    EXPECT_EQ(parsed.value(0).args.value(1), name);
    EXPECT_EQ(SplitItemCommandLine(parsed.value(0).rawArgs.value(0)), (QStringList{"/opt/" + name, "/d"}));
  }
  EXPECT_EQ(ProgmanArgument("Tool Program"), "Tool Program");  // plain names stay as they are
  // Splitting undoes double quotes alone. Backslashes and single quotes are ordinary characters,
  // and "" gives an empty word that still counts. The three quotes after q are one doubled quote
  // and the closing one, which gives q".
  const QList<std::pair<QString, QStringList>> lines = {
      {"\"/a b/x\" /d", {"/a b/x", "/d"}},
      {"/a\\b\\x.exe", {"/a\\b\\x.exe"}},
      {"\"\" x", {"", "x"}},
      {"\"q\"\"\" \t'y'", {"q\"", "'y'"}},
  };
  for (const auto& [line, words] : lines) EXPECT_EQ(SplitItemCommandLine(line), words) << line.toStdString();
}

TEST_F(ProgmanTest, GroupItemsAndRemovalLeaveOtherEntriesAlone) {
  const MenuPlaces places = CurrentMenuPlaces();
  EXPECT_EQ(places.applications, path("home/.local/share/applications"));
  EXPECT_EQ(places.mergedMenus, path("home/.config/menus/applications-merged"));
  // The user's own menu content.
  writeFile("home/.local/share/applications/firefox.desktop", "[Desktop Entry]\nType=Application\nName=F\nExec=f\n");
  // Named like an item of ours, but not made by us.
  writeFile("home/.local/share/applications/korvex-" + SafeIdPart("My Tools") + "-own.desktop",
            "[Desktop Entry]\nType=Application\nName=Own\nExec=own\n");
  writeFile("home/.config/menus/applications-merged/user-other.menu", "<Menu/>");
  writeFile("home/.local/share/desktop-directories/user-other.directory", "[Desktop Entry]\nType=Directory\nName=O\n");
  const QStringList before = allFiles();

  const QString tool = program("apps/My Tools/tool");
  const QString setup = program("apps/My Tools/Setup.exe");
  writeFile("apps/My Tools/DOC/MANUAL.PDF", "%PDF-1.4\n");

  Progman progman;
  ASSERT_TRUE(progman.Execute("[CreateGroup(My Tools)]\r\n"));
  EXPECT_EQ(progman.currentGroup(), "My Tools");
  ASSERT_TRUE(progman.Execute("[AddItem(\"" + tool + "\",Tool 100% \"Pro\")]\r\n"));
  // The path is given in lower case while the file is apps/My Tools/DOC/MANUAL.PDF. The entry read
  // back further down has the real spelling, both in its command and in the item name MANUAL, so
  // the lookup has to go by the names on disk.
  ASSERT_TRUE(progman.Execute("[AddItem(\"" + path("apps/my tools/doc/manual.pdf") + "\")]"));
  ASSERT_TRUE(progman.Execute("[AddItem(\"" + setup + "\",Uninstall,,1)]"));
  ASSERT_TRUE(progman.Execute("[AddItem(\"" + setup + "\" /d,Edit Design ...)]"));
  expectValidFiles(places);

  const auto item = [&](const QString& name) {
    return ReadAll(GroupItemFile(places, "My Tools", name));
  };
  const QByteArray toolEntry = item("Tool 100% \"Pro\"");
  EXPECT_EQ(ParseExec(RawValue(toolEntry, "Exec")), QStringList{tool});
  EXPECT_EQ(RawValue(toolEntry, "Name"), "Tool 100% \"Pro\"");
  EXPECT_EQ(RawValue(toolEntry, "Path"), path("apps/My Tools"));
  const QString category = "X-Korvex-" + SafeIdPart("My Tools") + ";";
  EXPECT_EQ(RawValue(toolEntry, "Categories"), category);
  // An item without a name is named after its file; a document is opened, not run.
  const QByteArray manual = item("MANUAL");
  EXPECT_EQ(ParseExec(RawValue(manual, "Exec")), (QStringList{"xdg-open", path("apps/My Tools/DOC/MANUAL.PDF")}));
  EXPECT_EQ(RawValue(item("Uninstall"), "Icon"), "edit-delete");
  EXPECT_EQ(ParseExec(RawValue(item("Edit Design ..."), "Exec")), (QStringList{setup, "/d"}));

  // The reply is one name per line, each ended by a line end, with the group made here first and
  // the main categories after it. An unknown request gives no value, which differs from an empty
  // reply.
  const auto groups = progman.Request("Groups");
  ASSERT_TRUE(groups.has_value());
  EXPECT_TRUE(groups->startsWith("My Tools\r\n"));
  EXPECT_TRUE(groups->endsWith("Utility\r\n"));
  EXPECT_FALSE(progman.Request("Other").has_value());

  // Names compare without case; a missing item is no error.
  ASSERT_TRUE(progman.Execute("[ReloadGroup(MY TOOLS)][DeleteItem(uninstall)][DeleteItem(Not there)]"));
  EXPECT_FALSE(QFileInfo::exists(GroupItemFile(places, "My Tools", "Uninstall")));
  EXPECT_TRUE(QFileInfo::exists(GroupItemFile(places, "My Tools", "MANUAL")));
  // Also removes the items still in the group: the tool, MANUAL and Edit Design entries have not
  // been deleted by name. The planted korvex- file with the -own name stays, so the prefix alone
  // cannot decide what goes.
  ASSERT_TRUE(progman.Execute("[DeleteGroup(My Tools)]"));
  QStringList expected =
      before + QStringList{"apps/My Tools/DOC/MANUAL.PDF", "apps/My Tools/Setup.exe", "apps/My Tools/tool"};
  expected.sort();
  EXPECT_EQ(allFiles(), expected) << allFiles().join(' ').toStdString();
  EXPECT_TRUE(progman.currentGroup().isEmpty());
}

TEST_F(ProgmanTest, MainCategoryGroupUsesThatMenuAndKeepsIt) {
  const MenuPlaces places = CurrentMenuPlaces();
  writeFile("home/.local/share/applications/calc.desktop",
            "[Desktop Entry]\nType=Application\nName=Calc\nExec=calc\nCategories=Utility;\n");
  const QString tool = program("apps/tool");
  Progman progman;
  ASSERT_TRUE(progman.Execute("[CreateGroup(utility)][AddItem(\"" + tool + "\",Tool)]"));
  EXPECT_FALSE(QDir(places.mergedMenus).exists());
  EXPECT_FALSE(QDir(places.directories).exists());
  EXPECT_EQ(RawValue(ReadAll(GroupItemFile(places, "Utility", "Tool")), "Categories"), "Utility;");
  ASSERT_TRUE(progman.Execute("[CreateGroup(Audio)][AddItem(\"" + tool + "\",Player)]"));
  // The menu specification asks an entry with Audio to list AudioVideo as well, so one group name
  // gives two categories here.
  EXPECT_EQ(RawValue(ReadAll(GroupItemFile(places, "Audio", "Player")), "Categories"), "AudioVideo;Audio;");
  expectValidFiles(places);

  // Another product's item in the same category.
  ASSERT_TRUE(progman.Execute("[CreateGroup(Utility)][AddItem(\"" + tool + "\",Other)]"));

  // An uninstall removes its own items, then the group: the category and the others' items stay.
  ASSERT_TRUE(progman.Execute("[ReloadGroup(Utility)][DeleteItem(Tool)][DeleteGroup(Utility)]"));
  ASSERT_TRUE(progman.Execute("[ReloadGroup(Audio)][DeleteItem(Player)][DeleteGroup(Audio)]"));
  QStringList left = QDir(places.applications).entryList(QDir::Files);
  left.sort();
  EXPECT_EQ(left, (QStringList{"calc.desktop", QFileInfo(GroupItemFile(places, "Utility", "Other")).fileName()}));
  EXPECT_TRUE(progman.Request("Groups")->contains("\r\nUtility\r\n"));
}

TEST_F(ProgmanTest, RefusesWhatIsMalformedAndRunsNothingOfIt) {
  const MenuPlaces places = CurrentMenuPlaces();
  Progman progman;
  EXPECT_FALSE(progman.Execute("[AddItem(\"/bin/true\",x)]"));  // no current group yet
  EXPECT_FALSE(progman.Execute("[CreateGroup()]"));
  EXPECT_FALSE(progman.Execute("[CreateGroup( )]"));
  EXPECT_FALSE(progman.Execute("[Frobnicate(x)]"));
  // The closing parenthesis of the second command is missing. The macro is parsed as a whole
  // before a command runs, so the valid first command has no effect either and no menu file for A
  // appears.
  EXPECT_FALSE(progman.Execute("[CreateGroup(A)][CreateGroup(B]"));
  EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, "A")));
  // A refused command stops the macro there.
  EXPECT_FALSE(progman.Execute("[CreateGroup(A)][Frobnicate(x)][CreateGroup(B)]"));
  // Here the macro parses, so the commands run one by one: A stays made, Frobnicate is refused,
  // and B is not reached. There is no rollback of the commands before the refused one.
  EXPECT_TRUE(QFileInfo::exists(GroupMenuFile(places, "A")));
  EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, "B")));
  // A known group becomes current on ShowGroup; an unknown one is accepted and changes nothing.
  EXPECT_TRUE(progman.Execute("[ShowGroup(nonexist,1)]"));
  EXPECT_EQ(progman.currentGroup(), "A");
  // A group whose menu cannot be written is refused.
  QDir(path("home/.config/menus")).removeRecursively();
  // A plain file where the menus folder belongs makes it impossible to create applications-merged
  // below it, even in a test run as root, whom a missing write permission would not stop.
  writeFile("home/.config/menus", "in the way");
  EXPECT_FALSE(progman.Execute("[CreateGroup(C)]"));
  EXPECT_FALSE(QFileInfo::exists(GroupDirectoryFile(places, "C")));
}

TEST_F(ProgmanTest, HostileNamesNeverLeaveTheMenuFolders) {
  const MenuPlaces places = CurrentMenuPlaces();
  const QString tool = program("apps/tool");
  // The last name is written as two literals because a hex escape takes in as many hex digits as
  // follow: in one literal, \x1f and the c of ctl would be read together as \x1fc.
  const QStringList groups = {"../../../escape", "line\nbreak [Desktop Entry]", "it's ; semi", ".hidden",
                              "a/b\\c", "\x01\x1f" "ctl"};
  for (const QString& group : groups) {
    Progman progman;
    ASSERT_TRUE(progman.Execute("[CreateGroup(\"" + group + "\")]")) << group.toStdString();
    ASSERT_TRUE(progman.Execute("[AddItem(\"" + tool + "\",\"../" + group + "\")]")) << group.toStdString();
    const auto values = ReadDesktopEntry(GroupItemFile(places, group, "../" + group));
    // The Name key keeps slashes, dots, tabs and line breaks, while the other control characters
    // below the blank are taken out. For the last group the item name is "../", the two control
    // characters and ctl, and it must read back as ../ctl. Turning the name into a file name is a
    // separate matter, checked by the folder prefixes below.
    EXPECT_EQ(values.value("Name"), "../" + QString(group).remove(QRegularExpression("[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f]")));
  }
  expectValidFiles(places);
  for (const QString& file : allFiles())
    EXPECT_TRUE(file.startsWith("apps/") || file.startsWith("home/.local/share/applications/korvex-") ||
                file.startsWith("home/.local/share/desktop-directories/korvex-") ||
                file.startsWith("home/.config/menus/applications-merged/korvex-"))
        << file.toStdString();
  // The group list keeps each name on its line.
  const QString reply = *Progman().Request("Groups");
  // A line break in a group name would split it into two groups for a reader of the reply, so it
  // is turned into a blank. The test does not fix the order of the groups, hence the second check
  // for the name on the first line.
  EXPECT_TRUE(reply.contains("\r\nline break [Desktop Entry]\r\n") || reply.startsWith("line break [Desktop Entry]\r\n"));

  for (const QString& group : groups) ASSERT_TRUE(Progman().Execute("[DeleteGroup(\"" + group + "\")]"));
  EXPECT_EQ(allFiles(), QStringList{"apps/tool"});
}

// The items of different products in one group are different files; each product's commands touch
// only its own, and the group goes with the last product's items.
TEST_F(ProgmanTest, ProductsKeepTheirOwnItems) {
  const MenuPlaces places = CurrentMenuPlaces();
  const QString a = program("apps/A/Setup.exe"), b = program("apps/B/Setup.exe");
  for (const QString& group : {QString("Tools"), QString("Utility")}) {
    SCOPED_TRACE(group.toStdString());
    Progman first, second;
    first.setProduct("Alpha");
    second.setProduct("Beta");
    ASSERT_TRUE(first.Execute("[CreateGroup(" + group + ")][AddItem(\"" + a + "\",Uninstall,,1)]"));
    ASSERT_TRUE(second.Execute("[CreateGroup(" + group + ")][AddItem(\"" + b + "\",Uninstall,,1)]"));
    expectValidFiles(places);
    EXPECT_EQ(ParseExec(RawValue(ReadAll(GroupItemFile(places, group, "Uninstall", "Alpha")), "Exec")), QStringList{a});
    EXPECT_EQ(ParseExec(RawValue(ReadAll(GroupItemFile(places, group, "Uninstall", "Beta")), "Exec")), QStringList{b});
    // Alpha deletes the group while Beta's item is still in it. The command is accepted, yet the
    // group stays in the list and Beta's file is the one entry left.
    ASSERT_TRUE(first.Execute("[ReloadGroup(" + group + ")][DeleteItem(Uninstall)][DeleteGroup(" + group + ")]"));
    EXPECT_EQ(QDir(places.applications).entryList(QDir::Files),
              QStringList{QFileInfo(GroupItemFile(places, group, "Uninstall", "Beta")).fileName()});
    EXPECT_TRUE(second.Request("Groups")->contains(group + "\r\n"));
    ASSERT_TRUE(second.Execute("[ReloadGroup(" + group + ")][DeleteItem(Uninstall)][DeleteGroup(" + group + ")]"));
    EXPECT_TRUE(QDir(places.applications).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(GroupMenuFile(places, group)));
    EXPECT_FALSE(QFileInfo::exists(GroupDirectoryFile(places, group)));
  }
}

// Desktops without submenus (GNOME Shell) show items loose: each says its group, and the
// installer's own "Uninstall" names its product. Its file keeps the item's name, so the uninstall
// finds it by that name.
TEST_F(ProgmanTest, LooseItemsSayTheirGroupAndProduct) {
  const MenuPlaces places = CurrentMenuPlaces();
  const QString setup = program("apps/Setup.exe"), tool = program("apps/tool");
  Progman progman;
  progman.setProduct("Demo Notes");
  ASSERT_TRUE(progman.Execute("[CreateGroup(My Tools)][AddItem(\"" + setup + "\",Uninstall,,1)][AddItem(\"" + tool +
                              "\")][AddItem(\"" + setup + "\",Remove it)]"));
  ASSERT_TRUE(progman.Execute("[CreateGroup(my tools)][AddItem(\"" + setup + "\",Other)][AddItem(\"" + tool +
                              "\",My tools)]"));
  expectValidFiles(places);
  // The last row has an item named as its group apart from the case, so the comparison that leaves
  // the comment out has to go without case.
  const struct {
    const char* item;
    const char* name;
    const char* comment;
  } cases[] = {{"Uninstall", "Uninstall Demo Notes", "My Tools"},
               {"tool", "tool", "My Tools"},
               {"Remove it", "Remove it", "My Tools"},  // the name the group was made with
               {"Other", "Other", "My Tools"},
               {"My tools", "My tools", ""}};  // no comment that repeats the name
  for (const auto& c : cases) {
    const QByteArray entry = ReadAll(GroupItemFile(places, "My Tools", c.item, "Demo Notes"));
    EXPECT_EQ(RawValue(entry, "Name"), c.name);
    EXPECT_EQ(RawValue(entry, "Comment"), c.comment) << c.item;
  }
  ASSERT_TRUE(progman.Execute("[ReloadGroup(My Tools)][DeleteItem(Uninstall)]"));
  EXPECT_FALSE(QFileInfo::exists(GroupItemFile(places, "My Tools", "Uninstall", "Demo Notes")));
}

// The names the desktop's menu shows for its categories ("Accessories" for Utility) are that
// menu: a group given such a name makes no menu of its own, and the groups list them by those names.
TEST_F(ProgmanTest, GroupNamedAsTheMenuShowsACategoryUsesThatMenu) {
  writeFile("sys/usr/share/desktop-directories/Utility.directory",
            "[Desktop Entry]\nType=Directory\nName=Accessories\nName[de]=Zubeh\xc3\xb6r\n");
  writeFile("sys/usr/share/desktop-directories/System-Tools.directory",
            "[Desktop Entry]\nType=Directory\nName=System Tools\n");
  setEnv("LANG", "de_DE.UTF-8");
  // These three variables take precedence over LANG, so a value from the environment of the test
  // run would choose another language.
  unsetEnv("LANGUAGE");
  unsetEnv("LC_ALL");
  unsetEnv("LC_MESSAGES");
  const MenuPlaces places = CurrentMenuPlaces();
  const QString tool = program("apps/tool");
  Progman progman;
  for (const QString& group : {QString("Accessories"), QString("ZUBEH\u00d6R"), QString("System Tools")}) {
    SCOPED_TRACE(group.toStdString());
    ASSERT_TRUE(progman.Execute("[CreateGroup(" + group + ")][AddItem(\"" + tool + "\",Tool)]"));
    EXPECT_FALSE(QDir(places.mergedMenus).exists());
    EXPECT_FALSE(QDir(places.directories).exists());
    const QString category = group == "System Tools" ? "System;" : "Utility;";
    EXPECT_EQ(RawValue(ReadAll(GroupItemFile(places, group, "Tool")), "Categories"), category);
    ASSERT_TRUE(progman.Execute("[ReloadGroup(" + group + ")][DeleteItem(Tool)][DeleteGroup(" + group + ")]"));
  }
  // A name of no menu is a group of its own.
  ASSERT_TRUE(progman.Execute("[CreateGroup(Accessory)][AddItem(\"" + tool + "\",Tool)]"));
  EXPECT_TRUE(QFileInfo::exists(GroupMenuFile(places, "Accessory")));

  // Listed by the shown names in the user's language, each once; categories without a file by
  // their own.
  ASSERT_TRUE(progman.Execute("[CreateGroup(Internet)]"));  // ours, named like no menu here
  const QStringList names = progman.Request("Groups")->split("\r\n", Qt::SkipEmptyParts);
  EXPECT_TRUE(names.contains("Zubeh\u00f6r"));
  EXPECT_TRUE(names.contains("System Tools"));
  EXPECT_TRUE(names.contains("Network"));
  EXPECT_TRUE(names.contains("Accessory"));
  EXPECT_EQ(names.count("Internet"), 1);
  EXPECT_FALSE(names.contains("Utility"));
  EXPECT_FALSE(names.contains("System"));
}

// Links planted at the names of a group's files are replaced; the files they point to stay as
// they were.
TEST_F(ProgmanTest, LinksAtTheMenuNamesAreNotWrittenThrough) {
  const MenuPlaces places = CurrentMenuPlaces();
  const QString tool = program("apps/tool");
  const QStringList files = {GroupMenuFile(places, "Tools"), GroupDirectoryFile(places, "Tools"),
                             GroupItemFile(places, "Tools", "Tool")};
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString mine = writeFile(QString("mine/%1.txt").arg(i), "mine\n");
    // This mode differs from the 0644 that menu files get, so a permission change made through the
    // link would show as well as a change of content.
    QFile::setPermissions(mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().mkpath(QFileInfo(files[i]).path());
    ASSERT_TRUE(QFile::link(mine, files[i]));
  }
  ASSERT_TRUE(Progman().Execute("[CreateGroup(Tools)][AddItem(\"" + tool + "\",Tool)]"));
  expectValidFiles(places);
  for (qsizetype i = 0; i < files.size(); ++i) {
    EXPECT_FALSE(QFileInfo(files[i]).isSymLink()) << files[i].toStdString();
    // Qt gives one hex digit of permission bits each to owner, user, group and others, and the
    // mask 0x7777 keeps the read, write and execute bits of the four.
    EXPECT_EQ(QFileInfo(files[i]).permissions() & 0x7777, kMode0644);
    EXPECT_EQ(readFile(QString("mine/%1.txt").arg(i)), "mine\n");
    // The file was set with the owner bits alone; Qt adds the user bits on reading, for the user
    // running the test, who owns the file.
    EXPECT_EQ(QFileInfo(path(QString("mine/%1.txt").arg(i))).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
  }
}

TEST_F(ProgmanTest, MachineWidePlacesWhenRunAsRoot) {
  SetMachineWideOverride(true);
  const MenuPlaces places = CurrentMenuPlaces();
  EXPECT_EQ(places.applications, systemRoot() + "/usr/local/share/applications");
  EXPECT_EQ(places.directories, systemRoot() + "/usr/local/share/desktop-directories");
  EXPECT_EQ(places.mergedMenus, systemRoot() + "/etc/xdg/menus/applications-merged");
  const QString tool = program("apps/tool");
  ASSERT_TRUE(Progman().Execute("[CreateGroup(Tool)][AddItem(\"" + tool + "\",Tool)]"));
  // Folders made on the way have to be open to other users, and the entries readable by them, or a
  // machine-wide menu would work for root alone.
  EXPECT_EQ(QFileInfo(systemRoot() + "/etc/xdg/menus").permissions() & 0x7777, kMode0755);
  EXPECT_EQ(QFileInfo(GroupItemFile(places, "Tool", "Tool")).permissions() & 0x7777, kMode0644);
  expectValidFiles(places);
  EXPECT_FALSE(QDir(path("home/.local/share/applications")).exists());
}

// An app folder keeps what the user put into it, in its place, and holds exactly the group's
// items of its own.
TEST(AppFolderApps, OwnItemsFollowTheGroupOthersStay) {
  // Ownership goes by this prefix, and its closing hyphen matters: korvex-tools_x-1-a.desktop
  // begins with korvex-tools but not with korvex-tools-, so it counts as another group's and
  // stays.
  const QString own = "korvex-tools-";
  // Entries that stay keep their order, own entries missing from the items drop out, new ones go
  // to the end, and a repeated entry is kept once. In the second row old is dropped, a and gedit
  // keep their places, and c is appended.
  const struct {
    QStringList current, items, merged;
  } cases[] = {
      {{}, {"korvex-tools-a.desktop", "korvex-tools-b.desktop"}, {"korvex-tools-a.desktop", "korvex-tools-b.desktop"}},
      {{"korvex-tools-a.desktop", "gedit.desktop", "korvex-tools-old.desktop"},
       {"korvex-tools-a.desktop", "korvex-tools-c.desktop"},
       {"korvex-tools-a.desktop", "gedit.desktop", "korvex-tools-c.desktop"}},
      {{"gedit.desktop", "korvex-tools-a.desktop", "gedit.desktop"}, {}, {"gedit.desktop"}},
      {{"korvex-tools-a.desktop"}, {}, {}},
      // Another group's items are not ours.
      {{"korvex-tools_x-1-a.desktop"}, {}, {"korvex-tools_x-1-a.desktop"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MergedFolderApps(c.current, own, c.items), c.merged) << c.current.join(' ').toStdString();
}
