// Korvex: installer, uninstaller and setup designer in one program.
#include <QApplication>

#include "common/AboutCommForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvex"));
  AboutCommForm = new TAboutCommForm;
  AboutCommForm->show();
  const int rc = QApplication::exec();
  delete AboutCommForm;
  return rc;
}
