// Korvex: installer, uninstaller and setup designer in one program.
#include <QApplication>

#include "app/Program.h"
#include "core/Dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvex"));
  CreateProgramWindows(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
  const int rc = QApplication::exec();
  DestroyProgramWindows();
  SetDialogs(nullptr);
  return rc;
}
