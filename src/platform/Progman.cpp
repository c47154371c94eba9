#include "platform/Progman.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/TextTrim.h"
#include "platform/AppFolders.h"
#include "platform/DesktopEntry.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

// Starts the name of each file made here. Lookups filter on it, so with another value the files of
// existing installs would no longer be found.
const QString kPrefix = QStringLiteral("korvex-");
// Holds the group's name as people see it, while the id key below holds the form used in file
// names and for ownership checks.
const QString kGroupKey = QStringLiteral("X-Korvex-Group");
const QString kGroupIdKey = QStringLiteral("X-Korvex-Group-Id");
const QString kProductIdKey = QStringLiteral("X-Korvex-Product-Id");
// Icons of the installer's own items: index 1 of Setup.exe is its uninstall icon.
const QString kUninstallIcon = QStringLiteral("edit-delete");
const QString kSetupIcon = QStringLiteral("system-software-install");

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool IsSpace(QChar c) { return IsBlank(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// Characters that make an argument need quotes: the ones that end it or nest, and the quote.
bool NeedsQuotes(QChar c) {
  return c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('[') ||
         c == QLatin1Char(']') || c == QLatin1Char('"');
}

// Trimmed first, so blanks around a name never lead to a second group.
QString GroupId(const QString& group) { return SafeIdPart(group.trimmed()); }
// Empty for no product.
QString ProductId(const QString& product) {
  return product.trimmed().isEmpty() ? QString() : SafeIdPart(product.trimmed());
}

// The file name of a path: a host path (one with "/") has only "/" between folders, so a "\" in
// a real name stays part of it; a Windows path has "\".
QString LastComponent(const QString& path) {
  const QChar separator = path.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
  return path.mid(path.lastIndexOf(separator) + 1);
}

// Program Manager names an item without a name after its file, without the extension.
QString BaseName(const QString& path) {
  const QString name = LastComponent(path);
  // Cuts at the first dot, not the last: "read.me.txt" gives "read", and ".profile" gives an empty
  // name, which AddItem refuses.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

// The entry's file belongs to the group when it carries the group's id.
bool OwnedBy(const QString& file, const QString& gid) {
  return ReadDesktopEntry(file).value(kGroupIdKey) == gid;
}
// ... and to the product when it carries the product's id (none for items of no product).
bool OwnedBy(const QString& file, const QString& gid, const QString& pid) {
  const auto values = ReadDesktopEntry(file);
  return values.value(kGroupIdKey) == gid && values.value(kProductIdKey) == pid;
}

}  // namespace

// Reads a run of [Name(arg,arg)] commands; the parentheses are optional. For [CreateGroup("Tools,
// A")] the raw argument keeps its quotes and the plain one is Tools, A. On failure `commands` may
// hold the commands read so far, so use it only when the result is true.
bool ParseProgmanMacro(const QString& macro, QList<ProgmanCommand>& commands) {
  commands.clear();
  const qsizetype n = macro.size();
  qsizetype i = 0;
  auto skipSpace = [&] {
    while (i < n && IsSpace(macro[i])) ++i;
  };
  auto skipBlanks = [&] {
    while (i < n && IsBlank(macro[i])) ++i;
  };
  skipSpace();
  // A macro of nothing but white space is an error, not an empty success.
  if (i == n) return false;
  while (i < n) {
    if (macro[i] != QLatin1Char('[')) return false;
    ++i;
    skipBlanks();
    ProgmanCommand command;
    while (i < n && macro[i].unicode() < 128 && macro[i].isLetterOrNumber()) command.name += macro[i++];
    if (command.name.isEmpty()) return false;
    skipBlanks();
    if (i < n && macro[i] == QLatin1Char('(')) {
      ++i;
      skipBlanks();
      // "()" means no arguments at all, whereas "(,)" goes through the loop below and gives two
      // empty ones.
      if (i < n && macro[i] == QLatin1Char(')')) {
        ++i;
      } else {
        for (;;) {
          QString raw;
          bool quoted = false;
          for (;; ++i) {
            if (i >= n) return false;
            const QChar c = macro[i];
            // A doubled quote flips the state twice and so leaves it as it was: in "a"",b" the
            // comma is still inside the quotes and does not end the argument.
            if (c == QLatin1Char('"')) quoted = !quoted;
            if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(')'))) break;
            if (!quoted && (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char(']'))) return false;
            raw += c;
          }
          raw = TrimBlanksAndControls(raw);
          // Both lists grow together, so an index means the same argument in each. The raw form is
          // kept because AddItem's command line needs its quotes to split correctly.
          command.rawArgs << raw;
          command.args << UnquoteProgmanArgument(raw);
          // The inner loop stopped on a comma or a closing parenthesis; this steps past either
          // one, and only the parenthesis ends the list.
          if (macro[i++] == QLatin1Char(')')) break;
        }
      }
      skipBlanks();
    }
    if (i >= n || macro[i] != QLatin1Char(']')) return false;
    ++i;
    commands << command;
    // Line ends may separate commands, but around a command's name and its brackets only blanks
    // and tabs are skipped.
    skipSpace();
  }
  return true;
}

// Undoes QuotedProgmanArgument: "say ""hi""" becomes say "hi". Text that is not one well-formed
// quoted string comes back unchanged, so "a" "b" keeps all its quotes.
QString UnquoteProgmanArgument(const QString& raw) {
  if (raw.size() < 2 || !raw.startsWith(QLatin1Char('"')) || !raw.endsWith(QLatin1Char('"'))) return raw;
  QString text;
  for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
    if (raw[i] == QLatin1Char('"')) {
      // The first test keeps the closing quote from counting as the second half of a pair: in "a""
      // the quote after a has only the closing one behind it, so the text is returned as it is.
      if (i + 2 >= raw.size() || raw[i + 1] != QLatin1Char('"')) return raw;  // a quote that is not doubled
      ++i;
    }
    text += raw[i];
  }
  return text;
}

QString QuotedProgmanArgument(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Quotes only where the parser would otherwise stop or fail: Tools stays bare, Tools (x86) becomes
// "Tools (x86)".
QString ProgmanArgument(const QString& text) {
  for (const QChar c : text)
    if (NeedsQuotes(c)) return QuotedProgmanArgument(text);
  return text;
}

QStringList SplitItemCommandLine(const QString& line) { return SplitCommandLine(line, QuoteInQuotes::Doubled); }

MenuPlaces CurrentMenuPlaces() {
  MenuPlaces places;
  // Besides choosing the folders, this flag goes along with each file written and switches off the
  // per-user app folder.
  places.shared = MachineWide();
  if (places.shared) {
    const QString sys = SystemRoot();
    places.applications = sys + QStringLiteral("/usr/local/share/applications");
    places.directories = sys + QStringLiteral("/usr/local/share/desktop-directories");
    places.mergedMenus = sys + QStringLiteral("/etc/xdg/menus/applications-merged");
  } else {
    places.applications = XdgDataHome() + QStringLiteral("/applications");
    places.directories = XdgDataHome() + QStringLiteral("/desktop-directories");
    places.mergedMenus = XdgConfigHome() + QStringLiteral("/menus/applications-merged");
  }
  return places;
}

QString GroupMenuFile(const MenuPlaces& places, const QString& group) {
  return places.mergedMenus + QLatin1Char('/') + kPrefix + GroupId(group) + QStringLiteral(".menu");
}

QString GroupDirectoryFile(const MenuPlaces& places, const QString& group) {
  return places.directories + QLatin1Char('/') + kPrefix + GroupId(group) + QStringLiteral(".directory");
}

QString GroupItemFile(const MenuPlaces& places, const QString& group, const QString& item, const QString& product,
                      int ordinal) {
  QString id = kPrefix + GroupId(group) + QLatin1Char('-');
  // Ids never hold ".", so the product's part cannot run into the item's.
  if (!ProductId(product).isEmpty()) id += ProductId(product) + QLatin1Char('.');
  id += SafeIdPart(item.trimmed());
  // An id of a name holds "-" only before its 8-digit hash: "-2" is no name's.
  if (ordinal > 1) id += QLatin1Char('-') + QString::number(ordinal);
  return places.applications + QLatin1Char('/') + id + QStringLiteral(".desktop");
}

// Places and categories are read once, so a later change of install scope does not reach an
// existing object.
Progman::Progman() : places_(CurrentMenuPlaces()), categories_(ReadMenuCategories()) {}

// A syntax error anywhere means that no command runs. A command that fails stops the ones after
// it, but what earlier ones wrote stays.
bool Progman::Execute(const QString& macro) {
  QList<ProgmanCommand> commands;
  if (!ParseProgmanMacro(macro, commands)) return false;
  for (const ProgmanCommand& command : commands)
    if (!run(command)) return false;
  return true;
}

bool Progman::run(const ProgmanCommand& command) {
  const QString name = command.name.toLower();
  // A command without arguments yields an empty name here, which the group and item methods
  // refuse.
  const QString first = command.args.isEmpty() ? QString() : command.args.first();
  if (name == QLatin1String("additem")) {
    if (command.args.isEmpty()) return false;
    // value() gives an empty string past the end of the list, so trailing arguments may be left
    // out.
    const auto arg = [&](int index) { return command.args.value(index); };
    // The command line is split from the raw argument: with its quotes gone, "C:\My App\run.exe"
    // would break at the blank into two words.
    return AddItem({SplitItemCommandLine(command.rawArgs.first()), arg(1), arg(2), arg(3), arg(6)});
  }
  if (name == QLatin1String("creategroup")) return CreateGroup(first);
  if (name == QLatin1String("showgroup")) return ShowGroup(first);
  if (name == QLatin1String("reloadgroup")) return ReloadGroup(first);
  if (name == QLatin1String("deleteitem")) return DeleteItem(first);
  if (name == QLatin1String("deletegroup")) return DeleteGroup(first);
  return false;
}

bool Progman::write(const QString& path, const QByteArray& data) {
  // What is there already stays the very file it is: written again, it would no longer be the one
  // an earlier installation (or another product sharing the group) knows.
  struct stat st {};
  QByteArray there;
  if (::lstat(EncodeText(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == data.size() &&
      ReadFileBytes(path, there, data.size() + 1) && there == data) {
    if (recorder_) recorder_->written(path);
    return true;
  }
  if (recorder_ && !recorder_->aboutToWrite(path)) return false;
  if (!WriteDesktopFile(path, data, places_.shared, kMode0644)) return false;
  if (recorder_) recorder_->written(path);
  return true;
}

bool Progman::remove(const QString& path) {
  if (mayRemove_ && ExistsAt(path) && !mayRemove_(path)) return false;
  RemoveFileAt(path);
  return true;
}

bool Progman::CreateGroup(const QString& name) {
  const QString group = name.trimmed();
  return !group.isEmpty() && createGroup(group);
}

// An unknown group still counts as success but leaves current_ alone, so items that follow go to
// the group selected before.
bool Progman::ShowGroup(const QString& name) {
  const QString group = name.trimmed();
  if (group.isEmpty()) return false;
  if (knownGroup(group)) current_ = group;
  return true;
}

// Selects the group without checking that it exists, and writes nothing.
bool Progman::ReloadGroup(const QString& name) {
  const QString group = name.trimmed();
  if (group.isEmpty()) return false;
  current_ = group;
  return true;
}

bool Progman::DeleteItem(const QString& name, int ordinal) {
  const QString item = name.trimmed();
  return !item.isEmpty() && deleteItem(item, qMax(1, ordinal));
}

bool Progman::DeleteGroup(const QString& name) {
  const QString group = name.trimmed();
  return !group.isEmpty() && deleteGroup(group);
}

bool Progman::knownGroup(const QString& name) const {
  return !mainCategory(name).isEmpty() || ExistsAt(GroupMenuFile(places_, name));
}

bool Progman::createGroup(const QString& name) {
  if (mainCategory(name).isEmpty()) {
    const QString id = GroupId(name);
    const QString directoryFile = GroupDirectoryFile(places_, name);
    // An existing group keeps the name it was made with.
    QString shown = ReadDesktopEntry(directoryFile).value(kGroupKey);
    if (shown.isEmpty()) shown = name;
    DesktopEntry directory;
    directory.setString(QStringLiteral("Type"), QStringLiteral("Directory"));
    directory.setString(QStringLiteral("Name"), shown);
    directory.setString(QStringLiteral("Icon"), QStringLiteral("folder"));
    directory.setString(kGroupKey, shown);
    directory.setString(kGroupIdKey, id);
    const QByteArray menu = MenuFragmentText(kPrefix + id, QFileInfo(directoryFile).fileName(),
                                             QStringLiteral("X-Korvex-") + id);
    // The description first: a menu fragment without it would show a bare id.
    const bool hadDirectory = ExistsAt(directoryFile);
    if (!write(directoryFile, directory.text())) return false;
    if (!write(GroupMenuFile(places_, name), menu)) {
      if (!hadDirectory) remove(directoryFile);
      return false;
    }
  }
  current_ = name;
  return true;
}

bool Progman::AddItem(const ProgmanItem& item) {
  if (current_.isEmpty()) return false;
  QStringList argv = item.commandLine;
  if (argv.isEmpty() || argv.first().isEmpty()) return false;
  const QString fields[] = {QString(), item.name, item.iconPath, item.iconIndex, QString(), QString(), item.workingDir};
  auto arg = [&](int index) { return fields[index].trimmed(); };

  QString program = argv.first();
  if (program.contains(QLatin1Char('/'))) program = HostPath(program);
  argv.first() = program;
  const QFileInfo file(program);
  const bool absolute = file.isAbsolute();

  QString name = arg(1);
  if (name.isEmpty()) name = BaseName(program);
  if (name.isEmpty()) return false;

  // Program Manager hands documents and folders to the shell; here that is xdg-open.
  QString icon = QStringLiteral("application-x-executable");
  if (absolute && ExistsAt(file.absoluteFilePath())) {
    const QStringList launch = EntryLaunchArgv(file.absoluteFilePath());
    if (launch.size() > 1) argv = launch;
    icon = EntryIconName(file.absoluteFilePath());
  }
  if (LastComponent(program).compare(QLatin1String("setup.exe"), Qt::CaseInsensitive) == 0)
    icon = arg(3) == QLatin1String("1") ? kUninstallIcon : kSetupIcon;
  const QFileInfo iconFile(HostPath(arg(2)));
  if (!arg(2).isEmpty() && IsUsableIconFile(iconFile)) icon = iconFile.absoluteFilePath();

  QString workingDir = arg(6);
  if (workingDir.isEmpty() && absolute) workingDir = file.absolutePath();

  const QString gid = GroupId(current_);
  const QString category = mainCategory(current_);
  QStringList categories;
  if (category.isEmpty())
    categories << QStringLiteral("X-Korvex-") + gid;
  else if (category == QLatin1String("Audio") || category == QLatin1String("Video"))
    categories << QStringLiteral("AudioVideo") << category;
  else
    categories << category;

  // Shown loose in an app grid, "Uninstall" would not say what it removes.
  QString shownName = name;
  if (LastComponent(program).compare(QLatin1String("setup.exe"), Qt::CaseInsensitive) == 0 &&
      name.compare(QLatin1String("Uninstall"), Qt::CaseInsensitive) == 0 && !product_.isEmpty())
    shownName = name + QLatin1Char(' ') + product_;

  DesktopEntry entry;
  entry.setString(QStringLiteral("Type"), QStringLiteral("Application"));
  entry.setString(QStringLiteral("Name"), shownName);
  // A comment that repeats the name says nothing (and validators flag it).
  const QString comment = shownGroupName(current_);
  if (comment.compare(shownName, Qt::CaseInsensitive) != 0) entry.setString(QStringLiteral("Comment"), comment);
  entry.setExec(argv);
  if (QDir::isAbsolutePath(workingDir)) entry.setString(QStringLiteral("Path"), workingDir);
  entry.setString(QStringLiteral("Icon"), icon);
  entry.setBool(QStringLiteral("Terminal"), false);
  entry.setList(QStringLiteral("Categories"), categories);
  entry.setString(kGroupKey, current_);
  entry.setString(kGroupIdKey, gid);
  if (!product_.isEmpty()) entry.setString(kProductIdKey, ProductId(product_));
  if (!write(GroupItemFile(places_, current_, name, product_, qMax(1, item.ordinal)), entry.text())) return false;
  syncAppFolder(current_);
  return true;
}

bool Progman::deleteItem(const QString& name, int ordinal) {
  if (current_.isEmpty()) return false;
  const QString file = GroupItemFile(places_, current_, name, product_, ordinal);
  if (ExistsAt(file) && OwnedBy(file, GroupId(current_), ProductId(product_))) remove(file);
  syncAppFolder(current_);
  return true;
}

bool Progman::deleteGroup(const QString& name) {
  const QString gid = GroupId(name);
  // A main category's menu is shared by every product installed into it: each one's uninstall
  // removes its own items, and the others' stay.
  if (mainCategory(name).isEmpty()) {
    // A product removes its own items; the group goes with the last product's.
    const QString pid = ProductId(product_);
    bool othersLeft = false;
    const QDir applications(places_.applications);
    for (const QString& item : groupItems(gid)) {
      const QString file = applications.filePath(item);
      // An item of the product that is no longer the one it wrote (edited since) stays, and so
      // does the group that shows it.
      if ((!product_.isEmpty() && ReadDesktopEntry(file).value(kProductIdKey) != pid) || !remove(file)) othersLeft = true;
    }
    // The app folder before the description that names it goes.
    syncAppFolder(name);
    // A menu kept (changed since it was written) keeps the description it shows.
    if (!othersLeft && remove(GroupMenuFile(places_, name))) {
      const QString directoryFile = GroupDirectoryFile(places_, name);
      if (OwnedBy(directoryFile, gid)) remove(directoryFile);
    }
  }
  if (GroupId(current_) == gid) current_.clear();
  return true;
}

QStringList Progman::groupItems(const QString& gid) const {
  QStringList owned;
  const QDir applications(places_.applications);
  // The pattern would also match files of a group whose id began with this one and a dash, so the
  // id stored in each file decides.
  const QStringList items =
      applications.entryList({kPrefix + gid + QStringLiteral("-*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& item : items)
    if (OwnedBy(applications.filePath(item), gid)) owned << item;
  return owned;
}

QString Progman::shownGroupName(const QString& group) const {
  if (!mainCategory(group).isEmpty()) return group.trimmed();
  // An existing group keeps the name it was made with.
  const QString kept = ReadDesktopEntry(GroupDirectoryFile(places_, group)).value(kGroupKey);
  return kept.isEmpty() ? group.trimmed() : kept;
}

// Hands over the group's complete item list each time, so it has to run after each change to the
// item files.
void Progman::syncAppFolder(const QString& group) const {
  // A machine-wide install leaves every user's own settings alone, and a main category's menu
  // is the desktop's, not a folder of ours.
  if (places_.shared || !mainCategory(group).isEmpty()) return;
  const QString gid = GroupId(group);
  // Item files sit directly in applications/, so their names are their desktop file ids.
  SyncAppFolder(kPrefix + gid, shownGroupName(group), kPrefix + gid + QLatin1Char('-'), groupItems(gid));
}

QStringList Progman::ourGroupNames() const {
  QStringList names;
  const QStringList menus = QDir(places_.mergedMenus)
                                .entryList({kPrefix + QStringLiteral("*.menu")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& menu : menus) {
    // Drops the prefix and the 5 characters of ".menu": korvex-tools.menu has 17, and 17 - 7 - 5
    // leaves the 5 of "tools".
    const QString id = menu.mid(kPrefix.size(), menu.size() - kPrefix.size() - 5);
    const auto values = ReadDesktopEntry(places_.directories + QLatin1Char('/') + kPrefix + id + QStringLiteral(".directory"));
    const QString name = values.value(kGroupKey);
    // A menu without a matching description is skipped, as it has no name to show.
    if (!name.isEmpty() && values.value(kGroupIdKey) == id) names << name;
  }
  return names;
}

// Answers "Groups" with one name per line, each ended by CR LF; other items give nullopt, which
// differs from an empty reply.
std::optional<QString> Progman::Request(const QString& item) const {
  if (item.compare(QLatin1String("Groups"), Qt::CaseInsensitive) != 0) return std::nullopt;
  // Our own groups come first, so when a category has the same name apart from case, the group's
  // spelling is the one kept.
  QStringList names = ourGroupNames();
  for (const MenuCategory& category : categories_) names << category.shown;
  QStringList once;
  for (const QString& name : names) {
    bool seen = false;
    for (const QString& earlier : once) seen = seen || earlier.compare(name, Qt::CaseInsensitive) == 0;
    if (!seen) once << name;
  }
  QString reply;
  for (const QString& name : once) {
    // A line end inside a name would split it into two groups in the reply.
    QString line = name;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    reply += line + QStringLiteral("\r\n");
  }
  return reply;
}
