// The names the desktop's menu shows for its main categories, in the user's language.
#include "platform/MenuCategories.h"
#include "support/Sandbox.h"

namespace {

// The pointer leads into the caller's list, so it holds only while that list lives unchanged. An
// absent category gives null.
const MenuCategory* Find(const QList<MenuCategory>& categories, const QString& category) {
  for (const MenuCategory& entry : categories)
    if (entry.category == category) return &entry;
  return nullptr;
}

}  // namespace

// LocaleKeys drops the codeset, then goes from the most specific key to the least:
// sr_YU.UTF-8@Latn loses .UTF-8 and gives country with modifier, country, modifier, and the bare
// language. C, POSIX and an empty locale give no keys.
TEST(MenuCategoryNames, LocaleKeysInTheOrderOfTheDesktopEntryRules) {
  const struct {
    const char* locale;
    QStringList keys;
  } cases[] = {
      {"sr_YU.UTF-8@Latn", {"sr_YU@Latn", "sr_YU", "sr@Latn", "sr"}},
      {"de_AT.UTF-8", {"de_AT", "de"}},
      {"de_AT", {"de_AT", "de"}},
      {"ca@valencia", {"ca@valencia", "ca"}},
      {"fr", {"fr"}},
      {"C", {}},
      {"C.UTF-8", {}},
      {"POSIX", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleKeys(c.locale), c.keys) << c.locale;
}

class MenuCategoriesTest : public SandboxTest {
 protected:
  // Clears the four variables so that the language of whoever runs the tests cannot decide a
  // result.
  void SetUp() override {
    SandboxTest::SetUp();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetEnv(name);
  }
  void locale(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) setEnv(name, value);
  }
};

// LC_ALL outranks LC_MESSAGES, which outranks LANG. A LANGUAGE list replaces the keys of that
// locale: with LANG=de_DE.UTF-8 and LANGUAGE=pt_BR:pt:en no German key is left, and pt appears
// once.
TEST_F(MenuCategoriesTest, UserLanguageAsGettextReadsIt) {
  const struct {
    std::initializer_list<std::pair<const char*, const char*>> env;
    QStringList keys;
  } cases[] = {
      {{}, {}},
      {{{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR", "fr"}},
      {{{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, {"it_IT", "it"}},
      // LANGUAGE lists the languages in order of preference, but not for the plain C locale.
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt_BR:pt:en"}}, {"pt_BR", "pt", "en"}},
      {{{"LANG", "C"}, {"LANGUAGE", "pt_BR"}}, {}},
      {{{"LANGUAGE", "pt_BR"}}, {}},
  };
  for (const auto& c : cases) {
    // Leftovers from an earlier row would count: LC_ALL=it_IT.UTF-8 from the fourth row would
    // outrank LANG in the fifth.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetEnv(name);
    locale(c.env);
    EXPECT_EQ(UserLocaleKeys(), c.keys) << c.keys.join(',').toStdString();
  }
}

TEST_F(MenuCategoriesTest, NamesFromTheFirstDirectoryFileInTheUsersLanguage) {
  // The user's own file comes before the system's; the first system folder before the next.
  writeFile("home/.local/share/desktop-directories/Game.directory", "[Desktop Entry]\nType=Directory\nName=My Games\n");
  writeFile("sys/usr/share/desktop-directories/Game.directory", "[Desktop Entry]\nType=Directory\nName=Games\n");
  writeFile("sys/usr/local/share/desktop-directories/Office.directory",
            "[Desktop Entry]\nType=Directory\nName=Office Local\n");
  writeFile("sys/usr/share/desktop-directories/Office.directory", "[Desktop Entry]\nType=Directory\nName=Office\n");
  writeFile("sys/usr/share/desktop-directories/Utility.directory",
            "[Desktop Entry]\nType=Directory\nName=Accessories\nName[de]=Zubeh\xc3\xb6r\nName[de_AT]=Zubeh\xc3\xb6r AT\n"
            "Name[fr]=Accessoires\n");
  // The file name need not equal the category: this one names System, and GnomeScience.directory
  // below names Science.
  writeFile("sys/usr/share/desktop-directories/System-Tools.directory",
            "[Desktop Entry]\nType=Directory\nName=System Tools\n");
  writeFile("sys/usr/share/desktop-directories/GnomeScience.directory", "[Desktop Entry]\nType=Directory\nName=Science\n");
  // A file without a name names nothing.
  writeFile("sys/usr/share/desktop-directories/Network.directory", "[Desktop Entry]\nType=Directory\n");
  // The keys are de_CH and de. Utility.directory has no Name[de_CH], so Name[de] is taken, not the
  // Austrian name.
  locale({{"LANG", "de_CH.UTF-8"}});

  const QList<MenuCategory> categories = ReadMenuCategories();
  // A category without a usable file keeps its entry and shows its own name, as Audio and Network
  // do below.
  ASSERT_EQ(categories.size(), MainMenuCategories().size());
  const struct {
    const char* category;
    QString shown;
  } cases[] = {{"Game", "My Games"},     {"Office", "Office Local"}, {"Utility", "Zubeh\u00f6r"},
               {"System", "System Tools"}, {"Science", "Science"},   {"Network", "Network"},
               {"Audio", "Audio"}};
  for (const auto& c : cases) {
    const MenuCategory* entry = Find(categories, c.category);
    ASSERT_NE(entry, nullptr) << c.category;
    EXPECT_EQ(entry->shown, c.shown) << c.category;
  }
  // The names a group may match: the category itself, the untranslated name and the one in the
  // user's language. Other translations stay out.
  EXPECT_EQ(Find(categories, "Utility")->names, (QStringList{"Utility", "Accessories", "Zubeh\u00f6r"}));

  const struct {
    const char* group;
    const char* category;
  } groups[] = {{"Utility", "Utility"},      {" accessories ", "Utility"}, {"ZUBEH\u00d6R", "Utility"},
                {"Accessoires", ""},         {"system tools", "System"},   {"System", "System"},
                {"Network", "Network"},      {"Internet", ""},             {"My Games", "Game"},
                {"Games", ""},               {"", ""}};
  // Groups match trimmed and without regard to case, beyond ASCII too. "Accessoires" fails because
  // the user's language is German, and "Games" because the user's own file hides the system's. No
  // match gives an empty category.
  for (const auto& g : groups) EXPECT_EQ(MainCategoryOfGroup(g.group, categories), g.category) << g.group;

  // The files stay as they are and are read again, so the changed LANG alone makes Name[de_AT] win
  // over Name[de].
  locale({{"LANG", "de_AT.UTF-8"}});
  EXPECT_EQ(Find(ReadMenuCategories(), "Utility")->shown, "Zubeh\u00f6r AT");
  // No locale keys here, so the plain Name is shown.
  locale({{"LANG", "C.UTF-8"}});
  EXPECT_EQ(Find(ReadMenuCategories(), "Utility")->shown, "Accessories");
}
