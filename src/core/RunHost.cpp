/*
 * Gives a run's host its default behaviour: messages are counted, logged and shown, and the log
 * and wait calls go to the process-wide services. Tell goes through the virtual ReportLine and
 * Show, so a host that overrides them receives its output too.
 */
#include "core/RunHost.h"

#include <QCoreApplication>

#include "core/Pause.h"
#include "core/ReportLog.h"

void RunHost::Tell(const RunMessage& message) {
  const QString logged = QStringLiteral("** ") + message.text;
  switch (message.kind) {
    case TellKind::Information: Show(message); break;
    case TellKind::Warning:
      ++warningsTold_;
      // An empty warning is still counted and shown, but leaves no bare "** " in the log.
      if (!message.text.isEmpty()) ReportLine(logged);
      Show(message);
      break;
    case TellKind::Error:
      ++errorsTold_;
      Show(message);
      ReportLine(logged);
      break;
  }
}

void RunHost::ReportLine(const QString& text) { reportLog().Add(text); }

void RunHost::ClearReport() { reportLog().Clear(); }

void RunHost::ShowReport() { reportLog().RequestShow(); }

void RunHost::ReplaceReportWith(const QString& fileName) { reportLog().ReplaceWith(fileName); }

void RunHost::Wait(int ms) { Pause(ms); }

void RunHost::KeepAlive() { QCoreApplication::processEvents(); }
