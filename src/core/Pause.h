#pragma once
// A wait that keeps the windows responsive: sleeps in slices and processes pending window
// messages after each, so an Exit or Abort button can still be pressed during a run.
#include <functional>

// Below 64 ms: one sleep of `ms`, then the messages once. From 64 ms: 16 times a sleep of
// ms / 16 (remainder dropped), each followed by the messages.
void Pause(int ms);

// The sleeper Pause calls; tests replace it to record what was asked without waiting.
using PauseSleeper = std::function<void(int ms)>;
// Installs `sleeper`; an empty function restores the real sleep.
void SetPauseSleeper(PauseSleeper sleeper);
