#pragma once
// The few questions and changes the program makes of a file by its path, with the path's bytes
// as EncodeText gives them: a name that is not UTF-8 (kept as escapes by DecodeText) reaches the
// system as the bytes it was read from. Qt's file classes would turn such a name into other bytes
// and miss the file. The path is taken as written; callers resolve it through HostPath first.
#include <QString>
#include <QStringList>

// True when `path` names a regular file (a link to one counts).
bool IsRegularFileAt(const QString& path);
// True when `path` names a folder (a link to one counts).
bool IsFolderAt(const QString& path);
// True when `path` names anything (a link is followed: a dangling one does not count).
bool ExistsAt(const QString& path);
// Removes the file or link at `path`; false when nothing was removed.
bool RemoveFileAt(const QString& path);
// Makes the folder `path` and every missing folder above it (mode 0777 less the umask); true when
// it stands as a folder afterwards.
bool MakeFoldersAt(const QString& path);
// Makes `path` the current folder; false when it cannot be entered.
bool SetCurrentFolder(const QString& path);
// The path with every link and "." or ".." resolved, or empty when it does not lead to anything.
QString CanonicalPathOf(const QString& path);
// The folder this process works in, and the program file it runs from (empty when unknown).
QString CurrentFolderPath();
QString RunningProgramPath();
// True when `path` is a symbolic link (its target is not looked at).
bool IsLinkAt(const QString& path);
// The names in the folder `dir` ("." and ".." left out), in byte order; empty when it cannot be read.
QStringList FolderEntryNames(const QString& dir);

// The entries of `dir` a file list shows, by their names' bytes: no hidden name (one starting with
// "."), links followed, the folders and the regular files apart (a FIFO, device, socket or
// dangling link is neither), each in name order without regard to case. Both empty when the folder
// cannot be read.
struct ShownEntries {
  QStringList folders;
  QStringList files;
};
ShownEntries ShownEntriesOf(const QString& dir);

// The path a Qt file dialog gives for a chosen file or folder whose name is not UTF-8: Qt shows
// such a name with U+FFFD for its bad bytes, and the path it gives names nothing. Each component
// that is not there as given is matched to the one entry of its folder that Qt shows that way,
// and becomes that entry's name as DecodeText reads its bytes. The path as given where it exists,
// where no entry or more than one matches, and for the components still to be made.
QString PathFromShownName(const QString& path);
