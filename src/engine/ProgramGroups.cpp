#include "engine/ProgramGroups.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextTrim.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/OutputLine.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "engine/ItemIcons.h"
#include "platform/MenuCategories.h"
#include "platform/Progman.h"

namespace {

// The installer's own icon line ("+SETUP.EXE"), as the group is made and removed.
bool IsInstallerLine(const OutputLine& line) {
  return line.body.startsWith(QLatin1String("SETUP.EXE"), Qt::CaseInsensitive);
}

bool KorvexProduct(const QString& appName) { return appName.toLower().contains(QLatin1String("korvex")); }

// The parts of an item text between its commas outside double quotes, as written.
QStringList ItemTextParts(const QString& text) {
  QStringList parts{QString()};
  bool quoted = false;
  for (const QChar c : text) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted)
      parts << QString();
    else
      parts.last() += c;
  }
  return parts;
}

// An item text as the rest of an argument list (as the report log shows it): each part quoted
// when the server would not take it back as written, so names like "Tool (beta)" or `5" Disk`
// arrive whole. A part the design already put in quotes is left as it is.
QString ItemArguments(const QString& text) {
  QStringList parts = ItemTextParts(text);
  for (QString& part : parts) {
    const QString trimmed = TrimBlanksAndControls(part);
    if (UnquoteProgmanArgument(trimmed) == trimmed) part = ProgmanArgument(part);
  }
  return parts.join(QLatin1Char(','));
}

// The parts of an item text as the server takes them: without blanks around them and out of
// their quotes.
QStringList ItemParts(const QString& text) {
  QStringList parts = ItemTextParts(text);
  for (QString& part : parts) part = UnquoteProgmanArgument(TrimBlanksAndControls(part)).trimmed();
  return parts;
}

// The how-manieth item of its name each item of a group is, counted in the order of the output
// list as the group is made and again as it is removed, so items sharing a name each keep an entry
// of their own and the uninstall removes exactly those. Names compare as the server's ids do,
// without regard to letter case.
class ItemOrdinals {
 public:
  int next(const QString& name) { return ++seen_[name.trimmed().toLower()]; }

 private:
  QHash<QString, int> seen_;
};

// A conversation whose items are the product's own: products sharing a group keep theirs.
void ForProduct(Progman& conversation, const InstallerState& state) { conversation.setProduct(state.AppName); }

}  // namespace

bool ReportGroupCommand(bool accepted, const QString& command, RunHost& host) {
  // The server runs each command to its end before answering, so nothing is ever pending here.
  host.ReportLine(QStringLiteral("GI ") + command);
  if (!accepted) host.ReportLine(QStringLiteral("DDE Error: ") + command);
  host.KeepAlive();
  return accepted;
}

QString DefaultItemName(const OutputLine& line) {
  if (IsInstallerLine(line)) return QStringLiteral("Uninstall");
  const QString name = StoredFileName(line.name);
  return name.left(name.indexOf(QLatin1Char('.')));
}

void CreateProgramGroup(const ProgramGroupInput& input, RunHost& host) {
  const InstallerState& state = input.state;
  const QString group = input.groupName;
  if (TrimBlanksAndControls(group).isEmpty()) return;
  Progman conversation;
  ForProduct(conversation, state);
  conversation.setRecorder(input.recorder);
  const QString create = QStringLiteral("[CreateGroup(") + ProgmanArgument(group) + QStringLiteral(")]");
  if (!ReportGroupCommand(conversation.CreateGroup(group), create, host)) {
    host.Tell({box::kGroupNotMade, TellKind::Warning, QStringLiteral("DDE Error: ") + create});
    return;
  }
  const LinePlaces places = PlacesOf(input.targetDir, state);
  const QList<ShippedFile> shipped = ShippedFiles(input.outputList, places);
  ItemOrdinals ordinals;
  for (const QString& entry : input.outputList) {
    const OutputLine line = ParseOutputLine(entry);
    if (!line.isIcon()) continue;
    const QString path = HostPath(DestinationOf(line, places).path);
    ProgmanItem item{{path}, {}, {}, {}, {}};
    // The log shows the command the item stands for, the item text as the design gives it.
    QString shownTail;
    if (line.hasComma) {
      const QStringList parts = ItemParts(line.itemText);
      item.name = parts.value(0);
      item.iconPath = parts.value(1);
      item.iconIndex = parts.value(2);
      item.workingDir = parts.value(5);
      shownTail = QLatin1Char(',') + ItemArguments(line.itemText);
    } else if (IsInstallerLine(line)) {
      const bool shell32 = ExistsAt(HostPath(state.WinSysDir + QStringLiteral("/SHELL32.dll")));
      item.name = QStringLiteral("Uninstall");
      item.iconPath = shell32 ? QStringLiteral("SHELL32.dll") : QString();
      item.iconIndex = shell32 ? QStringLiteral("32") : QStringLiteral("1");
      shownTail = shell32 ? QStringLiteral(",Uninstall,SHELL32.dll,32") : QStringLiteral(",Uninstall,,1");
    }
    // The program's own icon where the design ships one; the installer's item keeps the
    // uninstall icon. An icon the item text names below the target is found there.
    if (!IsInstallerLine(line)) {
      if (item.iconPath.isEmpty())
        item.iconPath = ProgramIcon(path, shipped);
      else if (!QDir::isAbsolutePath(ToHostSeparators(item.iconPath)))
        item.iconPath = HostPath(input.targetDir + QLatin1Char('/') + ToHostSeparators(item.iconPath));
    }
    item.ordinal = ordinals.next(item.name.isEmpty() ? DefaultItemName(line) : item.name);
    const QString commandLine = QuotedProgmanArgument(path);
    host.SetStatus(QStringLiteral("Icon: ") + StoredFileName(path));
    ReportGroupCommand(conversation.AddItem(item), QStringLiteral("[AddItem(") + commandLine + shownTail + QStringLiteral(")]"),
                       host);
    if (KorvexProduct(state.AppName) && line.name.contains(QLatin1String("SETUP.EXE"), Qt::CaseInsensitive))
      ReportGroupCommand(conversation.AddItem({{path, QStringLiteral("/d")}, QStringLiteral("Edit Design ..."), {}, {}, {},
                                               ordinals.next(QStringLiteral("Edit Design ..."))}),
                         QStringLiteral("[AddItem(") + commandLine + QStringLiteral(" /d,Edit Design ...)]"), host);
  }
  ReportGroupCommand(conversation.ShowGroup(QStringLiteral("nonexist")), QStringLiteral("[ShowGroup(nonexist,1)]"), host);
  host.Wait(200);
  ReportGroupCommand(conversation.ReloadGroup(group), QStringLiteral("[ReloadGroup(") + ProgmanArgument(group) + QStringLiteral(")]"),
                     host);
}

void RemoveProgramGroup(const ProgramGroupInput& input, RunHost& host) {
  QString group = input.groupName;
  const bool chosenByUser = group.startsWith(QLatin1Char('|'));
  if (chosenByUser) group.remove(0, 1);
  if (TrimBlanksAndControls(group).isEmpty()) return;
  Progman conversation;
  ForProduct(conversation, input.state);
  if (input.mayRemove) conversation.setRemovalCheck(input.mayRemove);
  const QString groupArgument = ProgmanArgument(group);
  if (!ReportGroupCommand(conversation.ReloadGroup(group), QStringLiteral("[ReloadGroup(") + groupArgument + QStringLiteral(")]"),
                          host))
    return;
  ItemOrdinals ordinals;
  QList<int> editDesignItems;
  for (const QString& entry : input.outputList) {
    const OutputLine line = ParseOutputLine(entry);
    if (!line.isIcon()) continue;
    // A comma right after the code ("+,x") names no item.
    const bool named = line.hasComma && !line.body.startsWith(QLatin1Char(','));
    const QString name = named ? ItemParts(line.itemText).value(0) : DefaultItemName(line);
    const QString shown = named ? ItemArguments(line.itemText) : ProgmanArgument(name);
    const int ordinal = ordinals.next(name);
    ReportGroupCommand(conversation.DeleteItem(name, ordinal), QStringLiteral("[DeleteItem(") + shown + QStringLiteral(")]"),
                       host);
    // The designer's item follows the installer's as the group is made.
    if (KorvexProduct(input.state.AppName) && line.name.contains(QLatin1String("SETUP.EXE"), Qt::CaseInsensitive))
      editDesignItems << ordinals.next(QStringLiteral("Edit Design ..."));
  }
  if (KorvexProduct(input.state.AppName)) {
    if (editDesignItems.isEmpty()) editDesignItems << 1;
    for (const int ordinal : editDesignItems)
      ReportGroupCommand(conversation.DeleteItem(QStringLiteral("Edit Design ..."), ordinal),
                         QStringLiteral("[DeleteItem(Edit Design ...)]"), host);
  }
  // A group the installation made where there was none holds nothing of anyone else's: it goes
  // with the product, chosen by the user or not.
  const bool madeByProduct = input.madeByProduct && input.madeByProduct(GroupMenuFile(conversation.places(), group));
  if (chosenByUser && !madeByProduct &&
      host.Ask({question::kRemoveChosenGroup,
                QStringLiteral("Icons are removed. Remove Program Group:   \r\n\r\n") + group,
                MsgKind::Confirmation, mbYes | mbNo}) != mrYes)
    return;
  ReportGroupCommand(conversation.DeleteGroup(group), QStringLiteral("[DeleteGroup(") + groupArgument + QStringLiteral(")]"), host);
}

QStringList GroupNamesFromReply(const QString& reply) {
  QStringList names;
  const QStringList lines = reply.split(QLatin1Char('\n'));
  // The text after the last line feed is not a finished line.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    QString name = lines[i];
    name.remove(QLatin1Char('\r'));
    if (!name.isEmpty()) names << name;
  }
  return names;
}

QStringList ExistingProgramGroups() {
  const Progman conversation;
  const std::optional<QString> reply = conversation.Request(QStringLiteral("Groups"));
  return reply ? GroupNamesFromReply(*reply) : QStringList();
}

QStringList SortedProgramGroups() {
  QStringList names = ExistingProgramGroups();
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return names;
}

bool IsListedGroup(const QStringList& listed, const QString& group) {
  if (listed.contains(group, Qt::CaseInsensitive)) return true;
  const QList<MenuCategory> categories = ReadMenuCategories();
  const QString category = MainCategoryOfGroup(group, categories);
  if (category.isEmpty()) return false;
  for (const QString& name : listed)
    if (MainCategoryOfGroup(name, categories) == category) return true;
  return false;
}
