// Korvex: installer, uninstaller and setup designer in one program.
#include <QApplication>

#include "app/Program.h"
#include "app/Unattended.h"
#include "core/Dialogs.h"

int main(int argc, char** argv) {
  // Decided before any QApplication exists: the unattended mode needs no display.
  if (IsUnattendedStart(argc, argv)) return RunUnattended(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvex"));
  CreateProgramWindows(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
  const int rc = QApplication::exec();
  DestroyProgramWindows();
  SetDialogs(nullptr);
  return rc;
}
