// Path texts resolved against the file system without regard to ASCII case.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "core/FileHelpers.h"

#include "base/AsciiCase.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "support/Sandbox.h"

class HostPathTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    writeFile("data/Alpha.TXT", "a");
    writeFile("data/README", "1");
    writeFile("data/ReadMe", "2");
    writeFile("data/Exact", "3");
    writeFile("data/EXACT", "4");
    writeFile("data/.Hidden", "5");
    writeFile("data/\xc3\xa9t\xc3\xa9", "6");
    QDir().mkpath(path("data/Sub Dir"));
    QFile::link(path("nowhere"), path("data/Dangling"));
  }
};

TEST_F(HostPathTest, ResolvesEachComponentWithoutCase) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"data/Alpha.TXT", "data/Alpha.TXT"},
      {"DATA/alpha.txt", "data/Alpha.TXT"},
      {"data/readme", "data/README"},  // several variants, none exact: the first in sorted order
      {"data/ReadMe", "data/ReadMe"},  // an exact name wins
      {"data/exact", "data/EXACT"},
      {"data/.hidden", "data/.Hidden"},
      {"data/SUB DIR/", "data/Sub Dir/"},
      {"DATA/sub dir/New/more.txt", "data/Sub Dir/New/more.txt"},  // missing parts kept as given
      {"data/NEW/alpha.txt", "data/NEW/alpha.txt"},
      {"data/../DATA/ALPHA.TXT", "data/../data/Alpha.TXT"},
      {"data/\xc3\x89T\xc3\x89", "data/\xc3\x89T\xc3\x89"},  // only ASCII letters fold
      {"data/dangling", "data/Dangling"},                    // a dangling link is still an entry
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPath(c.in), c.out) << qPrintable(c.in);
    EXPECT_EQ(HostPath(path(c.in)), path(c.out)) << qPrintable(c.in);
  }
  EXPECT_EQ(HostPath("/"), "/");
}

// A folder read once resolves its names as the path lookup resolves a path's last name.
TEST_F(HostPathTest, FolderNamesResolveAsThePathLookup) {
  const FolderNames names(path("data"));
  ASSERT_TRUE(names.isReadable());
  for (const char* name : {"Alpha.TXT", "alpha.txt", "readme", "ReadMe", "exact", ".hidden", "sub dir", "dangling",
                           "\xc3\x89T\xc3\x89", "missing.txt", "README.TXT"}) {
    const QString n = QString::fromUtf8(name);
    EXPECT_EQ(path("data/" + names.resolve(n)), HostPath(path("data/" + n))) << name;
  }
  EXPECT_FALSE(FolderNames(path("no such folder")).isReadable());
  EXPECT_FALSE(FolderNames(path("data/Alpha.TXT")).isReadable());
}

// Only A-Z fold: the characters beside them in the code table and every letter that is not ASCII
// (which a Unicode fold would join) stay as they are, in text and in raw name bytes.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  struct Case {
    QString a, b;
    bool same;
  } cases[] = {
      {QStringLiteral("Setup.EXE"), QStringLiteral("setup.exe"), true},
      {QStringLiteral("@[`{"), QStringLiteral("@[`{"), true},
      {QStringLiteral("@"), QStringLiteral("`"), false},
      {QStringLiteral("["), QStringLiteral("{"), false},
      {QString::fromUtf8("\xc3\x84"), QString::fromUtf8("\xc3\xa4"), false},   // A and a with diaeresis
      {QString::fromUtf8("\xc4\xb0"), QStringLiteral("i"), false},              // capital I with dot
      {QString::fromUtf8("\xe2\x84\xaa"), QStringLiteral("k"), false},          // Kelvin sign
      {QStringLiteral("ab"), QStringLiteral("abc"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameIgnoringAsciiCase(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_EQ(AsciiLower(c.a) == AsciiLower(c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
  }
  EXPECT_EQ(AsciiLower(QByteArray("AZ@[\xc3\x84\xff")), QByteArray("az@[\xc3\x84\xff"));
}

TEST(HostSeparators, BackslashesBecomeSlashes) {
  EXPECT_EQ(ToHostSeparators("bin\\sub\\a.exe"), "bin/sub/a.exe");
  EXPECT_EQ(ToHostSeparators("bin/sub\\a.exe"), "bin/sub/a.exe");
  EXPECT_EQ(ToHostSeparators("\\\\DATA"), "//DATA");
}

// The folder listings behind the lookup follow the folder: entries made or removed by anyone after
// a lookup show in the next one, and names this process creates are known at once.
TEST_F(HostPathTest, LookupFollowsChangesToTheFolder) {
  QDir().mkpath(path("f"));
  EXPECT_EQ(HostPath(path("f/README.TXT")), path("f/README.TXT"));  // nothing there yet
  QThread::msleep(20);  // a later clock tick than the listing's
  writeFile("f/ReadMe.txt", "x");
  EXPECT_EQ(HostPath(path("f/README.TXT")), path("f/ReadMe.txt"));
  QThread::msleep(20);
  writeFile("f/Notes.txt", "x");
  EXPECT_EQ(HostPath(path("f/NOTES.TXT")), path("f/Notes.txt"));
  QThread::msleep(20);
  QFile::remove(path("f/ReadMe.txt"));
  EXPECT_EQ(HostPath(path("f/README.TXT")), path("f/README.TXT"));

  // A copy announces what it creates; the next lookup of that name finds it.
  for (int i = 0; i < 50; ++i) {
    int code = 0;
    CopyFileBlocks(path("f/Notes.txt"), path(QStringLiteral("f/copy%1.TXT").arg(i)), code);
    ASSERT_EQ(code, 1);
    EXPECT_EQ(HostPath(path(QStringLiteral("f/COPY%1.TXT").arg(i))), path(QStringLiteral("f/Copy%1.txt").arg(i)));
  }
}

// A file dialog of Qt shows a name that is not UTF-8 with U+FFFD for its bad bytes, and gives that
// text as the chosen path: taken back to the entry it shows, by the entry's bytes, when exactly
// one entry of its folder shows so.
TEST_F(HostPathTest, PathsAsQtShowsThemLeadBackToTheirBytes) {
  const QByteArray root = QFile::encodeName(path());
  for (const QByteArray& folder : {root + "/Caf\xe9", root + "/Caf\xe9/Ordner \xc4rger", root + "/twice",
                                   root + "/twice/a\xe9", root + "/twice/a\xe8"})
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0) << folder.constData();
  const auto shown = [](const QByteArray& bytes) { return QFile::decodeName(bytes); };
  const struct {
    const char* what;
    QString given;
    QByteArray expected;  // the bytes of the path given back
  } cases[] = {
      {"a folder", shown(root + "/Caf\xe9"), root + "/Caf\xe9"},
      {"a folder in one", shown(root + "/Caf\xe9/Ordner \xc4rger"), root + "/Caf\xe9/Ordner \xc4rger"},
      {"a folder still to be made in one", shown(root + "/Caf\xe9/new"), root + "/Caf\xe9/new"},
      {"two entries shown alike", shown(root + "/twice/a\xe9"), (root + "/twice/a\xef\xbf\xbd")},
      {"a path that is there", path("data/Sub Dir"), root + "/data/Sub Dir"},
      {"nothing shown so", path() + "/none\ufffd", root + "/none\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeText(PathFromShownName(c.given)), c.expected) << c.what;
}
