/*
 * Lists the proposed targets and cuts or joins target paths at their last "/", the path helpers
 * working on the text alone.
 */
#include "engine/TargetChoice.h"

#include "core/FolderTags.h"

QStringList TargetProposals() {
  const QString programFiles = GetProgramFilesDir();
  // Host paths carry no drive, so the drive's "Programs" folder sits at the root.
  const QString drive;
  return {programFiles,
          drive + QStringLiteral("/Programs"),
          GetDocumentsDir(0),
          GetUserProfileDir(),
          GetDocumentsDir(1),
          GetAppDataDir(0),
          GetAppDataDir(-1),
          GetAppDataDir(1),
          QString::fromLatin1(kBrowseAllDrives)};
}

QString TargetBrowseStart(const QString& target) {
  // "/opt/app" gives "/opt/"; without a separator lastIndexOf gives -1, so left(0) is empty.
  return target.left(target.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}

QString KeepFolderName(const QString& folder, const QString& target) {
  return folder + QLatin1Char('/') + target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WithoutTrailingSeparator(const QString& folder) {
  // One separator goes, not a run of them: "/opt//" becomes "/opt/".
  return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}
