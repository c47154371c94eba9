#pragma once
// The disk command: splits the design's files into folders "disk1", "disk2", ... below the
// application's output folder, one per distribution disk, reorders the output list to match,
// saves the design and puts it with the installer on the first disk. It talks to the user and
// to its front end only through its DiskRunHost, so the designer window and a command-line
// builder share it.
#include <QString>
#include <QStringList>

#include "core/RunHost.h"

class Design;
class SigningKey;
struct InstallerState;

// What the disk command needs from its front end besides a run host's questions, boxes and
// busy cursor.
class DiskRunHost : public RunHost {
 public:
  // Puts the design's output list in order as the Order command does.
  virtual void OrderOutputList() = 0;
  // Saves the design into SourceDir's setdata.ezz; false (after telling the user) when it failed.
  virtual bool SaveDesign() = 0;
};

struct DiskRunOptions {
  // Before the split, clear away the disk folders of an earlier run (see RemoveOldDiskFolders).
  // The designer leaves old folders to the user and stops at them.
  bool removeOldDisks = false;
  // When set, the disks are signed with this key (SignDiskFolders) before the test is offered.
  const SigningKey* key = nullptr;
};

enum class DiskRunOutcome {
  NoCapacity,  // Source_Size missing or not a number: nothing was done
  NoRuntime,   // the runtime beside Setup.exe could not be made (the error box named why)
  Aborted,     // errors were found and reported; the folders made so far stay
  NotSaved,    // the disks were made but the design could not be saved
  NotSigned,   // the disks were made but could not be signed (the error box named why)
  Created,     // the disks are ready
};

struct DiskRunResult {
  DiskRunOutcome outcome = DiskRunOutcome::NoCapacity;
  int disks = 0;     // disk folders begun
  QString lastDisk;  // the last of them
};

// The folder of disk `number` for an application's output folder.
QString DiskFolderPath(const QString& appOutFolder, int number);

// Removes the folders disk1, disk2, ... (any letter case) of `appOutFolder`, but only the files in
// them whose names `knownNames` holds (any letter case; "1~/name" for a file kept apart in a folder
// of the disk) and only real folders: a link is never followed, a folder that still holds something
// else stays. Returns the folders that stay.
QStringList RemoveOldDiskFolders(const QString& appOutFolder, const QStringList& knownNames);

// MakeDisksButtonClick's work on `state` (SourceDir, AppName) and the design, through `host`. The
// output list is reordered to match the disks.
DiskRunResult MakeDistributionDisks(InstallerState& state, Design& design, DiskRunHost& host,
                                    const DiskRunOptions& options = {});
