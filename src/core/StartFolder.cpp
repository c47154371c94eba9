#include "core/StartFolder.h"

#include <QDir>

#include "core/InstallerState.h"
#include "core/FolderTags.h"
#include "platform/SpecialFolders.h"

DesignLoad LoadStartDesign(InstallerState& state, Design& design) {
  const DesignLoad load = design.Load(DesignFileIn(state.SourceDir));
  state.AppName = load == DesignLoad::Loaded ? design.AppName() : QStringLiteral("?");
  return load;
}

FolderStart StartFolder(InstallerState& state, Design& design, const QString& folder) {
  FolderStart start;
  state.SourceDir = QDir::cleanPath(folder);
  state.SaveDir = state.SourceDir + QLatin1Char('/');
  state.WinSysDir = HostWinSysDir();
  state.WinDir = HostWinDir();
  start.setupFile = DesignFileIn(state.SourceDir);
  start.load = LoadStartDesign(state, design);
  if (start.load != DesignLoad::Loaded) return start;
  start.settings = design.Settings();
  start.outputList = design.OutputList();
  ApplyDesignSettings(start.settings, state);
  state.DocumentsDir = GetDocumentsDir(state.AllUsersMode);
  return start;
}
