#include "designer/CommandHelpers.h"

#include <QApplication>
#include <QDir>

#include "core/MessageBoxes.h"

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

bool EnterSourceDir(const QString& sourceDir) {
  if (sourceDir.isEmpty() || QDir::setCurrent(sourceDir)) return true;
  ErrorBox(QStringLiteral("Unable to open folder: ") + sourceDir);
  return false;
}
