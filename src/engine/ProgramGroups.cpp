#include "engine/ProgramGroups.h"

#include <QFileInfo>

#include <algorithm>

#include "base/HostPath.h"
#include "base/TextTrim.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "platform/MenuCategories.h"
#include "platform/Progman.h"

namespace {

// The installer's own icon line ("+SETUP.EXE"), as the group is made and removed.
bool IsInstallerLine(const QString& line) {
  return TrimBlanksAndControls(line).toUpper().mid(1).startsWith(QLatin1String("SETUP.EXE"));
}

bool KorvexProduct(const QString& appName) { return appName.toLower().contains(QLatin1String("korvex")); }

// An item text as the rest of an argument list: its parts between commas (outside double quotes)
// each quoted when the server would not take it back as written, so names like "Tool (beta)" or
// `5" Disk` arrive whole. A part the design already put in quotes is left as it is.
QString ItemArguments(const QString& text) {
  QStringList parts{QString()};
  bool quoted = false;
  for (const QChar c : text) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted)
      parts << QString();
    else
      parts.last() += c;
  }
  for (QString& part : parts) {
    const QString trimmed = TrimBlanksAndControls(part);
    if (UnquoteProgmanArgument(trimmed) == trimmed) part = ProgmanArgument(part);
  }
  return parts.join(QLatin1Char(','));
}

// A conversation whose items are the product's own: products sharing a group keep theirs.
void ForProduct(Progman& conversation, const InstallerState& state) { conversation.setProduct(state.AppName); }

}  // namespace

QString ResolveTargetRoot(const QString& line, const QString& targetDir, const InstallerState& state) {
  const QChar what = line.isEmpty() ? QChar() : line.front();
  switch (what.unicode()) {
    case '=': return state.WinDir;
    case '~': return state.WinSysDir;
    case '*': return state.DocumentsDir;
    case '"': return GetAppDataDir(state.AllUsersMode);
    default: {
      // The target's drive is empty here: a path from the drive's root is a path from "/".
      const QString path = ToHostSeparators(line.mid(1));
      return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : targetDir;
    }
  }
}

QString ResolveTargetPath(QString& line, const QString& targetDir, const InstallerState& state) {
  const QString root = ResolveTargetRoot(line, targetDir, state);
  line.remove(0, 1);
  CutAtComma(line);
  const QString path = ToHostSeparators(line);
  if (root == QLatin1String("/") && path.startsWith(QLatin1Char('/'))) return path;
  return root + QLatin1Char('/') + path;
}

bool ProgmanExecute(Progman& conversation, const QString& command, RunHost& host) {
  // The server runs each command to its end before answering, so nothing is ever pending here.
  const bool accepted = conversation.Execute(command + QStringLiteral("\r\n"));
  host.ReportLine(QStringLiteral("GI ") + command);
  if (!accepted) host.ReportLine(QStringLiteral("DDE Error: ") + command);
  host.KeepAlive();
  return accepted;
}

QString IconItemText(const QString& line) {
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  if (comma < 0) return {};
  QString text = TrimBlanksAndControls(line.mid(comma + 1));
  if (text.endsWith(QLatin1Char('^'))) text.chop(1);
  return text;
}

QString DefaultItemName(const QString& line) {
  if (IsInstallerLine(line)) return QStringLiteral("Uninstall");
  const QString name = StoredFileName(line.mid(1));
  return name.left(name.indexOf(QLatin1Char('.')));
}

void CreateProgramGroup(const ProgramGroupInput& input, RunHost& host) {
  const InstallerState& state = input.state;
  const QString group = input.groupName;
  if (TrimBlanksAndControls(group).isEmpty()) return;
  Progman conversation;
  ForProduct(conversation, state);
  const QString create = QStringLiteral("[CreateGroup(") + ProgmanArgument(group) + QStringLiteral(")]");
  if (!ProgmanExecute(conversation, create, host)) {
    host.Tell({box::kGroupNotMade, TellKind::Warning, QStringLiteral("DDE Error: ") + create});
    return;
  }
  for (const QString& entry : input.outputList) {
    if (!entry.startsWith(QLatin1Char('+'))) continue;
    QString tail;
    if (entry.contains(QLatin1Char(','))) {
      tail = QLatin1Char(',') + ItemArguments(IconItemText(entry));
    } else if (IsInstallerLine(entry)) {
      const bool shell32 = QFileInfo::exists(HostPath(state.WinSysDir + QStringLiteral("/SHELL32.dll")));
      tail = shell32 ? QStringLiteral(",Uninstall,SHELL32.dll,32") : QStringLiteral(",Uninstall,,1");
    }
    QString line = entry;
    const QString path = HostPath(ResolveTargetPath(line, input.targetDir, state));
    const QString commandLine = QuotedProgmanArgument(path);
    host.SetStatus(QStringLiteral("Icon: ") + StoredFileName(path));
    ProgmanExecute(conversation, QStringLiteral("[AddItem(") + commandLine + tail + QStringLiteral(")]"), host);
    if (KorvexProduct(state.AppName) && line.toUpper().contains(QLatin1String("SETUP.EXE")))
      ProgmanExecute(conversation,
                     QStringLiteral("[AddItem(") + commandLine + QStringLiteral(" /d,Edit Design ...)]"), host);
  }
  ProgmanExecute(conversation, QStringLiteral("[ShowGroup(nonexist,1)]"), host);
  host.Wait(200);
  ProgmanExecute(conversation, QStringLiteral("[ReloadGroup(") + ProgmanArgument(group) + QStringLiteral(")]"), host);
}

void RemoveProgramGroup(const ProgramGroupInput& input, RunHost& host) {
  QString group = input.groupName;
  const bool chosenByUser = group.startsWith(QLatin1Char('|'));
  if (chosenByUser) group.remove(0, 1);
  if (TrimBlanksAndControls(group).isEmpty()) return;
  Progman conversation;
  ForProduct(conversation, input.state);
  const QString groupArgument = ProgmanArgument(group);
  if (!ProgmanExecute(conversation, QStringLiteral("[ReloadGroup(") + groupArgument + QStringLiteral(")]"), host))
    return;
  for (const QString& entry : input.outputList) {
    if (!entry.startsWith(QLatin1Char('+'))) continue;
    const QString name = entry.indexOf(QLatin1Char(','), 1) >= 2 ? ItemArguments(IconItemText(entry))
                                                                  : ProgmanArgument(DefaultItemName(entry));
    ProgmanExecute(conversation, QStringLiteral("[DeleteItem(") + name + QStringLiteral(")]"), host);
  }
  if (KorvexProduct(input.state.AppName))
    ProgmanExecute(conversation, QStringLiteral("[DeleteItem(Edit Design ...)]"), host);
  if (chosenByUser &&
      host.Ask({question::kRemoveChosenGroup,
                QStringLiteral("Icons are removed. Remove Program Group:   \r\n\r\n") + group,
                MsgKind::Confirmation, mbYes | mbNo}) != mrYes)
    return;
  ProgmanExecute(conversation, QStringLiteral("[DeleteGroup(") + groupArgument + QStringLiteral(")]"), host);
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
