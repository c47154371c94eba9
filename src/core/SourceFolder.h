#pragma once
// A source folder (the design folder or a disk folder) as a pass over many lines reads it: a name
// is opened as written first; when it is not there, it is matched in memory against the folder's
// names, each folder read once, as HostPath matches them (the exact name, else the first case
// variant in sorted order). So a line's file is found and opened with one look at the disk, and a
// name that is not there (a path on a disk, whose files lie flat) costs that one look and no walk.
// The names are a snapshot for one pass: read again when the folder may have changed (a disk
// change, a copy retried after the user was told).
#include <sys/stat.h>

#include <QHash>
#include <QString>

#include <memory>

#include "base/UniqueFd.h"

class FolderNames;

class SourceFolder {
 public:
  explicit SourceFolder(const QString& dir);
  const QString& dir() const { return dir_; }

  // The host path of a stored name ("\" or "/" between folders) below the folder, in the letter
  // case it has there; as given from the first name that matches nothing. `there` tells whether
  // every name of it was found (false also when a folder could not be read and the path was
  // resolved on the disk instead: then only a look at the disk tells).
  QString resolve(const QString& name, bool* there = nullptr);

  // What `open` found at a name.
  struct Opened {
    UniqueFd fd;       // the file, open for reading, when it is a regular file that could be opened
    QString path;      // its host path (resolve)
    struct stat st {};  // valid with fd
  };
  // Opens the file at a stored name. True when something other than a folder stands there, which
  // is then the line's file even when it cannot be read (SourceOf).
  bool open(const QString& name, Opened& opened);

 private:
  enum class Listing { Listed, Missing, Unknown };  // Unknown: resolved on the disk, not in the names read
  QString resolveIn(const QString& name, Listing& listing);
  const FolderNames& namesOf(const QString& relative);
  // A folder part of lines' names ("a/b", host separators) as found below dir_.
  struct Folder {
    Listing listing = Listing::Listed;
    QString relative;                          // its resolved path below dir_ (up to the first name not there)
    std::shared_ptr<const FolderNames> names;  // its names, when Listed
  };
  const Folder& folderOf(const QString& dirText);

  QString dir_;
  QHash<QString, std::shared_ptr<const FolderNames>> folders_;  // by their resolved path below dir_ ("" for dir_ itself)
  QHash<QString, Folder> walked_;  // by the folder part as lines write it
  // The folder of the last name: the lines of one folder mostly come together.
  QString lastText_;
  const Folder* last_ = nullptr;
};
