/*
 * Passes each start to the platform layer and turns a non-zero result into one warning told
 * through the host. Neither function returns anything, so a caller can detect a failure only
 * through the host, for example by its warning count.
 */
#include "core/Programs.h"

#include "core/RunHost.h"
#include "core/RunNames.h"
#include "platform/Process.h"

void RunProgram(const QString& program, const QString& parameters, bool shown, RunHost& host) {
  const int error = StartProgram(program, parameters, shown);
  if (error != 0)
    host.Tell({box::kProgramNotStarted, TellKind::Warning,
               QStringLiteral("Unable to Run program: ") + program + QStringLiteral("\r\n\r\n") +
                   QStringLiteral("Code= ") + QString::number(StartFailureCode(error))});
}

void OpenDocument(const QString& path, bool edit, RunHost& host, const QString& sourceDir) {
  if (StartOpenDocument(path, edit, sourceDir) != 0)
    host.Tell({box::kDocumentNotOpened, TellKind::Warning, QStringLiteral("Unable to open or execute:\r\n\r\n") + path});
}
