#pragma once
// The target and group choosers' rules. Nothing here needs a window.
#include <QString>
#include <QStringList>

// The last entry of the target proposals: it opens the folder browser.
inline constexpr char kBrowseAllDrives[] = "*** BROWSE ALL DRIVES >>>";

// The nine target proposals, in list order: program files, its drive's "Programs", the user's
// documents, the profile, all users' documents, roaming, local and common application data, and
// the browse entry. Each lookup is made for the variant it names; a lookup that fails gives its
// fallback text.
QStringList TargetProposals();

// The folder part of a target: up to and including its last separator, trimmed; empty when the
// target holds no separator.
QString TargetBrowseStart(const QString& target);
// The application's own folder name moved under `folder`: `folder`, a separator and the text of
// `target` after its last separator (the whole text when it has none).
QString KeepFolderName(const QString& folder, const QString& target);
// A chosen folder without one trailing separator: the root "/" becomes "", so that joining a name
// gives "/name".
QString WithoutTrailingSeparator(const QString& folder);

// What the folder browser (installer/BrowseDirectory) gives for a chosen item that has no file
// system path.
inline constexpr char kNoFileSystemPath[] = "?";
