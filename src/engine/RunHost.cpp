/*
 * Supplies the default host behaviour for logging, pausing and event handling, and puts questions
 * to the user.
 */
#include "engine/RunHost.h"

#include <QCoreApplication>

#include "core/MessageBoxes.h"
#include "core/Pause.h"
#include "core/ReportLog.h"

void RunHost::ReportLine(const QString& text) { Report(text); }

void RunHost::Wait(int ms) { Pause(ms); }

void RunHost::KeepAlive() { QCoreApplication::processEvents(); }

int AskThroughDialogs(const RunQuestion& question) {
  // The flag decides which fields count; the other set is ignored.
  if (question.systemBox)
    return dialogs().MessageBox(question.text, question.caption, question.icon, question.boxButtons);
  return AskChoice(question.text, question.kind, question.buttons, question.captions);
}
