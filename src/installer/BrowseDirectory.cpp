#include "installer/BrowseDirectory.h"

#include "core/Dialogs.h"

QString BrowseStartDir;

QString BrowseDirectory(const QString& title, const QString& startDir, bool newFolderButton) {
  BrowseStartDir = startDir;
  return dialogs().BrowseFolder(title, BrowseStartDir, newFolderButton);
}
