// An output list line taken apart: its kind, stored name, item text, desktop mark, and where it
// installs. Every run and distribution reads lines through these, so a fault here moves or loses
// files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

#include "core/OutputLine.h"
#include "core/SourceFolder.h"

namespace {

const char* KindName(LineKind kind) {
  switch (kind) {
    case LineKind::Other: return "Other";
    case LineKind::Folder: return "Folder";
    case LineKind::DeleteOld: return "DeleteOld";
    case LineKind::Copy: return "Copy";
    case LineKind::UninstallOnly: return "UninstallOnly";
    case LineKind::AutoRun: return "AutoRun";
  }
  return "?";
}

}  // namespace

// "." names a file the uninstall deletes but no distribution carries: the size check, the ZIP
// list and the disks must not look for it, the uninstall must remove it.
TEST(OutputLine, KindsAndWhichOnesCopyOrNameAFile) {
  const struct {
    const char* line;
    LineKind kind;
    bool copies, namesFile;
  } cases[] = {
      {"+a", LineKind::Copy, true, true},           {"-a", LineKind::Copy, true, true},
      {"=a", LineKind::Copy, true, true},           {"~a", LineKind::Copy, true, true},
      {"*a", LineKind::Copy, true, true},           {"\"a", LineKind::Copy, true, true},
      {".a", LineKind::UninstallOnly, false, true}, {"!a", LineKind::DeleteOld, false, false},
      {">a", LineKind::AutoRun, false, false},      {"\\.a", LineKind::Folder, false, false},
      {"\\*a", LineKind::Folder, false, false},     {"\\\\a", LineKind::Folder, false, false},
      {"", LineKind::Other, false, false},          {" +a", LineKind::Other, false, false},
      {"#a", LineKind::Other, false, false},        {"a", LineKind::Other, false, false},
  };
  for (const auto& c : cases) {
    const OutputLine line = ParseOutputLine(c.line);
    EXPECT_STREQ(KindName(line.kind), KindName(c.kind)) << c.line;
    EXPECT_EQ(KindOfLine(c.line), c.kind) << c.line;
    EXPECT_EQ(line.copies(), c.copies) << c.line;
    EXPECT_EQ(line.namesFile(), c.namesFile) << c.line;
  }
}

TEST(OutputLine, NamesItemTextsAndTheDesktopMark) {
  const struct {
    const char* line;
    const char* name;
    const char* itemText;
    bool hasComma, desktop;
  } cases[] = {
      {"+Docs\\Manual.pdf,User manual^", "Docs\\Manual.pdf", "User manual", true, true},
      {"+TOOL.EXE, \tTool ^ ", "TOOL.EXE", "Tool ", true, false},  // the mark only as the last character
      {"+TOOL.EXE , Tool^", "TOOL.EXE", "Tool", true, true},      // the name is trimmed at the comma
      {"+ a b ", " a b ", "", false, false},                       // without a comma nothing is trimmed
      {"+,x", ",x", "x", true, false},                             // a comma first names nothing
      {"-a,b,c", "a", "b,c", true, false},
      {"+a^", "a^", "", false, true},
      {"\\.Docs,Tool Data^", ".Docs", "Tool Data", true, true},
      {"\\.a,b", ".a,b", "b", true, false},  // a folder's comma without the mark is part of its name
      {"\\.DATA , Data^", ".DATA", "Data", true, true},
      {"", "", "", false, false},
  };
  for (const auto& c : cases) {
    const OutputLine line = ParseOutputLine(c.line);
    EXPECT_EQ(line.name, c.name) << c.line;
    EXPECT_EQ(line.itemText, c.itemText) << c.line;
    EXPECT_EQ(line.hasComma, c.hasComma) << c.line;
    EXPECT_EQ(line.desktop, c.desktop) << c.line;
  }
}

// The launcher's name follows the shortcut rule, not the item text's: the text after the first
// comma untrimmed, at most 255 characters, the first "^" in them removed; the whole line without a
// comma, as the uninstall removes it.
TEST(OutputLine, LauncherNames) {
  const QString longName(300, QLatin1Char('x'));
  const struct {
    QString line;
    QString linkName;
  } cases[] = {
      {"+TOOL.EXE,Tool Program^", "Tool Program"},
      {"+TOOL.EXE , Tool^", " Tool"},
      {"\\.DATA,Tool Data^", "Tool Data"},
      {"\\.My, Data,Tool^", " Data,Tool"},
      {"+a,b^c^", "bc^"},
      {"+TOOL.EXE^", "+TOOL.EXE"},
      {"+a,\"$x\" 100% a\\b^", "\"$x\" 100% a\\b"},
      {"+a," + longName + "^", longName.left(255)},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOutputLine(c.line).linkName, c.linkName) << qPrintable(c.line);
}

TEST(OutputLine, DestinationsOfFileAndFolderLines) {
  const LinePlaces places{"/t/App", "/w", "/w/sys", "/h/Docs", "/h/.config"};
  const struct {
    const char* line;
    const char* root;
    const char* path;
  } cases[] = {
      {"+Docs\\Manual.pdf,User manual^", "/t/App", "/t/App/Docs/Manual.pdf"},
      {"-a b.txt", "/t/App", "/t/App/a b.txt"},
      {".MyApp.ini", "/t/App", "/t/App/MyApp.ini"},
      {"=mylib.dll", "/w", "/w/mylib.dll"},
      {"~sys\\lib.so", "/w/sys", "/w/sys/sys/lib.so"},
      {"*Letter.txt", "/h/Docs", "/h/Docs/Letter.txt"},
      {"\"sub\\app.cfg", "/h/.config", "/h/.config/sub/app.cfg"},
      {"+\\opt\\tool", "/", "/opt/tool"},         // from the target drive's root
      {"=\\x", "/w", "/w//x"},                     // only target lines start from the root
      {"+ \\x,y", "/t/App", "/t/App//x"},          // a blank first: not from the root
      {"\\.DATA\\SUB", "/t/App", "/t/App/DATA/SUB"},
      {"\\.DATA,Tool Data^", "/t/App", "/t/App/DATA"},
      {"\\*Demo Letters", "/h/Docs", "/h/Docs/Demo Letters"},
      {"\\\\DATA", "/", "/DATA"},
      {"\\/srv/shared", "/", "/srv/shared"},
  };
  for (const auto& c : cases) {
    const LineDestination d = DestinationOf(ParseOutputLine(c.line), places);
    EXPECT_EQ(d.root, c.root) << c.line;
    EXPECT_EQ(d.path, c.path) << c.line;
  }
}

namespace {

const char* StateName(SourceState state) {
  switch (state) {
    case SourceState::Found: return "Found";
    case SourceState::Missing: return "Missing";
    case SourceState::Climbs: return "Climbs";
    case SourceState::Control: return "Control";
  }
  return "?";
}

}  // namespace

// Where a line's file comes from, over a made-up folder: the names looked at tell that a refused
// name is never looked up and that each place is looked at once.
TEST(OutputLine, SourceOfALinesFile) {
  const struct {
    const char* what;
    QString line;
    std::set<QString> files;  // the names at which the folder holds a file
    QString diskName;
    SourceState state;
    QString name;
    QStringList looked;
  } cases[] = {
      {"the path the line names", "+bin\\tool,Tool^", {"bin\\tool", "tool"}, {}, SourceState::Found, "bin\\tool", {"bin\\tool"}},
      {"flat in the folder", "+bin\\tool", {"tool"}, {}, SourceState::Found, "tool", {"bin\\tool", "tool"}},
      {"a hand-written path, flat", "-bin/tool", {"tool"}, {}, SourceState::Found, "tool", {"bin/tool", "tool"}},
      {"missing: its bare name", "-bin\\tool", {}, {}, SourceState::Missing, "tool", {"bin\\tool", "tool"}},
      {"a bare name is looked at once", "=tool", {}, {}, SourceState::Missing, "tool", {"tool"}},
      {"a name ending in a separator", "-bin\\", {"bin"}, {}, SourceState::Missing, "bin\\", {"bin\\"}},
      {"its place on the disk", "-bin\\tool", {"tool", "1~/tool"}, "1~/tool", SourceState::Found, "1~/tool", {"1~/tool"}},
      {"only its place on the disk", "-bin\\tool", {"tool", "bin\\tool"}, "1~/tool", SourceState::Missing, "1~/tool",
       {"1~/tool"}},
      {"climbing", "-..\\secret", {"..\\secret", "secret"}, {}, SourceState::Climbs, "..\\secret", {}},
      {"climbing by slashes", "-sub/../../x", {"x"}, {}, SourceState::Climbs, "sub/../../x", {}},
      {"a control character", QStringLiteral("-a") + QChar(1) + "b", {}, {}, SourceState::Control,
       QStringLiteral("a") + QChar(1) + "b", {}},
      {"a line break", "-sub\\a\nb", {"a\nb"}, {}, SourceState::Control, "sub\\a\nb", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList looked;
    const LineSource source = SourceOf(
        ParseOutputLine(c.line),
        [&](const QString& name) {
          looked << name;
          return c.files.count(name) > 0;
        },
        c.diskName);
    EXPECT_STREQ(StateName(source.state), StateName(c.state));
    EXPECT_EQ(source.name, c.name);
    EXPECT_EQ(looked, c.looked);
    EXPECT_EQ(source.found(), c.state == SourceState::Found);
    EXPECT_EQ(source.refused(), c.state == SourceState::Climbs || c.state == SourceState::Control);
  }
}

// A real folder: names matched without regard to case as HostPath does (the exact name first),
// and anything but a folder counts as the line's file.
TEST(OutputLine, SourceOfInAFolder) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(dir + "/" + name).path());
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write("Bin/Tool", "tool");
  write("readme", "flat readme");
  write("docs/readme/inside", "a folder named like the file");
  write("a.txt", "lower");
  write("A.TXT", "upper");
  write("B.txt", "mixed");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);

  const struct {
    const char* line;
    bool found;
    const char* path;  // below the folder
    const char* bytes; // what was opened; null when nothing could be read
  } cases[] = {
      {"+bin\\tool", true, "Bin/Tool", "tool"},
      {"+BIN/TOOL", true, "Bin/Tool", "tool"},
      {"-a.txt", true, "a.txt", "lower"},           // the exact name wins
      {"-A.txt", true, "A.TXT", "upper"},           // else the first variant in sorted order
      {"-b.TXT", true, "B.txt", "mixed"},
      {"-sub\\b.txt", true, "B.txt", "mixed"},      // flat
      {"-docs\\readme", true, "readme", "flat readme"},  // a folder at the path is not the file
      {"-docs", false, "docs", nullptr},
      {"-gone\\deeper\\x", false, "x", nullptr},
      {"-pipe", true, "pipe", nullptr},              // the line's file, though no file to copy
  };
  SourceFolder folder(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SourceFolder::Opened opened;
    const LineSource source = SourceOf(ParseOutputLine(c.line), [&](const QString& name) { return folder.open(name, opened); });
    EXPECT_EQ(source.found(), c.found);
    EXPECT_EQ(folder.resolve(source.name), dir + "/" + c.path);
    if (c.found) {
      EXPECT_EQ(opened.path, dir + "/" + c.path);
    }
    ASSERT_EQ(opened.fd.ok(), c.bytes != nullptr);
    if (c.bytes) {
      char buffer[64] = {};
      const ssize_t n = ::read(opened.fd.get(), buffer, sizeof buffer);
      EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), QByteArray(c.bytes));
      EXPECT_TRUE(S_ISREG(opened.st.st_mode));
    }
  }
}
