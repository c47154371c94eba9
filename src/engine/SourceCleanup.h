#pragma once
// The source cleanup: a distribution unpacked into the temporary folder (from a self-extracting
// archive) is deleted when the installer window closes. Files go by their bare names in the
// source folder; the running installer is left to a deletion after the program has ended.
#include <QStringList>

struct InstallerState;
class RunHost;

// DelSrcFilesButton1Click's work on the files `outputList` names, the output list as the start
// loaded it (FolderStart). Does nothing unless SourceDir lies in the temporary folder. True when
// it cleaned up.
bool CleanUpSource(const InstallerState& state, const QStringList& outputList, RunHost& host);
