#pragma once
// The decisions of the uninstall run and the source cleanup as free functions over plain values:
// the shared-file answers, the folder a directory line removes, what is left in the target, and
// whether a source folder is an unpacked copy in the temporary folder.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/OutputLine.h"

// How possibly shared files ("=" and "~" lines) are treated.
enum class SharedFileMode {
  RemoveAll = 0,  // remove every one without asking
  Ask = 1,        // ask for each file
  KeepAll = 2,    // keep every one without asking
};

// What happens to one shared file: whether it is removed, and the mode for the next ones.
struct SharedFileStep {
  bool remove = false;
  SharedFileMode next = SharedFileMode::Ask;
  bool operator==(const SharedFileStep&) const = default;
};
// `answer` is the modal result of the question (only looked at in Ask mode): Yes removes, No
// keeps, All removes this one and every further one, Cancel keeps this one and every further one.
SharedFileStep DecideSharedFile(SharedFileMode mode, int answer);

// The folder the second pass removes for an output line, none when the line names none: a folder
// line gives its folder (DestinationOf), a double quote line the folder in the application data
// folder that holds its file.
std::optional<LineDestination> UninstallDirectory(const OutputLine& line, const LinePlaces& places);

// What the leftover question lists: the names in `dir` (name order) except hidden ones, the
// installer copy (any letter case of "setup.exe") and its runtime folder, each followed by ", ". Empty when nothing is
// left or the folder cannot be read.
QString LeftoverNames(const QString& dir);

// True when `sourceDir` lies in the temporary folder `tempDir` (which ends with a separator);
// letter case is ignored.
bool SourceInTempFolder(const QString& sourceDir, const QString& tempDir);
// True when `sourceDir` is a folder the self-extractor unpacked into: "sfx_tuni." and its suffix,
// directly in `tempDir`. Only such a folder is cleaned up: an author's own design or application
// folder may well lie below the temporary folder, and its files are the originals.
bool UnpackedBySelfExtractor(const QString& sourceDir, const QString& tempDir);

// The bare file name the source cleanup deletes for an output line, empty when the line's
// do-what character is not one of "*+-.=~" (double quote lines stay): the text after the
// character, cut at its first comma, after its last folder separator.
QString SourceCleanupName(const QString& line);
