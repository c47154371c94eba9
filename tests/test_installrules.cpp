// The decisions of the installation run: directory lines, the overwrite rule on packed DOS
// date-times, disk folders, the progress figure and expanded names.
#include <utime.h>

#include <QFile>

#include "core/OutputLine.h"
#include "engine/InstallRules.h"
#include "support/Sandbox.h"

class InstallRulesTest : public SandboxTest {
 protected:
  // A file whose modification time is `seconds` after a fixed moment.
  QString fileAt(const QString& name, qint64 seconds) {
    const QString p = writeFile(name, "x");
    const time_t base = 1700000000;  // an even second, away from midnight and summer time shifts
    struct utimbuf times {base + seconds, base + seconds};
    EXPECT_EQ(::utime(QFile::encodeName(p).constData(), &times), 0);
    return p;
  }
};

TEST_F(InstallRulesTest, DirectoryLinesAndWhereTheyGo) {
  const struct {
    const char* rest;
    const char* folder;
  } cases[] = {
      {".DATA", "/t/App/DATA"},
      {".DATA\\SUB", "/t/App/DATA/SUB"},
      {"\\DATA", "/DATA"},
      {"*Letters", "/docs/Letters"},
      {"/srv/shared", "/srv/shared"},
  };
  LinePlaces places;
  places.target = "/t/App";
  places.documents = "/docs";
  for (const auto& c : cases)
    EXPECT_EQ(DestinationOf(ParseOutputLine(QStringLiteral("\\") + c.rest), places).path, QString(c.folder)) << c.rest;
}

// Ages one hour and two seconds apart come out as -2048 and -1, as the rule expects.
TEST_F(InstallRulesTest, PackedAgesOfRealFiles) {
  const QString source = fileAt("src", 0);
  const struct {
    qint64 destinationOffset;
    qint64 difference;
  } cases[] = {{0, 0}, {2, -1}, {3600, -2048}, {-2, 1}, {4, -2}, {60, -32}};
  for (const auto& c : cases) {
    const QString dest = fileAt("dst", c.destinationOffset);
    EXPECT_EQ(PackedFileAge(source) - PackedFileAge(dest), c.difference) << c.destinationOffset;
  }
  EXPECT_EQ(PackedFileAge(path("missing")), -1);
}

TEST(InstallRules, OverwriteDecisionByModeAndAge) {
  using S = OverwriteStep;
  const struct {
    qint64 difference;
    int mode;
    bool questionsOn;
    OverwriteStep step;
  } cases[] = {
      // the existing file is older or as old
      {0, 1, true, S::AskOlder},     {5, 1, true, S::AskOlder},   {5, 0, true, S::Overwrite},
      {5, 2, true, S::Overwrite},    {5, 3, true, S::Overwrite},  {5, 1, false, S::Overwrite},
      // exactly 2 seconds or one hour newer counts as equal
      {-1, 1, true, S::Overwrite},   {-2048, 2, true, S::Overwrite}, {-2048, 3, true, S::Overwrite},
      {-1, 3, false, S::Overwrite},  {-2048, 1, false, S::Overwrite},
      // the existing file is newer
      {-2, 1, true, S::AskNewer},    {-2049, 2, true, S::AskNewer}, {-2047, 0, true, S::AskNewer},
      {-2, 3, true, S::Skip},        {-100000, 3, true, S::Skip},   {-2, 1, false, S::Skip},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideOverwrite(c.difference, c.mode, c.questionsOn), c.step)
        << c.difference << " mode " << c.mode << " questions " << c.questionsOn;
}

TEST(InstallRules, DiskFolders) {
  EXPECT_TRUE(IsFirstDiskFolder("/media/dist/DISK1"));
  EXPECT_TRUE(IsFirstDiskFolder("/media/dist/disk1"));
  EXPECT_FALSE(IsFirstDiskFolder("/media/dist/DISK10"));
  EXPECT_FALSE(IsFirstDiskFolder("/media/DISK1/dist"));
  EXPECT_EQ(DiskFolder("/m/disk1", 2, true), "/m/disk2");
  EXPECT_EQ(DiskFolder("/m/DISK1", 10, true), "/m/DISK10");
  EXPECT_EQ(DiskFolder("/m/cdrom", 3, false), "/m/cdrom");
}

TEST(InstallRules, ProgressNeverBelowTwoNorAboveFull) {
  const qint64 GiB = qint64(1) << 30;
  const struct {
    qint64 bytes;
    int spaceNeedKB;
    int percent;
  } cases[] = {
      {0, 1000, 2},          {1023, 1, 2},          {10 * 1024, 1000, 2},   {500 * 1024, 1000, 50},
      {999 * 1024, 1000, 99}, {2000 * 1024, 1000, 100}, {3 * GiB, 4 * 1024 * 1024, 75},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyProgress(c.bytes, c.spaceNeedKB), c.percent) << c.bytes;
}

TEST(InstallRules, ExpandedNamesAndInstalledGroup) {
  EXPECT_EQ(LineWithExpandedName("+TOOL.EX_,Tool 1.0^", "/t/App/TOOL.EXE"), "+TOOL.EXE,Tool 1.0^");
  EXPECT_EQ(LineWithExpandedName("-BIN\\DATA.DA_", "/t/App/BIN/DATA.DAT"), "-BIN\\DATA.DAT");
  EXPECT_EQ(LineWithExpandedName("+notes.t_,Notes, a.b^", "/t/notes.txt"), "+notes.txt,Notes, a.b^");

  EXPECT_EQ(InstalledDefGroup("Demo Notes", "Demo Notes"), "Demo Notes");
  EXPECT_EQ(InstalledDefGroup("Demo Notes", "Utility"), "|Utility");
  EXPECT_EQ(InstalledDefGroup("Demo Notes", ""), "|");
}
