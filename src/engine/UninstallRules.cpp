/*
 * Decides single steps of the uninstall and the source cleanup, mostly from plain values;
 * LeftoverNames also reads the folder. The caller passes the `next` mode DecideSharedFile returns
 * into its next call, which is how one answer holds for all later files. SourceCleanupName only
 * names a file to delete, so UnpackedBySelfExtractor has to accept the source folder first.
 */
#include "engine/UninstallRules.h"

#include <QDir>
#include <QFileInfo>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextTrim.h"
#include "core/Dialogs.h"
#include "core/FileHelpers.h"
#include "core/SetupData.h"
#include "core/RuntimeFiles.h"
#include "core/RuntimeStore.h"
#include "engine/InstallRules.h"

SharedFileStep DecideSharedFile(SharedFileMode mode, int answer) {
  switch (mode) {
    case SharedFileMode::RemoveAll: return {true, mode};
    case SharedFileMode::KeepAll: return {false, mode};
    case SharedFileMode::Ask: break;
  }
  // Only All and Cancel change the mode; after Yes or No the next shared file is asked about
  // again.
  switch (answer) {
    case mrAll: return {true, SharedFileMode::RemoveAll};
    case mrCancel: return {false, SharedFileMode::KeepAll};
    case mrYes: return {true, SharedFileMode::Ask};
    default: return {false, SharedFileMode::Ask};  // No, or the box closed otherwise
  }
}

std::optional<LineDestination> UninstallDirectory(const OutputLine& line, const LinePlaces& places) {
  if (line.kind == LineKind::Folder) {
    LineDestination dir = DestinationOf(line, places);
    if (dir.path.isEmpty()) return std::nullopt;
    return dir;
  }
  if (line.code != QLatin1Char('"')) return std::nullopt;
  const QString file = ToHostSeparators(line.name);
  // "sub/a.ini" gives the folder "sub" below the application data folder.
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  // A file directly in the application data folder names that folder itself.
  return LineDestination{places.appData, slash < 0 ? places.appData : places.appData + QLatin1Char('/') + file.left(slash)};
}

QString LeftoverNames(const QString& dir) {
  QString names;
  const QStringList entries = FolderEntryNames(HostPath(dir));
  for (const QString& name : entries) {
    if (name.startsWith(QLatin1Char('.')) || name.toLower() == QLatin1String("setup.exe")) continue;
    // The installer's runtime goes with the installer copy (its folder, or its link into the store).
    if (IsRuntimeName(name) && (IsFolderAt(QDir(HostPath(dir)).filePath(name)) || RuntimeStoreLinkOf(dir))) continue;
    // The last name keeps its ", " as well; the uninstall tests the text for empty to see whether
    // anything is left.
    names += name + QStringLiteral(", ");
  }
  return names;
}

bool SourceInTempFolder(const QString& sourceDir, const QString& tempDir) {
  if (tempDir.isEmpty()) return false;
  // The added "/" lets the temporary folder itself match: "/tmp" with "/tmp/". As `tempDir` ends
  // with a separator, "/tmpx" does not.
  return (sourceDir + QLatin1Char('/')).toLower().startsWith(tempDir.toLower());
}

bool UnpackedBySelfExtractor(const QString& sourceDir, const QString& tempDir) {
  if (!SourceInTempFolder(sourceDir, tempDir)) return false;
  const QString rest = sourceDir.mid(tempDir.size());
  // The prefix has 9 characters, so a longer text has a suffix. With "/tmp/", "/tmp/sfx_tuni.ab"
  // leaves "sfx_tuni.ab" and passes; "/tmp/sfx_tuni.ab/data" fails on its separator, and so would
  // a trailing one. Unlike the folder test, the prefix must match in letter case.
  return rest.startsWith(QLatin1String("sfx_tuni.")) && rest.size() > 9 && !rest.contains(QLatin1Char('/'));
}

QString SourceCleanupName(const QString& line) {
  const OutputLine parsed = ParseOutputLine(line);
  if (!parsed.namesFile() || parsed.code == QLatin1Char('"')) return {};
  return StoredFileName(parsed.name);
}
