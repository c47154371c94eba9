/*
 * Gives the command handlers one way to enter the design folder, to preset the file dialogs and to
 * load the signing key. A folder or key that fails is reported here, so the caller only has to
 * stop on false.
 */
#include "designer/CommandHelpers.h"

#include <QDir>

#include "base/NamedFiles.h"
#include "core/Dialogs.h"
#include "core/RunNames.h"
#include "distrib/Signing.h"
#include "widgets/MessageBoxes.h"

bool EnterSourceDir(const QString& sourceDir) {
  // The empty text is tested first, so SetCurrentFolder is not called for it.
  if (sourceDir.isEmpty() || SetCurrentFolder(sourceDir)) return true;
  ErrorBox(box::kFolderNotOpened, QStringLiteral("Unable to open folder: ") + sourceDir);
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


bool LoadAuthorKey(SigningKey& key, RunHost& host) {
  QString error;
  if (key.Load(DefaultSecretKeyFile(), error)) return true;
  host.Tell({box::kNotSigned, TellKind::Error,
             QStringLiteral("Cannot sign: ") + error + QStringLiteral("\r\n\r\nA key is made with: korvex key new")});
  return false;
}
