/*
 * Moves the process into the design folder, reporting a failure in an error box, and fills the
 * requests for the designer's open and save dialogs, which callers receive by value with the
 * designer's defaults.
 */
#include "designer/CommandHelpers.h"

#include <QDir>

#include "core/Dialogs.h"
#include "widgets/MessageBoxes.h"

bool EnterSourceDir(const QString& sourceDir) {
  if (sourceDir.isEmpty() || QDir::setCurrent(sourceDir)) return true;
  ErrorBox(QStringLiteral("Unable to open folder: ") + sourceDir);
  return false;
}

FileDialogRequest DesignOpenDialog() {
  FileDialogRequest r;
  r.filter = kDesignFilterA;
  r.filterIndex = 1;
  r.mustExist = true;
  return r;
}

FileDialogRequest DesignSaveDialog() {
  FileDialogRequest r;
  r.fileName = QStringLiteral("Out001");
  r.filter = kDesignFilterB;
  r.filterIndex = 1;
  r.mustExist = true;
  r.confirmOverwrite = false;
  return r;
}

