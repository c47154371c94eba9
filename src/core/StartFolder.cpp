#include "core/StartFolder.h"

#include <QDir>

#include "core/InstallerState.h"
#include "core/FolderTags.h"
#include "platform/SpecialFolders.h"

FolderStart StartFolder(InstallerState& state, Design& design, const QString& folder) {
  FolderStart start;
  state.SourceDir = QDir::cleanPath(folder);
  state.SaveDir = state.SourceDir + QLatin1Char('/');
  state.WinSysDir = HostWinSysDir();
  state.WinDir = HostWinDir();
  start.setupFile = DesignFileIn(state.SourceDir);
  start.load = design.Load(start.setupFile);
  if (start.load != DesignLoad::Loaded) {
    state.AppName = QStringLiteral("?");
    return start;
  }
  start.settings = design.Settings();
  ApplyDesignSettings(start.settings, state);
  state.DocumentsDir = GetDocumentsDir(state.AllUsersMode);
  return start;
}
