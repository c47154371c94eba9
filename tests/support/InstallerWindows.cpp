/*
 * Puts the installer's windows on top of the sandbox and takes them down before it, so they live
 * only while its folders and scripted dialogs do.
 */
#include "support/InstallerWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "app/Program.h"
#include "installer/SetupMainForm.h"

void InstallerWindowsTest::SetUp() {
  SandboxTest::SetUp();
  SetLauncher([this](const LaunchRequest& r) {
    launches.push_back(r);
    return 0;
  });
  CreateWindows(state, design);
}

void InstallerWindowsTest::TearDown() {
  DestroyProgramWindows();
  SetLauncher({});
  SandboxTest::TearDown();
}

void InstallerWindowsTest::newMainWindow() {
  // The hooks live in the window, so they are copied out before the delete and handed to its
  // successor.
  const InstallerHooks hooks = SetupMainForm->hooks;
  delete SetupMainForm;
  SetupMainForm = new TSetupMainForm(state, design);
  SetupMainForm->hooks = hooks;
  state.FirstActivation = true;
}

void InstallerWindowsTest::layOutExample() {
  const QString example = QStringLiteral(KORVEX_SOURCE_DIR) + "/examples/demo";
  QDirIterator it(example, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QString copy = path("dist/" + QDir(example).relativeFilePath(f));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // QFile::copy never overwrites, so a copy left by an earlier call would make it fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(f, copy)) << qPrintable(f);
  }
}
