// The window suites run with a real QApplication on the offscreen platform, so windows are built
// and driven for real without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "support/ScriptedDialogs.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  ScriptedDialogs::describeWindow = [](QWidget* w) { return std::pair(w->windowTitle(), w->objectName()); };
  return RUN_ALL_TESTS();
}
