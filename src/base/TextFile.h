#pragma once
// Text files as the program reads and writes them: UTF-8, a CR, an LF or the pair ends a line on
// reading, every line written with CR LF.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files larger than this are refused on reading: no design or log comes near it.
inline constexpr qint64 kMaxTextFileBytes = 64 * 1024 * 1024;

QStringList SplitTextLines(const QByteArray& data);
QByteArray JoinTextLines(const QStringList& lines);

// Reads a whole file (resolved through HostPath). False, with `data` untouched, when the file
// cannot be read, is not a regular file (a FIFO or a device would block or never end) or is
// larger than `maxBytes`.
bool ReadFileBytes(const QString& path, QByteArray& data, qint64 maxBytes = kMaxTextFileBytes);

// Reads the lines of a text file (resolved through HostPath). False, with `lines` untouched, when
// ReadFileBytes refuses the file.
bool ReadTextFileLines(const QString& path, QStringList& lines, qint64 maxBytes = kMaxTextFileBytes);

// Writes `data` to `path` through a temporary file beside it that is flushed and renamed into
// place, so the target is never missing or half-written. On failure returns false, leaves the
// target as it was and gives the reason in `error` when asked.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);
