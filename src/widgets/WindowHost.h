#pragma once
// A window as the host of a run or of its own boxes: questions and boxes through the dialogs the
// program installed (the Qt ones; scripted ones in tests), the report log as it is. The windows'
// hosts with progress, status and a stop button build on it or answer the same way.
#include "core/RunHost.h"

class WindowHost : public RunHost {
 protected:
  int Answer(const RunQuestion& question) override;
  void Show(const RunMessage& message) override;
};

// How a window answers a question and shows a box, for the window hosts that cannot derive from
// WindowHost (they build on a run's own host class).
int AskInWindow(const RunQuestion& question);
void ShowInWindow(const RunMessage& message);
