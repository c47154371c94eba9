/*
 * Gathers the folders a run will change and returns the first one UnsafePlaceFor objects to.
 * UnsafePlaceOfRun looks at the record folder, then collects the target, the menu folders, the
 * lines' folders and the desktop for UnsafePlaceOfFolders, which does the checking. Unless the
 * program runs as root or `always` is set, both return before looking at any place.
 */
#include "engine/RunPlaces.h"

#include <QFileInfo>
#include <QSet>

#include "base/HostPath.h"
#include "core/OutputLine.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "platform/TargetRecords.h"

std::optional<UnsafePlace> UnsafePlaceOfFolders(const QStringList& folders, bool always) {
  if (!always && !RunsAsRoot()) return std::nullopt;
  QSet<QString> seen;
  for (const QString& folder : folders) {
    // Many lines share a folder, so each path is checked once; an empty path names no place.
    if (folder.isEmpty() || seen.contains(folder)) continue;
    seen.insert(folder);
    if (std::optional<UnsafePlace> unsafe = UnsafePlaceFor(folder, true)) return unsafe;
  }
  return std::nullopt;
}

std::optional<UnsafePlace> UnsafePlaceOfRun(const QString& target, const QStringList& lines, const InstallerState& state,
                                            bool always) {
  if (!always && !RunsAsRoot()) return std::nullopt;
  // The run's lock and journal first.
  if (std::optional<UnsafePlace> unsafe = UnsafeRecordsPlace(TargetRecordDir(target), true)) return unsafe;
  const LinePlaces places = PlacesOf(target, state);
  const MenuPlaces menu = CurrentMenuPlaces();
  QStringList folders{target, menu.applications, menu.directories, menu.mergedMenus};
  bool launchers = false;
  for (const QString& line : lines) {
    const OutputLine parsed = ParseOutputLine(line);
    launchers = launchers || parsed.desktop;
    if (parsed.kind == LineKind::Other || parsed.kind == LineKind::AutoRun || parsed.name.isEmpty()) continue;
    const LineDestination destination = DestinationOf(parsed, places);
    // An uninstall-only line outside the target is never acted on (the journal keeps those inside).
    if (parsed.code == QLatin1Char('.') && !destination.path.startsWith(target + QLatin1Char('/'))) continue;
    // A file line adds its parent, as /a/b for /a/b/c.txt, a folder line the folder itself.
    folders << (parsed.kind == LineKind::Folder ? destination.path : QFileInfo(destination.path).path());
  }
  if (launchers) folders << DesktopDir();
  // Whether to check at all was settled at the top, hence true here.
  return UnsafePlaceOfFolders(folders, true);
}
