#pragma once
// The main categories of the freedesktop application menu and the names the desktop shows for
// them: "Utility" is the menu "Accessories", read from the system's .directory files in the user's
// language.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The main categories of the freedesktop application menu.
const QStringList& MainMenuCategories();

// The keys a localestring is looked up with for one locale name "lang_COUNTRY.ENCODING@MODIFIER",
// most wanted first, in the order freedesktop desktop entries use: lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang (the encoding is dropped; parts that are absent give no key).
// "C", "POSIX" and an empty name give none.
QStringList LocaleKeys(const QString& locale);
// The keys for the user's language, from the environment as gettext reads it: LANGUAGE (a list
// separated by ":") unless the locale is "C" or "POSIX", else the first set of LC_ALL,
// LC_MESSAGES and LANG.
QStringList UserLocaleKeys();
// The value of the localestring `key` in `values` (as ReadDesktopEntry gives them): the first of
// key[locale] for `localeKeys`, else key itself.
QString LocalizedValue(const QMap<QString, QString>& values, const QString& key, const QStringList& localeKeys);

// A main category and the names it goes by.
struct MenuCategory {
  QString category;   // "Utility"
  QString shown;      // the name the menu shows in the user's language, "Accessories"; the category
                      // itself when no .directory file names it
  QStringList names;  // the names a group may give it: the category, the file's Name, `shown`
};
// Every main category, in MainMenuCategories() order. The name comes from the first .directory file
// found for it in desktop-directories below $XDG_DATA_HOME, then each of $XDG_DATA_DIRS: the
// file named after the category ("Utility.directory"), or the one the GNOME menu uses for it
// ("System-Tools.directory", "GnomeScience.directory").
QList<MenuCategory> ReadMenuCategories();

// The main category a group name stands for: a category or one of its names, compared without
// regard to letter case or blanks at either end; empty for none.
QString MainCategoryOfGroup(const QString& group, const QList<MenuCategory>& categories);
