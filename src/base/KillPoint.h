#pragma once
// A seam for the tests of what a kill leaves: when $KORVEX_KILL_AT names `step`, the process
// kills itself there, as a user's kill or a power loss would stop it.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

inline void KillPoint(const char* step) {
  const char* wanted = ::getenv("KORVEX_KILL_AT");
  if (wanted && *wanted && ::strcmp(wanted, step) == 0) ::kill(::getpid(), SIGKILL);
}
