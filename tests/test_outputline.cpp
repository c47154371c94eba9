// An output list line taken apart: its kind, stored name, item text, desktop mark, and where it
// installs. Every run and distribution reads lines through these, so a fault here moves or loses
// files.
#include <gtest/gtest.h>

#include "core/OutputLine.h"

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
