// Path texts resolved against the file system without regard to ASCII case.
#include <QDir>
#include <QFile>

#include "platform/HostPath.h"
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

TEST(HostSeparators, BackslashesBecomeSlashes) {
  EXPECT_EQ(ToHostSeparators("bin\\sub\\a.exe"), "bin/sub/a.exe");
  EXPECT_EQ(ToHostSeparators("bin/sub\\a.exe"), "bin/sub/a.exe");
  EXPECT_EQ(ToHostSeparators("\\\\DATA"), "//DATA");
}
