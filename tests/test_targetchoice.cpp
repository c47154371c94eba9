// The target chooser's proposals and the rules that move the application's folder name under a
// chosen folder, and the folder browser's question.
#include <QDir>

#include "engine/TargetChoice.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"

class TargetChoiceTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    SetMachineWideOverride(false);
  }
};

TEST_F(TargetChoiceTest, ProposalsInListOrder) {
  setEnv("ProgramFiles", path("progs"));
  writeFile("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  const QStringList expected = {
      path("progs"),                          // program files
      "/Programs",                            // its drive's Programs: host paths have no drive
      home() + "/Docs",                       // the user's documents
      home(),                                 // profile
      systemRoot() + "/usr/local/share/doc",  // all users' documents
      home() + "/.config",                    // roaming application data
      home() + "/.local/share",               // local application data
      systemRoot() + "/var/lib",              // common application data
      "*** BROWSE ALL DRIVES >>>",
  };
  EXPECT_EQ(TargetProposals(), expected);
}

TEST(TargetRules, FolderNameKeptUnderTheChoice) {
  struct Case {
    QString chosen, target, result;
  } cases[] = {
      {"/data", "/opt/Tool", "/data/Tool"},                  // an entry of the list
      {"", "/opt/Tool", "/Tool"},                            // the root, its separator removed
      {"/data", "Tool", "/data/Tool"},                       // no separator: the whole text
      {"/data", "", "/data/"},                               // nothing to keep
      {"/srv/my apps", "/opt/My Tool", "/srv/my apps/My Tool"},
      {"?", "/opt/Tool", "?/Tool"},                          // a lookup's fallback is taken as it stands
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeepFolderName(c.chosen, c.target), c.result) << qPrintable(c.chosen + " | " + c.target);
}

TEST(TargetRules, BrowserStartsAtTheTargetsFolder) {
  struct Case {
    QString target, start;
  } cases[] = {
      {"/opt/Tool", "/opt/"},
      {"/Tool", "/"},
      {"Tool", ""},  // no separator: nothing is preselected
      {"?", ""},
      {" /opt/Tool", "/opt/"},
  };
  for (const Case& c : cases) EXPECT_EQ(TargetBrowseStart(c.target), c.start) << qPrintable(c.target);
}

TEST(TargetRules, OneTrailingSeparatorRemoved) {
  EXPECT_EQ(WithoutTrailingSeparator("/"), "");
  EXPECT_EQ(WithoutTrailingSeparator("/data/"), "/data");
  EXPECT_EQ(WithoutTrailingSeparator("/data//"), "/data/");
  EXPECT_EQ(WithoutTrailingSeparator("/data"), "/data");
}
