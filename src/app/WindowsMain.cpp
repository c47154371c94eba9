// The windows library's one entry point: the program's start when it shows a window. Everything
// that needs Qt Gui or Widgets is behind it, so that the program file links Qt Core alone.
#include <QApplication>

#include "app/Program.h"
#include "core/Dialogs.h"

extern "C" __attribute__((visibility("default"))) int KorvexWindowsMain(int argc, char** argv) {
  const bool platformChosen = PreferWaylandSession();
  const QtMessageHandler previous = ExplainMissingDisplay();
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  if (platformChosen) qunsetenv("QT_QPA_PLATFORM");
  QApplication::setApplicationName(QStringLiteral("Korvex"));
  CreateProgramWindows(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
  const int rc = QApplication::exec();
  DestroyProgramWindows();
  SetDialogs(nullptr);
  return rc;
}
