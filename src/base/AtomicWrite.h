#pragma once
// Replacing a file's content so that it is never missing or half-written: the one way every layer
// writes a whole file.
#include <QByteArray>
#include <QString>

struct AtomicWriteOptions {
  // The temporary file's name beside the target: this prefix and six random letters and digits.
  // Empty: "." + the target's name + ".".
  QString tempPrefix;
  // The permission bits the file gets; -1: those of the regular file it replaces, or 0666 less the
  // umask for a new one.
  int mode = -1;
  // Also flushes the folder, so that the rename itself is on disk when the call returns.
  bool syncFolder = false;
};

// Writes `data` to `path` through a fresh temporary file beside it (created exclusively, never a
// name someone else made or linked), written in full, flushed to disk, given its mode, and renamed
// over the name. A link or anything else standing at the name is replaced, never followed; in a
// sticky folder the rename fails rather than replace another user's file. On failure returns
// false, removes the temporary, leaves the target as it was and gives the reason in `error`.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr,
                     const AtomicWriteOptions& options = {});

// The one name rule of a temporary file that is to replace, or become, the file `name` beside it:
// "." + the name + "." + six random letters and digits. Everything that writes a file of a run or
// an undo through a temporary names it so, and whoever cleans up after a kill finds it by
// AtomicWriteTargetName. A name too long to take the eight characters more is cut (such a
// temporary is not found again).
QString AtomicWriteTempName(const QString& name);
// The name of the file a temporary of WriteFileAtomic (with its default prefix) was made for, or
// empty when `name` is no such temporary: a writer killed before its rename leaves one behind.
QString AtomicWriteTargetName(const QString& name);
