#pragma once
// Windows file names ignore letter case and designs rely on it ("+SETUP.EXE" finds "Setup.exe").
#include <QByteArray>
#include <QHash>
#include <QSet>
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

// The names of one folder, read once, to resolve many names of it as HostPath resolves a path's
// last name (the exact name when it is there, else the first case variant in sorted order),
// without a look at the disk per name. A snapshot for a batch of lookups, such as checking the
// files of a design: it does not follow later changes to the folder.
class FolderNames {
 public:
  // `dir` as it stands on disk (see HostPath).
  explicit FolderNames(const QString& dir);
  // The names of the open folder `dirFd` (which stays open and is not moved).
  explicit FolderNames(int dirFd);
  FolderNames() : readable_(false) {}
  bool isReadable() const { return readable_; }
  // `name` as it stands in the folder, or as given when nothing there matches it.
  QString resolve(const QString& name) const;
  // Whether `name` is there exactly as written.
  bool contains(const QString& name) const;
  // `name` was just made in the folder by the holder of this snapshot.
  void add(const QString& name);
  // Whether `name` came in through add (it was not there when the folder was read).
  bool added(const QString& name) const;

 private:
  QHash<QByteArray, QByteArray> byLowerName_;
  QSet<QByteArray> exact_;
  QSet<QByteArray> added_;
  bool readable_;
};
