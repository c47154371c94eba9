#pragma once
// The folder the self-extracting EXE was started in. The EXE starts the Setup.exe it unpacked in
// the folder it unpacked into and hands this folder on in the environment variable below, so that
// a file the user named relative to where they started the EXE (an answer file) is read from
// there. Header only and free of Qt: the stub sets it, the program reads it.
inline constexpr const char* kStartedInVariable = "KORVEX_STARTED_IN";
