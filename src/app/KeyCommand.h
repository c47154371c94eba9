#pragma once
// "korvex key new [FILE]": makes the author's signing key pair, the secret key in FILE (default
// $XDG_CONFIG_HOME/korvex/korvex.key, mode 0600) and the public key beside it (".pub"), and
// prints the public key and its fingerprint. The secret key is never printed.

// True when the first word of the command line is "key".
bool IsKeyStart(int argc, char** argv);
// The whole command; makes its own QCoreApplication. Returns the exit status (0 made, 1 not
// made, 2 bad arguments).
int RunKeyCommand(int argc, char** argv);
