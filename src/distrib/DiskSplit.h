#pragma once
// The split of a distribution into disk-sized folders, as free functions over plain values: the
// disk capacity, which output lines go on disks, and the walk that puts files on disks in list
// order, bringing a better-fitting later file forward when one does not fit.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The capacity a Source_Size of 0 stands for, in kB.
inline constexpr qint64 kDefaultDiskKB = 100000;

// The disk capacity in kB from a Source_Size value: leading blanks, then a whole number, decimal
// or hexadecimal after "$" (or "0x"), with nothing after its digits; 0 gives kDefaultDiskKB.
// nullopt when the value is empty, not such a number, or negative (no file fits a negative disk).
std::optional<qint64> DiskCapacityKB(const QString& sourceSize);

// The file a copy line names (its stored name, core/OutputLine). The copy lines' files are the
// ones that go on the disks.
QString DiskLineName(const QString& line);

// One step of the split, in the order the disk command carries them out.
struct DiskStep {
  enum class Kind { NewDisk, File, Error };
  Kind kind = Kind::Error;
  int disk = 0;               // NewDisk, File: the disk number (from 1)
  qsizetype line = -1;        // File: its index in the output list, after the exchange below
  qsizetype broughtFrom = -1; // File: the later line exchanged with `line` to fill the disk, or -1
  QString name;               // File: the name found (as written, or the bare file name)
  qint64 size = 0;            // File: bytes
  QString error;              // Error: the message line, e.g. "File not found: x.txt"
};

// The size in bytes of the file a stored name gives (relative to the design folder), -1 when
// there is no such file.
using DiskSizeOf = std::function<qint64(const QString& name)>;

// Which file a stored name (relative to the design folder) gives: a text that is the same for two
// names of one file, empty when there is no such file.
using DiskFileOf = std::function<QString(const QString& name)>;
// Where copy lines' files go that cannot lie in the disk folder itself, by the line's name
// (DiskLineName). Names that meet in any letter case and give different files would put one
// file's bytes under the other's name: the first of them in list order keeps its place, the second
// goes into the disk's folder "1~", the third into "2~", and so on ("<n>~/" + its name as the line
// writes it), skipping folder names the list uses as names. A name found only as its bare file
// name is taken so, as the split takes it.
QHash<QString, QString> DiskStoredNames(const QStringList& outputList, const DiskFileOf& fileOf);

// The split of `outputList` into disks of `capacityBytes`. A name that gives no file is tried as
// its bare file name. When a file does not fit the current disk, the later copy line that leaves
// the least space on it (the first of equals) is exchanged with it in `outputList` and put there;
// only when none fits does a new disk begin. A file exactly as large as the space left fits.
// The steps end after the first line that produced an Error step (a file too large for any disk,
// a missing file, a name that climbs with ".."; the look-ahead may report several missing files
// at once). `firstDiskReserved` bytes of the first disk are taken before any file (the runtime that
// travels with Setup.exe).
std::vector<DiskStep> PlanDiskSplit(QStringList& outputList, qint64 capacityBytes, const DiskSizeOf& sizeOf,
                                    qint64 firstDiskReserved = 0);
