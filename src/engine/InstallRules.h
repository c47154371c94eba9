#pragma once
// The decisions of the installation run as free functions over plain values: whether an existing file is overwritten, which folder the next disk is in, what the
// progress bar shows, how a line reads after its file was expanded.
#include <QString>
#include <QtGlobal>


// The packed DOS date-time of a file's modification time in local time: date in the high 16 bits,
// hours in bits 11 to 15, minutes in bits 5 to 10, seconds / 2 in bits 0 to 4. -1 when the file
// cannot be examined.
qint64 PackedFileAge(const QString& path);
qint64 PackedDosDateTime(qint64 secondsSinceEpoch);

// What the overwrite rules say about one existing destination, before any question.
enum class OverwriteStep {
  Overwrite,  // copy over it without a question
  Skip,       // leave it ("-- " line)
  AskOlder,   // ask "OVERWRITE existing file (existing is older)?"
  AskNewer,   // ask "OVERWRITE existing file (existing file is NEWER !)?"
};
// `ageDifference` is the source's packed age minus the destination's. `questionsOn` is the
// overwrite check box's enabled state (a cancel on the NEWER question switches questions off).
// A difference of exactly -1 (2 seconds) or -2048 (one hour, a summer time shift) counts as equal.
OverwriteStep DecideOverwrite(qint64 ageDifference, int askOverwriteMode, bool questionsOn);
// True when the destination is newer than the source by more than the tolerated differences.
bool DestinationIsNewer(qint64 ageDifference);

// "DISK1" as the last component of the source folder, in any letter case: the disks lie in
// sibling folders DISK1, DISK2, ...
bool IsFirstDiskFolder(const QString& sourceDir);
// The folder of disk `diskNumber`: with disk-folder naming the source folder without its last
// character followed by the number, otherwise the source folder itself (the medium is exchanged).
QString DiskFolder(const QString& sourceDir, int diskNumber, bool diskFolderNaming);

// The progress bar during the copy pass: copied kB * 100 / SpaceNeedKB, at least 2. Bytes count
// in 64 bits: an installation may be larger than 2 GiB.
int CopyProgress(qint64 copiedBytes, int spaceNeedKB);

// An output list line after its file was expanded to `destination`: the file name part (before
// the first comma) takes the destination's extension; the rest from the comma on is unchanged.
QString LineWithExpandedName(const QString& line, const QString& destination);

// The Def_Group the installed setup data gets: unchanged when the group field still holds the
// design's value (exact comparison), else "|" + the field (a group chosen at installation).
QString InstalledDefGroup(const QString& designGroup, const QString& groupField);
