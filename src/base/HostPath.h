#pragma once
// Windows file names ignore letter case and designs rely on it ("+SETUP.EXE" finds "Setup.exe").
#include <QString>

// Resolves a path text against the file system: the exact path when it exists; otherwise each
// missing component is matched without regard to ASCII case against the entries of its folder
// (the exact name wins; among several case variants, the first in sorted order). Components that
// match nothing are kept as given, so the result names where a new file would be created.
QString HostPath(const QString& path);

// Tells the lookup that this process has just created `path` (a new entry of a folder it looked
// up a moment before), so the folder need not be read again for the next new name.
void HostPathNoteCreated(const QString& path);

// Turns a stored path text (with "\" between folders, or "/" in hand-written lists) into a host
// path with "/" separators.
QString ToHostSeparators(const QString& path);
