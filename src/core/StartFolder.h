#pragma once
// The one start of a folder, for the installer window, the unattended mode and the builder: the
// installer state's folders, the folder's design loaded once, its settings read once and put into
// the state. Everything after it works on the design in memory: no run reads the file again.
#include <QString>
#include <QStringList>

#include "core/Design.h"

struct InstallerState;

struct FolderStart {
  DesignLoad load = DesignLoad::Missing;
  QString setupFile;        // the setup data file of the folder (any letter case)
  DesignSettings settings;  // the loaded design's; the defaults unless the load was good
  // The output list as loaded: the files the folder holds by the names it holds them under (an
  // installation corrects the names of the lines it expands in the design). Empty unless good.
  QStringList outputList;
};

// Starts `state` and `design` on the program folder `folder`: SourceDir, SaveDir, WinDir and
// WinSysDir; the design loaded from the folder's setup data; with a good design its settings
// applied to the state (AppName among them) and DocumentsDir for its AllUsers mode. Without one,
// AppName is "?" and the design is as the load left it.
FolderStart StartFolder(InstallerState& state, Design& design, const QString& folder);

// The design part of that start alone: the design loaded from SourceDir's setup data and AppName
// taken from it ("?" unless it is good). For a front end that sets up the rest of the state itself.
DesignLoad LoadStartDesign(InstallerState& state, Design& design);
