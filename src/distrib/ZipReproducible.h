#pragma once
// What makes two archives of the same files the same bytes: zip writes the entries in the order of
// its list, without extra fields (-X) and with DOS dates in UTC (the script sets TZ); what is left of
// the build machine, the permission bits its umask gave and dates newer than SOURCE_DATE_EPOCH,
// is taken out afterwards here, in place, without moving a byte of the archive.
#include <QString>

#include <cstdint>
#include <optional>

// SOURCE_DATE_EPOCH as seconds since the epoch when it is set to a plain number; nullopt otherwise.
std::optional<qint64> SourceDateEpoch();

// The DOS date (high 16 bits) and time (low 16 bits) of `seconds` in UTC; dates before 1980 give
// 1980-01-01 00:00, after 2107 the last DOS date. Ordered as the times they stand for.
uint32_t DosDateTimeUtc(qint64 seconds);

// The external attributes of an entry with permission bits that depend on nothing but the file:
// a Unix folder 0755, a file 0644 or 0755 when it has any execute bit, read-only (no owner write)
// kept as 0444 or 0555. Attributes of other hosts and of other kinds of files stay as they are.
uint32_t NormalisedExternalAttributes(uint32_t external, unsigned madeByHost);

// Rewrites the ZIP `archive` in place: every entry's Unix permission bits normalised and, with
// `clampTo`, every date later than it set to it (central directory and local headers alike). The
// archive's own modification time is kept. A file that is no ZIP archive this can read (what a
// zip program of the user's own made) is left as it is.
enum class ZipNormalised { Done, NotZip, WriteFailed };
ZipNormalised NormaliseZipArchive(const QString& archive, std::optional<qint64> clampTo);
