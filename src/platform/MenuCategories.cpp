/*
 * Finds the names a desktop shows for the main menu categories and maps a group name back to its
 * category. ReadMenuCategories goes through the fixed category list, searches the data folders for
 * a .directory file with a Name, and picks the translation by the keys UserLocaleKeys derives from
 * the environment. The caller passes the resulting list to MainCategoryOfGroup. Only the category
 * list is kept between calls, so a new reading sees changed files and a changed language.
 */
#include "platform/MenuCategories.h"

#include <QFileInfo>

#include "base/NamedFiles.h"
#include "platform/DesktopEntry.h"
#include "platform/SpecialFolders.h"

namespace {

// The .directory files that name a category, the one named after it first. The GNOME menu names
// two of its menus otherwise.
QStringList DirectoryFilesOf(const QString& category) {
  QStringList files{category + QStringLiteral(".directory")};
  if (category == QLatin1String("System")) files << QStringLiteral("System-Tools.directory");
  if (category == QLatin1String("Science")) files << QStringLiteral("GnomeScience.directory");
  return files;
}

bool IsPlainLocale(const QString& locale) {
  return locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
         locale.startsWith(QLatin1String("C."));
}

}  // namespace

const QStringList& MainMenuCategories() {
  static const QStringList categories{
      QStringLiteral("AudioVideo"), QStringLiteral("Audio"),   QStringLiteral("Video"),
      QStringLiteral("Development"), QStringLiteral("Education"), QStringLiteral("Game"),
      QStringLiteral("Graphics"),   QStringLiteral("Network"), QStringLiteral("Office"),
      QStringLiteral("Science"),    QStringLiteral("Settings"), QStringLiteral("System"),
      QStringLiteral("Utility")};
  return categories;
}

QStringList LocaleKeys(const QString& locale) {
  if (IsPlainLocale(locale)) return {};
  QString rest = locale;
  QString modifier;
  // The modifier is cut off before the encoding because it stands behind it: "sr_RS.UTF-8@latin"
  // becomes "sr_RS" with "latin" kept, and gives sr_RS@latin, sr_RS, sr@latin, sr.
  if (const qsizetype at = rest.indexOf(QLatin1Char('@')); at >= 0) {
    modifier = rest.mid(at + 1);
    rest.truncate(at);
  }
  if (const qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0) rest.truncate(dot);
  QString lang = rest, country;
  if (const qsizetype underscore = rest.indexOf(QLatin1Char('_')); underscore >= 0) {
    lang = rest.left(underscore);
    country = rest.mid(underscore + 1);
  }
  if (lang.isEmpty()) return {};
  QStringList keys;
  if (!country.isEmpty() && !modifier.isEmpty()) keys << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
  if (!country.isEmpty()) keys << lang + QLatin1Char('_') + country;
  if (!modifier.isEmpty()) keys << lang + QLatin1Char('@') + modifier;
  keys << lang;
  return keys;
}

QStringList UserLocaleKeys() {
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(name);
    if (!locale.isEmpty()) break;
  }
  if (IsPlainLocale(locale)) return {};
  QStringList locales{locale};
  // gettext's order of preference, which the desktop's menus follow.
  const QString language = qEnvironmentVariable("LANGUAGE");
  // LANGUAGE replaces the locale instead of adding to it. "de_AT:de_DE:en" gives de_AT, de, de_DE,
  // en: the second "de" is dropped, so the earlier place in the order counts.
  if (!language.isEmpty()) locales = language.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  QStringList keys;
  for (const QString& one : locales)
    for (const QString& key : LocaleKeys(one))
      if (!keys.contains(key)) keys << key;
  return keys;
}

QString LocalizedValue(const QMap<QString, QString>& values, const QString& key, const QStringList& localeKeys) {
  // An empty translation counts as absent and the next key is tried; a key missing altogether ends
  // as an empty string.
  for (const QString& locale : localeKeys) {
    const QString value = values.value(key + QLatin1Char('[') + locale + QLatin1Char(']'));
    if (!value.isEmpty()) return value;
  }
  return values.value(key);
}

QList<MenuCategory> ReadMenuCategories() {
  const QStringList dataDirs = QStringList{XdgDataHome()} + XdgDataDirs();
  const QStringList localeKeys = UserLocaleKeys();
  QList<MenuCategory> categories;
  for (const QString& category : MainMenuCategories()) {
    // Starts with the category as its own name, so one that no file describes still matches itself
    // in MainCategoryOfGroup.
    MenuCategory entry{category, category, {category}};
    bool found = false;
    // The folder counts more than the file name: System-Tools.directory in an earlier folder beats
    // System.directory in a later one.
    for (const QString& dir : dataDirs) {
      for (const QString& file : DirectoryFilesOf(category)) {
        const QString path = dir + QStringLiteral("/desktop-directories/") + file;
        if (!IsRegularFileAt(path)) continue;
        const QMap<QString, QString> values = ReadDesktopEntry(path);
        const QString name = values.value(QStringLiteral("Name")).trimmed();
        if (name.isEmpty()) continue;
        const QString shown = LocalizedValue(values, QStringLiteral("Name"), localeKeys).trimmed();
        // LocalizedValue tests for empty before the trimming, so a translation made of blanks
        // arrives here empty and gives way to Name.
        entry.shown = shown.isEmpty() ? name : shown;
        entry.names << name << entry.shown;
        found = true;
        break;
      }
      if (found) break;
    }
    entry.names.removeDuplicates();
    categories << entry;
  }
  return categories;
}

QString MainCategoryOfGroup(const QString& group, const QList<MenuCategory>& categories) {
  const QString name = group.trimmed();
  if (name.isEmpty()) return {};
  // A category's own name first: "System" is the System menu even where another menu shows as it.
  for (const MenuCategory& entry : categories)
    if (entry.category.compare(name, Qt::CaseInsensitive) == 0) return entry.category;
  // Reached only when no category has this name itself; if two categories share a shown name, the
  // one earlier in the list wins.
  for (const MenuCategory& entry : categories)
    for (const QString& other : entry.names)
      if (other.compare(name, Qt::CaseInsensitive) == 0) return entry.category;
  return {};
}
