#pragma once
// The folders the stub unpacks into: a new private folder below the temporary folder, or a folder
// the user names. Both are held by their descriptors, so renaming a path cannot change where the
// files go or which program runs.
#include <string>

#include "base/UniqueFd.h"

namespace sfx {

struct PrivateFolder {
  std::string tempPath;  // the temporary folder, absolute (the one used, see OpenTemporaryFolder)
  std::string notice;    // why another folder than $TMPDIR is used; empty when it is not
  std::string path;      // the private folder, for messages and the program's own name
  std::string name;      // its name in the temporary folder
  UniqueFd temp;         // the temporary folder
  UniqueFd fd;           // the private folder
};

// The temporary folder as an absolute path: $TMPDIR (taken from the current folder when it is
// relative) or /tmp.
std::string TemporaryFolder();

// Opens the temporary folder into `folder.temp`. One that other users may write without the
// sticky bit, or that belongs to another user than the user or root, is refused: its owner or its
// writers could put their own files in the place of ours. On a file system that does not let
// programs run (mounted "noexec") Setup.exe could not start from it: then $XDG_RUNTIME_DIR, else
// $XDG_CACHE_HOME (or ~/.cache) is used when it is safe in the same way and lets programs run,
// and `folder.notice` says so; with none, the error says how to choose another folder.
bool OpenTemporaryFolder(PrivateFolder& folder, std::string& error);

// Makes a new folder "sfx_tuni.XXXXXX", readable and writable by the user alone, in the opened
// temporary folder.
bool MakePrivateFolder(PrivateFolder& folder, std::string& error);

// Removes the private folder when it is empty; false when it stays.
bool RemovePrivateFolder(PrivateFolder& folder);

// Opens the folder `path` to unpack into: made when missing (its parent must exist), otherwise it
// must be empty, so that everything below it is the archive's. `made` tells that it was made.
bool OpenTargetFolder(const std::string& path, UniqueFd& fd, bool& made, std::string& error);

}  // namespace sfx
