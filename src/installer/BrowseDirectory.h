#pragma once
// The folder browser both the target chooser and the new-design command ask with.
#include <QString>

// The folder the browser selects when it opens; set by every BrowseDirectory.
extern QString BrowseStartDir;
// Asks for a folder with `title`, starting at `startDir` (nothing preselected when empty), with a
// new-folder button only when `newFolderButton` is set. Returns the chosen folder, "" when the
// user cancelled, or "?" (kNoFileSystemPath) when the chosen item has no file system path.
QString BrowseDirectory(const QString& title, const QString& startDir, bool newFolderButton);
