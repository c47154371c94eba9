#include "installer/WindowRunHost.h"

#include <QApplication>

#include "installer/SetupMainForm.h"

int WindowRunHost::Ask(const RunQuestion& question) { return AskThroughDialogs(question); }

void WindowRunHost::SetProgress(int percent) { window_.ProgressBar1->setValue(percent); }

void WindowRunHost::SetStatus(const QString& text) { window_.MsgLabel1->setText(text); }

void WindowRunHost::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool WindowRunHost::StopRequested() const { return window_.state.StopRequest; }
