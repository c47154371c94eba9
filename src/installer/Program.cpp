/*
 * Creates the program's five windows, shows the main one and later deletes them all. The command
 * line is stored before the first window is constructed, and a QApplication must already exist.
 */
#include "installer/Program.h"

#include <QApplication>

#include "common/AboutCommForm.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/InstallerState.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"

void CreateProgramWindows(const QString& executablePath, const QStringList& arguments) {
  ExecutablePath = executablePath;
  HasFirstParameter = !arguments.isEmpty();
  // value(0) yields an empty string for an empty list, where at(0) would be out of range.
  FirstParameter = arguments.value(0);

  SetupMainForm = new TSetupMainForm;
  ReadmeForm = new TReadmeForm;
  DesignForm = new TDesignForm;
  AboutCommForm = new TAboutCommForm;
  BackgroundForm = new TBackgroundForm;

  // The program ends when the main window closes, whatever else is still open.
  QApplication::setQuitOnLastWindowClosed(false);
  // Queued, so quit runs after the close handler has returned.
  QObject::connect(SetupMainForm, &TSetupMainForm::closed, qApp, &QApplication::quit, Qt::QueuedConnection);
  SetupMainForm->show();
}

// Deletes in reverse order of creation; the cleared pointers make a second call harmless.
void DestroyProgramWindows() {
  delete BackgroundForm;
  delete AboutCommForm;
  delete DesignForm;
  delete ReadmeForm;
  delete SetupMainForm;
  BackgroundForm = nullptr;
  AboutCommForm = nullptr;
  DesignForm = nullptr;
  ReadmeForm = nullptr;
  SetupMainForm = nullptr;
}
