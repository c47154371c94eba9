#pragma once
// Starting the unpacked program through its folder's descriptor and waiting for its end, so that
// the stub can take the unpacked files away afterwards.

namespace sfx {

// Starts the program `name` of the folder `dirFd`, which becomes its current folder, with `args`
// (args[0] its own name, ending with nullptr), and waits for its end. Meanwhile interrupt and quit
// from the terminal are left to the program, and a terminate or hang-up sent to the stub is passed
// on to it. Returns its wait status, or -1 with errno set when it could not be started.
int StartAndWait(int dirFd, const char* name, char* const* args);

// Ends the stub as the program ended: with its exit status, or by the signal that ended it.
[[noreturn]] void ExitAs(int waitStatus);

}  // namespace sfx
