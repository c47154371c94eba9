/*
 * Forwards questions and messages to dialogs(); the overrides go through the free functions, so
 * both routes behave alike.
 */
#include "widgets/WindowHost.h"

#include "core/Dialogs.h"

int AskInWindow(const RunQuestion& question) { return dialogs().Ask(question); }

void ShowInWindow(const RunMessage& message) { dialogs().Tell(message); }

int WindowHost::Answer(const RunQuestion& question) { return AskInWindow(question); }

void WindowHost::Show(const RunMessage& message) { ShowInWindow(message); }
