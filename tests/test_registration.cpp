// The uninstall entry in the machine's store.
#include "engine/Registration.h"
#include "platform/Registry.h"
#include "support/Sandbox.h"

// Writes uninstall entries through the registration functions and reads them back through the
// registry functions, in a store that the sandbox keeps apart. The cases cover which values are
// written, how an entry is looked up and removed, and that a name which resolves to no key leaves
// the shared Uninstall key alone.
class RegistrationTest : public SandboxTest {};

TEST_F(RegistrationTest, WritesOnlyTheValuesThatHoldSomething) {
  struct Case {
    QString version, publisher, homePage;
    QStringList values;
  };
  const QList<Case> cases = {
      {"?", "--", "http://x", {"DisplayName", "UninstallString"}},
      {"V1", "AB", "http://x.y", {"DisplayName", "URLInfoAbout", "URLUpdateInfo", "UninstallString"}},
      {"1.0", "ACME", "123456789", {"DisplayName", "DisplayVersion", "Publisher", "UninstallString"}},
  };
  for (const Case& c : cases) {
    // Clears the previous round's entry, whose extra values would otherwise stay in the list.
    UnregisterUninstallEntry("Tool");
    RegisterUninstallEntry({"Tool", c.version, c.publisher, c.homePage, "/apps/Tool", {}});
    EXPECT_EQ(RegValueNames(UninstallEntryKey("Tool")), c.values) << c.version.toStdString();
  }
  RegisterUninstallEntry({"Tool", "1.0", "ACME", "http://x.y", "/apps/Tool", {}});
  // The path has 20 characters and is stored with a closing NUL, hence 21 bytes.
  EXPECT_EQ(RegReadValue(UninstallEntryKey("Tool"), "UninstallString"), QByteArray("/apps/Tool/SETUP.EXE\0", 21));
  EXPECT_EQ(RegReadValue(UninstallEntryKey("Tool"), "URLInfoAbout"), QByteArray("http://x.y\0", 11));
  EXPECT_EQ(ReadUninstallEntry("tool"), "/apps/Tool/SETUP.EXE");
}

TEST_F(RegistrationTest, ReadsRemovesAndLeavesOtherEntries) {
  EXPECT_EQ(ReadUninstallEntry("Tool"), "?");
  RegisterUninstallEntry({"Other", "?", "?", "?", "/apps/Other", {}});
  RegisterUninstallEntry({"Tool", "?", "?", "?", "/apps/Tool", {}});
  // A subkey makes sure that removal takes the whole tree.
  ASSERT_TRUE(RegCreateKey(UninstallEntryKey("Tool") + "\\Sub"));
  UnregisterUninstallEntry("Tool");
  EXPECT_EQ(ReadUninstallEntry("Tool"), "?");
  EXPECT_EQ(RegSubKeyNames(kRegUninstallKey), QStringList{"Other"});

  // An entry without the value reads as empty.
  ASSERT_TRUE(RegCreateKey(UninstallEntryKey("Bare")));
  EXPECT_EQ(ReadUninstallEntry("Bare"), "");

  // A blank name, or one the store reads as no name at all, never touches the Uninstall key itself.
  for (const char* name : {" ", "\\"}) {
    RegisterUninstallEntry({name, "1.0", "ACME", "http://x.y", "/apps", {}});
    EXPECT_TRUE(RegValueNames(kRegUninstallKey).isEmpty()) << name;
  }
  // Puts a value on the Uninstall key itself, so a lookup that wrongly fell back to that key would
  // return this path and not "?".
  ASSERT_TRUE(RegWriteString(kRegUninstallKey, "UninstallString", "/elsewhere/SETUP.EXE"));
  EXPECT_EQ(ReadUninstallEntry("\\"), "?");
  ASSERT_TRUE(RegDeleteValue(kRegUninstallKey, "UninstallString"));
  UnregisterUninstallEntry("");
  EXPECT_EQ(ReadUninstallEntry(""), "?");
  EXPECT_EQ(RegSubKeyNames(kRegUninstallKey), (QStringList{"Bare", "Other"}));
}
