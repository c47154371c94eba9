#pragma once
// What the distribution commands (ZIP, EXE, disks) need from whoever started them: the run
// host's questions, boxes, waits and busy cursor, and the file dialog that picks the archive. The
// designer window is one such host; tests and a command-line builder are others.
#include <QString>

#include "core/Dialogs.h"
#include "core/RunHost.h"

class DistributionHost : public RunHost {
 public:
  // The file dialogs; an empty answer means cancelled. The designer window asks its dialogs, a
  // front end without windows answers from its arguments.
  virtual QString SaveFileName(const FileDialogRequest& request) = 0;
  virtual QString OpenFileName(const FileDialogRequest& request) = 0;
};

// "C:\SET_OUT\" on this host: $HOME/SET_OUT, where every distribution goes.
QString DistributionRoot();
// The output folder of an application: DistributionRoot() + "/" + SafeFileName(appName). The
// name comes from a design file anyone may have written, so it is always one folder right below
// the root: "/" and "\" become "_", leading dots and outer blanks go, nothing left gives "_".
// Ordinary names (blanks inside, quotes, "$", brackets, any script) stay as the user wrote them.
QString DistributionFolder(const QString& appName);
