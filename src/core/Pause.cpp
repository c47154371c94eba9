/*
 * Waits by sleeping and handling pending Qt events in turn, through one process-wide sleeper that
 * stands in for the real sleep whenever it is set.
 */
#include "core/Pause.h"

#include <QCoreApplication>
#include <QThread>

namespace {
PauseSleeper g_sleeper;

void Sleep(int ms) {
  if (g_sleeper)
    g_sleeper(ms);
  else if (ms > 0)
    QThread::msleep(static_cast<unsigned long>(ms));
}
}  // namespace

void SetPauseSleeper(PauseSleeper sleeper) { g_sleeper = std::move(sleeper); }

void Pause(int ms) {
  if (ms < 64) {
    Sleep(ms);
    QCoreApplication::processEvents();
    return;
  }
  // A wait of 100 ms gives 16 sleeps of 6 ms, 96 ms in all.
  const int slice = ms / 16;
  for (int i = 0; i < 16; ++i) {
    Sleep(slice);
    QCoreApplication::processEvents();
  }
}
