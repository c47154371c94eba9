// Special folders of the host and the folder tags of a design.
#include <QDir>

#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"

namespace {

// Checks how folder locations are worked out from the environment, the user-dirs.dirs text, the
// machine-wide override and the registry, and how folder tags in a text are replaced by them. The
// fixture adds two per-user base directories to the home and system root that come from
// SandboxTest, and many expected values are built from these. The tests climb from the text parser
// and base directories to the lookups by AllUsersMode and on to ExpandFolderTags. Settings change
// between calls within one test, so a lookup that kept its first answer would fail.
class FolderTest : public SandboxTest {
 protected:
  QString data() const { return path(QStringLiteral("home/.local/share")); }
  QString config() const { return path(QStringLiteral("home/.config")); }
};

// text is the whole content of a user-dirs.dirs file, name the part between XDG_ and _DIR, and an
// empty expected means that no usable line was found.
struct UserDirsCase {
  const char* text;
  const char* name;
  const char* expected;  // "~" stands for the home folder
};

// The last usable line wins: /a followed by /b gives /b, but a relative second value leaves /a. A
// backslash is dropped and the character after it kept, and a missing closing quote is tolerated.
// "$HOME/" gives the home folder itself, while "$HOME" without the slash is ignored.
TEST_F(FolderTest, UserDirsTextIsReadAsTheReferenceLookupReadsIt) {
  const UserDirsCase cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "DOCUMENTS", "~/Docs"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs\"", "DOCUMENTS", "/data/docs"},
      {" \tXDG_DOCUMENTS_DIR \t= \t\"$HOME/D D\"\n", "DOCUMENTS", "~/D D"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\\\"\n", "DOCUMENTS", "~/My \"Docs\\"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "DOCUMENTS", "~"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "DOCUMENTS", "~/unterminated"},
      {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", "DOCUMENTS", "/b"},
      // Lines the lookup ignores; an ignored line does not undo an earlier match.
      {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"Docs\"\n", "DOCUMENTS", "/a"},
      {"XDG_DOCUMENTS_DIR=\"Docs\"\n", "DOCUMENTS", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "DOCUMENTS", ""},
      {"XDG_DOCUMENTS_DIR=/data\n", "DOCUMENTS", ""},
      {"# XDG_DOCUMENTS_DIR=\"/data\"\n", "DOCUMENTS", ""},
      {"xdg_documents_dir=\"/data\"\n", "DOCUMENTS", ""},
      {"XDG_DOCUMENTSX_DIR=\"/data\"\nXDG_DOCUMENTS_DIRX=\"/data\"\n", "DOCUMENTS", ""},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"/d\"\n", "DESKTOP", "~/Schreibtisch"},
      {"", "DESKTOP", ""},
  };
  for (const auto& c : cases) {
    QString expected = QString::fromUtf8(c.expected);
    if (expected.startsWith(QLatin1Char('~'))) expected.replace(0, 1, QStringLiteral("/home/u"));
    EXPECT_EQ(ParseUserDirsText(QString::fromUtf8(c.text), QString::fromLatin1(c.name), QStringLiteral("/home/u")),
              expected)
        << c.text;
  }
}

TEST_F(FolderTest, UserFoldersComeFromUserDirsOrTheirDefaults) {
  EXPECT_EQ(DesktopDir(), home() + "/Desktop");
  EXPECT_EQ(HostDocumentsDir(false), home() + "/Documents");
  // The raw lookup answers with an empty string when nothing is configured; the two defaults above
  // are supplied by DesktopDir and HostDocumentsDir.
  EXPECT_EQ(XdgUserDir(QStringLiteral("DOCUMENTS")), QString());

  writeFile(QStringLiteral("home/.config/user-dirs.dirs"),
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(DesktopDir(), home() + "/Bureau");
  EXPECT_EQ(HostDocumentsDir(false), "/srv/docs");
  // The shared folder lies under the system root, so the user's own XDG_DOCUMENTS_DIR has no say
  // in it.
  EXPECT_EQ(HostDocumentsDir(true), systemRoot() + "/usr/local/share/doc");
}

TEST_F(FolderTest, BaseDirectoriesIgnoreUnsetEmptyAndRelativeValues) {
  EXPECT_EQ(XdgDataHome(), data());
  unsetEnv("XDG_DATA_HOME");
  setEnv("XDG_CONFIG_HOME", QString());
  setEnv("XDG_CACHE_HOME", QStringLiteral("relative/cache"));
  // An absolute value with a trailing slash is accepted and the slash stripped, unlike the three
  // unusable values before it.
  setEnv("XDG_STATE_HOME", path(QStringLiteral("state/")));
  EXPECT_EQ(XdgDataHome(), home() + "/.local/share");
  EXPECT_EQ(XdgConfigHome(), home() + "/.config");
  EXPECT_EQ(XdgCacheHome(), home() + "/.cache");
  EXPECT_EQ(XdgStateHome(), path(QStringLiteral("state")));

  // Entries are judged one by one: "rel" and the empty entry between the two colons are dropped,
  // and /a/ and /b/ lose their trailing slash.
  setEnv("XDG_DATA_DIRS", QStringLiteral("rel:/a/::/b/"));
  EXPECT_EQ(XdgDataDirs(), (QStringList{"/a", "/b"}));
  // With no usable entry left the list falls back to the defaults instead of being empty.
  setEnv("XDG_DATA_DIRS", QStringLiteral("rel"));
  EXPECT_EQ(XdgDataDirs(), (QStringList{"/usr/local/share", "/usr/share"}));
  unsetEnv("XDG_CONFIG_DIRS");
  EXPECT_EQ(XdgConfigDirs(), QStringList{"/etc/xdg"});
}

TEST_F(FolderTest, MachineWideAndPerUserPlaces) {
  // Both extra slashes must go when the root is read, or the paths below would contain "//".
  setEnv("KORVEX_SYSTEM_ROOT", systemRoot() + "//");
  const QString sys = systemRoot();
  SetMachineWideOverride(true);
  EXPECT_EQ(SystemRoot(), sys);
  EXPECT_EQ(HostWinDir(), sys + "/usr/local/share");
  EXPECT_EQ(HostWinSysDir(), sys + "/usr/local/lib");
  EXPECT_EQ(HostProgramFilesDefault(), sys + "/opt");
  SetMachineWideOverride(false);
  EXPECT_EQ(HostWinDir(), data());
  EXPECT_EQ(HostWinSysDir(), home() + "/.local/lib");
  EXPECT_EQ(HostProgramFilesDefault(), home() + "/.local/opt");
  // These do not depend on who runs the program.
  EXPECT_EQ(HostDocumentsDir(true), sys + "/usr/local/share/doc");
  EXPECT_EQ(HostAppDataDir(AppDataKind::Common), sys + "/var/lib");
  EXPECT_EQ(HostProfileDir(), home());

  // Without the variable nothing is put in front, so the machine-wide folder is plain /opt.
  unsetEnv("KORVEX_SYSTEM_ROOT");
  SetMachineWideOverride(true);
  EXPECT_EQ(HostProgramFilesDefault(), "/opt");
}

// Modes -1 and 0 share the user's documents folder but differ in application data: -1 takes the
// data directory, 0 the configuration directory. Both positive modes give the shared places, and
// the profile folder is the same in all four.
TEST_F(FolderTest, FoldersFollowAllUsersModeAtEveryCall) {
  struct Case {
    int mode;
    QString documents, appData;
  };
  const QString sys = systemRoot();
  const Case cases[] = {
      {-1, home() + "/Documents", data()},
      {0, home() + "/Documents", config()},
      {1, sys + "/usr/local/share/doc", sys + "/var/lib"},
      {2, sys + "/usr/local/share/doc", sys + "/var/lib"},
  };
  for (const Case& c : cases) {
    state.AllUsersMode = c.mode;
    EXPECT_EQ(GetDocumentsDir(state.AllUsersMode), c.documents) << c.mode;
    EXPECT_EQ(GetAppDataDir(state.AllUsersMode), c.appData) << c.mode;
    EXPECT_EQ(GetUserProfileDir(), home()) << c.mode;
  }
}

TEST_F(FolderTest, ProgramFilesFromTheEnvironmentElseTheRegistry) {
  // Pins the default to the per-user folder, so the answers do not depend on the account running
  // the test.
  SetMachineWideOverride(false);
  const QString answered = home() + "/.local/opt";
  setEnv("ProgramFiles", QStringLiteral("/pf"));
  EXPECT_EQ(GetProgramFilesDir(), "/pf");
  setEnv("ProgramFiles", QStringLiteral("x"));  // one character counts as missing
  EXPECT_EQ(GetProgramFilesDir(), answered);
  setEnv("ProgramFiles", QString());
  EXPECT_EQ(GetProgramFilesDir(), answered);
  unsetEnv("ProgramFiles");
  EXPECT_EQ(ReadProgramFilesKey(), answered);

  // A stored value wins; it is read up to its NUL and trimmed of blanks and control characters.
  ASSERT_TRUE(RegWriteValue(QLatin1String(kRegCurrentVersionKey), QStringLiteral("ProgramFilesDir"),
                            QByteArray("\t /srv/progs \r\n\0junk", 20)));
  // The explicit length of 20 carries the bytes past the NUL: two leading blanks, ten for the
  // path, three trailing, the NUL and "junk".
  EXPECT_EQ(ReadProgramFilesKey(), "/srv/progs");
  EXPECT_EQ(GetProgramFilesDir(), "/srv/progs");
}

// Tags match without regard to case, and the first occurrence of a tag is replaced while a second
// stays as text. Backslashes turn into slashes throughout, and <pd> becomes nothing, so
// "<pd>\Tools" gives "/Tools".
TEST_F(FolderTest, ExpandFolderTags) {
  SetMachineWideOverride(false);
  state.AllUsersMode = 0;
  setEnv("ProgramFiles", QStringLiteral("/pf"));
  struct Case {
    QString text, expected;
  };
  const Case cases[] = {
      {"/srv/Plain Text", "/srv/Plain Text"},
      {"<program files", "<program files"},
      {"<program files>\\Applic", "/pf/Applic"},
      {"<PROGRAM Files>\\MyApp\\Bin", "/pf/MyApp/Bin"},
      {"<pd>\\Tools", "/Tools"},
      {"<PD>\\Tools", "/Tools"},
      {"<my documents>\\Manual", home() + "/Documents/Manual"},
      {"<Application Data>\\App", config() + "/App"},
      {"<user>\\x\\<user>", home() + "/x/<user>"},
      {"<program files>\\A <program files>\\B", "/pf/A <program files>/B"},
      {"<user>/<pd>/<my documents>/<application data>/<program files>",
       home() + "//" + home() + "/Documents/" + config() + "//pf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandFolderTags(c.text, state.AllUsersMode), c.expected) << qPrintable(c.text);

  state.AllUsersMode = -1;
  EXPECT_EQ(ExpandFolderTags(QStringLiteral("<my documents>|<application data>"), state.AllUsersMode), home() + "/Documents|" + data());
  state.AllUsersMode = 2;
  EXPECT_EQ(ExpandFolderTags(QStringLiteral("<my documents>|<application data>"), state.AllUsersMode),
            systemRoot() + "/usr/local/share/doc|" + systemRoot() + "/var/lib");

  // Each search runs on the text as the earlier replacements left it.
  setEnv("ProgramFiles", QStringLiteral("/p/<USER>"));
  // The <USER> brought in by the program files folder is itself expanded, which shows that
  // <program files> is searched before <user>.
  EXPECT_EQ(ExpandFolderTags(QStringLiteral("<program files>"), state.AllUsersMode), "/p/" + home());
}

TEST_F(FolderTest, UnusableProgramFilesFolderFallsBack) {
  unsetEnv("ProgramFiles");
  // A stored value that merely names the variable gives no folder, whatever its case or
  // surrounding blanks.
  for (const char* stored : {"%ProgramFiles%", " %PROGRAMFILES%\t"}) {
    ASSERT_TRUE(RegWriteString(QLatin1String(kRegCurrentVersionKey), QStringLiteral("ProgramFilesDir"),
                               QString::fromLatin1(stored), true));
    EXPECT_EQ(ExpandFolderTags(QStringLiteral("<program files>\\A"), state.AllUsersMode), "/opt/A");
    EXPECT_EQ(ExpandFolderTags(QStringLiteral("<pd>\\A"), state.AllUsersMode), "/A");
  }
}

}  // namespace
