/*
 * Passes questions and messages on to `dialogs` when it is set; without it Answer falls back on
 * the question table and Show drops the message.
 */
#include "engine/PlainInstallView.h"

#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "engine/QuestionTable.h"

bool PlainInstallView::StopRequested() const { return state.StopRequest; }

int PlainInstallView::Answer(const RunQuestion& question) {
  if (dialogs) return dialogs->Ask(question);
  if (const QuestionRow* row = FindQuestion(question.name)) return SafeDefaultResult(*row);
  // mrNone becomes mrCancel here.
  const int result = MessageDlgEscapeResult(question.buttons);
  return result != mrNone ? result : mrCancel;
}

void PlainInstallView::Show(const RunMessage& message) {
  if (dialogs) dialogs->Tell(message);
}
