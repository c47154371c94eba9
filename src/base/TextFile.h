#pragma once
// Text files as the program reads and writes them: UTF-8, a CR, an LF or the pair ends a line on
// reading, every line written with CR LF. Only CR and LF end lines; Unicode line and paragraph
// separators are text.
//
// Files edited by hand or written by older tools may hold bytes that are not UTF-8 (Latin-1,
// Windows-1252). Each such byte 0x80-0xFF reads as the private-use character U+F700 + byte and is
// written back as that byte, so a file read and written unchanged keeps every byte. A code point
// of that block that a file holds as valid UTF-8 reads as its three bytes, each escaped this way,
// so it too is written back as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files larger than this are refused on reading: no design or log comes near it.
inline constexpr qint64 kMaxTextFileBytes = 64 * 1024 * 1024;

// The escape block: byte b (0x80-0xFF) that is not part of valid UTF-8 reads as kByteEscapeBase + b.
inline constexpr char16_t kByteEscapeBase = 0xF700;
inline constexpr char16_t kByteEscapeFirst = kByteEscapeBase + 0x80;
inline constexpr char16_t kByteEscapeLast = kByteEscapeBase + 0xFF;

// Bytes to text and back as described above: EncodeText(DecodeText(b)) == b for every byte string.
QString DecodeText(QByteArrayView data);
QByteArray EncodeText(QStringView text);

// The command-line arguments from `first` on, each decoded as above: a file name given in bytes
// that are not UTF-8 reaches the system as it was given.
QStringList DecodeArguments(int argc, char** argv, int first);

QStringList SplitTextLines(const QByteArray& data);
QByteArray JoinTextLines(const QStringList& lines);

// Reads a whole file (resolved through HostPath). False, with `data` untouched, when the file
// cannot be read, is not a regular file (a FIFO or a device would block or never end) or is
// larger than `maxBytes`.
bool ReadFileBytes(const QString& path, QByteArray& data, qint64 maxBytes = kMaxTextFileBytes);

// Reads the lines of a text file (resolved through HostPath). False, with `lines` untouched, when
// ReadFileBytes refuses the file.
bool ReadTextFileLines(const QString& path, QStringList& lines, qint64 maxBytes = kMaxTextFileBytes);

