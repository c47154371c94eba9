/*
 * Turns a stored output line into what a run needs: its parts, its install place and its source
 * file. ParseOutputLine comes first, since DestinationOf and SourceOf work on its result.
 * DestinationOf also takes the folders gathered by PlacesOf, while SourceOf leaves every look at
 * the disk to the caller's function. Nothing here keeps state between calls.
 */
#include "core/OutputLine.h"

#include "base/ControlText.h"
#include "base/HostPath.h"
#include "base/TextTrim.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "platform/ShellLink.h"

LineKind KindOfLine(const QString& line) {
  if (line.isEmpty()) return LineKind::Other;
  switch (line.front().unicode()) {
    case '\\': return LineKind::Folder;
    case '!': return LineKind::DeleteOld;
    case '+':
    case '-':
    case '=':
    case '~':
    case '*':
    case '"': return LineKind::Copy;
    case '.': return LineKind::UninstallOnly;
    case '>': return LineKind::AutoRun;
    default: return LineKind::Other;
  }
}

// For "+app.exe,My App^" this gives code "+", name "app.exe", item text "My App" and the desktop
// mark. An empty line returns early with the defaults, because front() needs a character.
OutputLine ParseOutputLine(const QString& line) {
  OutputLine p;
  p.kind = KindOfLine(line);
  if (line.isEmpty()) return p;
  p.code = line.front();
  p.body = line.mid(1);
  p.desktop = line.endsWith(QLatin1Char('^'));
  p.name = p.body;
  // A folder's name may hold a comma; only a launcher's name (with the mark) follows one.
  if (p.kind != LineKind::Folder || p.desktop) CutAtComma(p.name);
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  p.hasComma = comma >= 0;
  // Without a comma indexOf gives -1, so mid(0) hands over the whole line.
  p.linkName = DesktopLinkName(line.mid(comma + 1));
  if (p.hasComma) {
    p.itemText = TrimBlanksAndControls(line.mid(comma + 1));
    if (p.itemText.endsWith(QLatin1Char('^'))) p.itemText.chop(1);
  }
  return p;
}

bool IsUnnamedIconLine(const QString& line) {
  return line.startsWith(QLatin1Char('+')) && !line.contains(QLatin1Char(','));
}

LinePlaces PlacesOf(const QString& target, const InstallerState& state) {
  return {target, state.WinDir, state.WinSysDir, state.DocumentsDir, GetAppDataDir(state.AllUsersMode)};
}

namespace {

// A path that already starts at "/" is returned as it is, so "/" and "/DATA/a.txt" do not join
// into "//DATA/a.txt".
QString Below(const QString& root, const QString& path) {
  if (root == QLatin1String("/") && path.startsWith(QLatin1Char('/'))) return path;
  return root + QLatin1Char('/') + path;
}

LineDestination FolderDestination(const QString& name, const LinePlaces& places) {
  const QChar base = name.isEmpty() ? QChar() : name.front();
  // The target's drive is empty here: "\\DATA" is /DATA.
  if (base == QLatin1Char('.')) return {places.target, places.target + QLatin1Char('/') + ToHostSeparators(name.mid(1))};
  if (base == QLatin1Char('*'))
    return {places.documents, places.documents + QLatin1Char('/') + ToHostSeparators(name.mid(1))};
  return {QStringLiteral("/"), ToHostSeparators(name)};
}

}  // namespace

// The root is chosen from the raw body but the path is built from the cut name:
// "+\DATA\a.txt,Item" gives root "/" and path "/DATA/a.txt".
LineDestination DestinationOf(const OutputLine& line, const LinePlaces& places) {
  if (line.kind == LineKind::Folder) return FolderDestination(line.name, places);
  QString root;
  switch (line.code.unicode()) {
    case '=': root = places.windows; break;
    case '~': root = places.system; break;
    case '*': root = places.documents; break;
    case '"': root = places.appData; break;
    default:
      // The target's drive is empty here: a path from the drive's root is a path from "/".
      root = ToHostSeparators(line.body).startsWith(QLatin1Char('/')) ? QStringLiteral("/") : places.target;
  }
  return {root, Below(root, ToHostSeparators(line.name))};
}

LineSource SourceOf(const OutputLine& line, const SourceHolds& holds, const QString& diskName) {
  LineSource source;
  source.name = diskName.isEmpty() ? line.name : diskName;
  if (StoredNameClimbs(source.name)) {
    source.state = SourceState::Climbs;
    return source;
  }
  if (HasControlCharacter(source.name)) {
    source.state = SourceState::Control;
    return source;
  }
  // Both refusals must stay above this call, so that a refused name never reaches the caller's
  // look.
  if (holds(source.name)) {
    source.state = SourceState::Found;
    return source;
  }
  if (!diskName.isEmpty()) return source;
  const QString bare = StoredFileName(line.name);
  // A bare name equal to the full one was already looked up, so asking again could add nothing.
  if (bare == line.name || bare.isEmpty()) return source;
  // Set before the look, so that a missing file is reported under this last name.
  source.name = bare;
  if (holds(bare)) source.state = SourceState::Found;
  return source;
}
