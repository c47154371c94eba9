#pragma once
// An in-process Program Manager: it takes the command language programs send to the "progman"
// DDE service and keeps the groups and items in the freedesktop application menu.
//
// A group is a submenu: the fragment <merged>/korvex-<id>.menu with the description
// <directories>/korvex-<id>.directory, holding the entries of the category X-Korvex-<id>. An item
// is the entry <applications>/korvex-<id>-<product id>.<item id>.desktop of that category, where
// the product is the conversation's (the installer's application name), so that products sharing
// a group keep their own items; an item of no product is korvex-<id>-<item id>.desktop. A group named like
// a main category of the menu (Utility, Office, ...), or like the menu the desktop shows for one
// ("Accessories"), is that category's menu: its items carry the category, and the menu itself is
// never written or deleted. Every item carries its group as its Comment (unless that is its
// name), since desktops without submenus show items loose; there (GNOME Shell) a per-user group is also an app folder
// "korvex-<id>" holding exactly its items, kept with them and gone with the last of them
// (AppFolders). Ids come from SafeIdPart, so names
// compare without regard to letter case, as Program Manager's do. Every entry and description
// carries the key X-Korvex-Group-Id, and no entry without it is ever deleted; menu fragments are
// known by their korvex- names.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/MenuCategories.h"

// One command of a macro: "[Name(arg1,arg2,...)]".
struct ProgmanCommand {
  QString name;
  QStringList args;     // each argument, blanks around it removed and read by UnquoteProgmanArgument
  QStringList rawArgs;  // each argument as written, blanks around it removed
};

// Parses a macro of one or more commands, with blanks and line ends around them. An argument ends
// at a comma or ")" outside double quotes; inside quotes commas, parentheses and brackets are
// plain text. Unquoted "(", "[" or "]" in an argument, an unclosed quote, a missing "]" or a
// command name that is not a word make the macro malformed: false, `commands` unspecified.
bool ParseProgmanMacro(const QString& macro, QList<ProgmanCommand>& commands);

// Quoting of arguments: an argument wholly in double quotes, each `"` inside doubled, is the text
// between them with `""` read as `"`; any other argument is taken as written.
QString UnquoteProgmanArgument(const QString& raw);
// `text` as an argument the parser takes back whole: in quotes, each `"` doubled.
QString QuotedProgmanArgument(const QString& text);
// `text` as it is when it holds none of `,()[]"`, otherwise QuotedProgmanArgument.
QString ProgmanArgument(const QString& text);
// The words of an AddItem command line: split at blanks and tabs outside double quotes; quotes
// group and are removed, and inside them `""` is one `"`; everything else is taken literally.
QStringList SplitItemCommandLine(const QString& line);

// The folders of the menu: machine-wide when MachineWide(), else the user's.
struct MenuPlaces {
  QString applications;  // root: SYS/usr/local/share/applications; user: $XDG_DATA_HOME/applications
  QString directories;   // .../desktop-directories
  QString mergedMenus;   // root: SYS/etc/xdg/menus/applications-merged; user: $XDG_CONFIG_HOME/menus/applications-merged
  bool shared = false;   // machine-wide: folders 0755
};
MenuPlaces CurrentMenuPlaces();

// File names of a group and its items in `places`.
QString GroupMenuFile(const MenuPlaces& places, const QString& group);
QString GroupDirectoryFile(const MenuPlaces& places, const QString& group);
// `ordinal` tells apart items of one name in a group: the second and later get an id of their own
// ("<item id>-2", a form no item name's id takes), and keep their name.
QString GroupItemFile(const MenuPlaces& places, const QString& group, const QString& item,
                      const QString& product = QString(), int ordinal = 1);

// One item of a group, as AddItem takes it.
struct ProgmanItem {
  QStringList commandLine;  // the program file and its arguments
  QString name;             // empty: the base name of the program file
  QString iconPath;         // an icon file, or empty
  QString iconIndex;        // "1" on the installer's own item: the uninstall icon
  QString workingDir;       // empty: the program file's folder
  int ordinal = 1;          // the how-manieth item of this name in the group (see GroupItemFile)
};

// Told of each menu file a conversation writes: an installation keeps them in its journal, so that
// its undo puts back the files it replaced and removes those it made, and its uninstall knows them.
class MenuFileRecorder {
 public:
  virtual ~MenuFileRecorder() = default;
  // Before `path` is written; false refuses the write (the command is then refused).
  virtual bool aboutToWrite(const QString& path) = 0;
  // After `path` was written, or found already holding exactly what would have been written
  // (which is then left as it is).
  virtual void written(const QString& path) = 0;
};

// One conversation with the server. Commands (each also a typed call below):
//   CreateGroup(name[,path])   makes the group (or keeps it) and makes it the current group
//   ShowGroup(name[,show])     makes a known group current; an unknown one changes nothing
//   ReloadGroup(name)          makes the group current
//   AddItem(cmdline[,name[,iconpath[,iconindex[,x,y[,defdir[,...]]]]]])  adds or replaces an
//                              item in the current group; without a name it is named by the base
//                              name of the program file; the installer's own "Uninstall" item
//                              (of a Setup.exe) shows as "Uninstall <product>"
//   DeleteItem(name)           removes that item of the current group and product, if there (the
//                              typed call also the later items of that name, by their ordinal)
//   DeleteGroup(name)          removes the group's items (with a product, only the product's),
//                              then its menu and description unless other products' items are
//                              left in it; a main category is shared by every product in it and
//                              keeps its menu and items (each uninstall deletes its own items first)
// Each is accepted unless malformed: an unknown command, a missing name or command line, AddItem
// without a current group, or a file that cannot be written.
class Progman {
 public:
  Progman();

  // The product whose items the commands add and remove; empty (the default) for none.
  void setProduct(const QString& product) { product_ = product.trimmed(); }
  const QString& product() const { return product_; }
  // Told of every file written from now on; null (the default) for nobody.
  void setRecorder(MenuFileRecorder* recorder) { recorder_ = recorder; }
  // Whether a file of ours that a command would remove may go (the uninstall: only while it is
  // still the file the product's installation wrote); without one, every file of ours may.
  void setRemovalCheck(std::function<bool(const QString& path)> check) { mayRemove_ = std::move(check); }

  // Runs the commands of a macro in order; false when it is malformed (then none runs) or a
  // command is refused (then the later ones do not run).
  bool Execute(const QString& macro);
  // The commands as calls; names are taken without blanks around them. False where the command
  // would be refused.
  bool CreateGroup(const QString& name);
  bool ShowGroup(const QString& name);
  bool ReloadGroup(const QString& name);
  bool AddItem(const ProgmanItem& item);
  bool DeleteItem(const QString& name, int ordinal = 1);
  bool DeleteGroup(const QString& name);
  // "Groups": the names of our groups, then the main categories by the names the menu shows
  // for them, each ended by CR LF and each name once. Other items have no answer.
  std::optional<QString> Request(const QString& item) const;

  const QString& currentGroup() const { return current_; }
  const MenuPlaces& places() const { return places_; }

 private:
  bool run(const ProgmanCommand& command);
  // Writes a menu file (told to the recorder); a file holding `data` already is left as it is.
  bool write(const QString& path, const QByteArray& data);
  // Removes a file of ours when the removal check lets it go; false when it stays.
  bool remove(const QString& path);
  bool createGroup(const QString& name);
  bool deleteItem(const QString& name, int ordinal);
  bool deleteGroup(const QString& name);
  bool knownGroup(const QString& name) const;
  QStringList ourGroupNames() const;
  // The item files (names in `applications`) that carry the group id.
  QStringList groupItems(const QString& gid) const;
  // The name a group is shown by: the one it was made with, or the name given.
  QString shownGroupName(const QString& group) const;
  QString mainCategory(const QString& group) const { return MainCategoryOfGroup(group, categories_); }
  // Keeps the group's app folder holding exactly its items.
  void syncAppFolder(const QString& group) const;

  MenuPlaces places_;
  QList<MenuCategory> categories_;
  QString current_;
  QString product_;
  MenuFileRecorder* recorder_ = nullptr;
  std::function<bool(const QString&)> mayRemove_;
};
