// The ways from the installer window into design mode: a new design folder, the designer window
// over the installer window, the design label, and the test panel's load of the setup data.
#include <QDir>

#include "base/NamedFiles.h"
#include "core/Dialogs.h"
#include "core/FileHelpers.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "distrib/Runtime.h"
#include "distrib/SfxExe.h"
#include "engine/TargetChoice.h"
#include "installer/BackgroundForm.h"
#include "installer/BrowseDirectory.h"
#include "installer/SetupMainForm.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WindowHost.h"

void TSetupMainForm::NewDesignButton1Click() {
  // The user's files are below the home folder, not the root.
  const QString home = HostProfileDir();
  const QString chosen = BrowseDirectory(QStringLiteral("Browse to the directory with files you want to setup"),
                                         home.isEmpty() ? QStringLiteral("/") : home, true);
  if (!chosen.isEmpty() && chosen != QLatin1String(kNoFileSystemPath)) {
    // The root loses its separator here, so that joining the name gives "/SETUP.EXE".
    const QString folder = WithoutTrailingSeparator(chosen);
    const QString opened = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!SetCurrentFolder(opened)) {
      ErrorBox(box::kFolderNotOpened, QStringLiteral("Unable to open folder: ") + opened);
    } else {
      // Shown to the user so that the files to set up can be seen; whether it opened does not matter.
      StartOpenDocument(opened, false, {});
      const QString copy = folder + QStringLiteral("/SETUP.EXE");
      // The running program already being that file is no failure; nothing to copy then.
      int code = 0;
      // The copy finds this program's stub for its "Zip >Exe" (a source build's lies beside it).
      RecordSfxStubOf(state.ExecutablePath);
      CopyFileBlocks(state.ExecutablePath, copy, code);
      WindowHost host;
      // With its runtime the copy starts where this program does, and so will its distributions.
      LayOutRuntimeIn(folder.isEmpty() ? QStringLiteral("/") : folder, host);
      RunProgram(copy, QStringLiteral("/x"), true, host);
    }
  }
  EndProgram();
}

void TSetupMainForm::EditDesignButton1Click() {
  if (BackgroundForm) BackgroundForm->close();
  if (!hooks.EditDesign || hooks.EditDesign(windowColor()) == mrCancel)
    close();
  else
    InitSetupWindow();
}

void TSetupMainForm::DesignOpenLabel1DblClick() {
  if (DesignOpenLabel1->isHidden()) return;
  EditDesignButton1->show();
  WelcomePanel->hide();
  update();
}

void TSetupMainForm::LoadFButton1Click() {
  if (hooks.LoadDesign) hooks.LoadDesign();
}

void TSetupMainForm::EndProgram() {
  ending_ = true;
  hide();
  emit closed();
}
