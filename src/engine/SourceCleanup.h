#pragma once
// The source cleanup: a distribution unpacked into the temporary folder (from a self-extracting
// archive) is deleted when the installer window closes. Files go by their bare names in the
// source folder; the running installer is left to a deletion after the program has ended.
class Design;
struct InstallerState;
class InstallView;

// DelSrcFilesButton1Click's work. Does nothing unless SourceDir lies in the temporary folder.
// True when it cleaned up.
bool CleanUpSource(InstallerState& state, Design& design, InstallView& view);
