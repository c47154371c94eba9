#pragma once
// INI files as the system's profile routines read and write them: "[section]" lines and
// "key=value" lines; section and key names compare without regard to case and blanks around them
// (and around the value) are ignored. The first matching key of the first matching section counts.
// A value reads as at most 1023 characters. Lines outside any section and lines without "=" are
// not keys. Files are UTF-8 (a leading byte order mark is skipped; bytes that are not UTF-8 read
// and write back as DecodeText and EncodeText keep them); CR, LF or CR LF end a line on reading,
// and every line written ends with CR LF. Only regular files are read.
//
// A write replaces the key's line in its section, or adds "key=value" after the section's last
// non-empty line, or adds the section at the end of the file; every other byte of the file stays
// as it was. Names and values that would change the file's structure are refused: a line break
// anywhere, an empty section or key, a key holding "=" or starting with "[".
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "base/Outcome.h"

// Longest value the reader returns, in characters.
inline constexpr qsizetype kIniMaxValueChars = 1023;

// The value of `key` in `section` of an INI text; nullopt when there is none.
std::optional<QString> IniFindValue(const QByteArray& data, const QString& section, const QString& key);
// The values of several keys of one section, in the order of `keys`, read in one pass over the text
// (a settings file may hold a hundred thousand lines after its few settings).
std::vector<std::optional<QString>> IniFindValues(const QByteArray& data, const QString& section,
                                                 const QStringList& keys);
// The INI text with `key` in `section` set to `value`; nullopt when the names or the value are
// refused (see above).
std::optional<QByteArray> IniSetValue(const QByteArray& data, const QString& section, const QString& key,
                                      const QString& value);
// Every key line of an INI text, in order, with the section it lies in (empty before the first
// section header), names trimmed as the reader compares them. For callers that must refuse names
// they do not know instead of overlooking them.
struct IniKeyLine {
  QString section;
  QString key;
};
std::vector<IniKeyLine> IniKeyLines(const QByteArray& data);
// An integer setting: optional sign, then decimal digits or hexadecimal digits after "$" or "0x";
// `def` when the text is not such a number or does not fit 32 bits.
int IniTextToInt(const QString& text, int def);

// One INI file, read afresh by every call (nothing is cached). The path is resolved through
// HostPath, so letter case of an existing file's name does not matter.
class IniProfile {
 public:
  explicit IniProfile(const QString& path) : path_(path) {}
  const QString& path() const { return path_; }

  // The value, or `def` when the file, the section or the key is missing.
  QString readString(const QString& section, const QString& key, const QString& def) const;
  // The value as IniTextToInt reads it; `def` when it is missing or does not convert.
  int readInteger(const QString& section, const QString& key, int def) const;
  // An integer, 0 meaning false and any other number true; `def` when missing or not a number.
  bool readBool(const QString& section, const QString& key, bool def) const;

  // Sets the value (creating the file and the section when missing) and writes the file
  // atomically. A failure, with the file unchanged and the reason, when the names or the value
  // are refused or the file cannot be read or written.
  Outcome writeString(const QString& section, const QString& key, const QString& value) const;

 private:
  QString path_;
};
