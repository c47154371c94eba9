#include "core/Programs.h"

#include "core/MessageBoxes.h"
#include "platform/Process.h"

void RunProgram(const QString& program, const QString& parameters, bool shown) {
  const int error = StartProgram(program, parameters, shown);
  if (error != 0)
    WarningBox(QStringLiteral("Unable to Run program: ") + program + QStringLiteral("\r\n\r\n") +
               QStringLiteral("Code= ") + QString::number(StartFailureCode(error)));
}

void OpenDocument(const QString& path, bool edit, const QString& sourceDir) {
  if (StartOpenDocument(path, edit, sourceDir) != 0)
    WarningBox(QStringLiteral("Unable to open or execute:\r\n\r\n") + path);
}
