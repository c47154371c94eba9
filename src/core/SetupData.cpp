#include "core/SetupData.h"

#include <algorithm>

#include "base/ControlText.h"
#include "base/TextFile.h"
#include "base/TextTrim.h"
#include "core/FileHelpers.h"
#include "core/OutputLine.h"
#include "core/SetupKeys.h"

namespace {

// Any character from a blank upward stays at or above a blank: the mask touches only the five
// low bits, so printable text never turns into line breaks or NULs, and the scrambled text of a
// valid UTF-16 string is valid again (surrogates stay in their ranges).
constexpr char16_t kMask = 0x15;

// The line's name: the text before its first "=" (the whole line when it has none).
QStringView LineName(const QString& line) {
  // The result is a view into `line`, so it may be used only while that string lives unchanged.
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QStringView(line) : QStringView(line).left(eq);
}

// Control characters whose scrambled form is a CR or an LF. Written as they are, they would split
// an entry's line in the file: the rest would load as a line of its own (a stray entry, or a bad
// design), so they are left out of the file.
bool ScramblesToLineEnd(QChar c) {
  // 0x18 ^ 0x15 is 0x0D (CR) and 0x1F ^ 0x15 is 0x0A (LF), so exactly these two characters are
  // meant.
  const char16_t scrambled = c.unicode() ^ kMask;
  return scrambled == u'\r' || scrambled == u'\n';
}

// The comment that carries an entry's exact bytes (see SetupData.h).
const QLatin1String kEntryBytesMark(";entry-bytes:");

// An entry as the file's text gives it, without its bytes: the scrambled text of its line.
QString EntryAsText(const QString& scrambled) { return CleanListLine(UnmaskText(DecodeText(EncodeText(scrambled)))); }

}  // namespace

// Exclusive or undoes itself, so one function serves both ways: "A" (0x41) becomes "T" (0x54), and
// "T" becomes "A" again.
QString UnmaskText(const QString& text) {
  QString out(text.size(), Qt::Uninitialized);
  const QChar* src = text.constData();
  QChar* dst = out.data();
  for (qsizetype i = 0; i < text.size(); ++i) dst[i] = QChar(char16_t(src[i].unicode() ^ kMask));
  return out;
}

QString CleanListLine(const QString& text) {
  const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
  // Trimming comes after the cut, so blanks before the ";" go as well: " +a.txt ; note" gives
  // "+a.txt".
  return TrimBlanksAndControls(semicolon < 0 ? text : text.left(semicolon));
}

bool IsCopyLine(const QString& line) { return CopiesFile(KindOfLine(line)); }

QString StoredFileName(const QString& name) {
  // A separator that is missing counts as -1, so a name without either gives -1 and mid(0) returns
  // it whole; "a\b/c.txt" gives "c.txt".
  const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  return name.mid(cut + 1);
}

bool StoredNameClimbs(const QString& name) {
  // Splitting at both separators compares whole components: "a/..\b" climbs, while "a..b" does
  // not.
  for (const QStringView part : QStringView(name).split(u'\\'))
    for (const QStringView piece : part.split(u'/'))
      if (piece == u"..") return true;
  return false;
}

bool OutputLineClimbs(const QString& line) {
  const OutputLine parsed = ParseOutputLine(line);
  if (parsed.kind == LineKind::Other) return false;
  const QString& path = parsed.name;
  // A folder line's "." or "*" says where its path starts: "\...\x" is ".." below the target.
  if (parsed.kind == LineKind::Folder && (path.startsWith(QLatin1Char('.')) || path.startsWith(QLatin1Char('*'))))
    return StoredNameClimbs(path) || StoredNameClimbs(path.mid(1));
  return StoredNameClimbs(path);
}

QString ClimbingLinesText(const QStringList& lines) {
  QString text;
  for (const QString& line : lines)
    if (OutputLineClimbs(line)) text += QStringLiteral("\r\n") + line;
  return text;
}

bool OutputLineHasControl(const QString& line) { return HasControlCharacter(line); }

QString ControlLinesText(const QStringList& lines) {
  QString text;
  for (qsizetype n = 0; n < lines.size(); ++n)
    if (OutputLineHasControl(lines[n]))
      text += QStringLiteral("\r\n") + QString::number(n) + QStringLiteral("  ") + VisibleControls(lines[n]);
  return text;
}

bool FolderLineWithoutName(const QString& line) {
  const OutputLine parsed = ParseOutputLine(line);
  if (parsed.kind != LineKind::Folder) return false;
  QString name = TrimBlanksAndControls(parsed.name);
  if (parsed.desktop && name.endsWith(QLatin1Char('^'))) name = TrimBlanksAndControls(name.chopped(1));
  return name.isEmpty();
}

QString NamelessFolderLinesText(const QStringList& lines) {
  QString text;
  for (qsizetype n = 0; n < lines.size(); ++n)
    if (FolderLineWithoutName(lines[n])) text += QStringLiteral("\r\n") + QString::number(n) + QStringLiteral("  ") + lines[n];
  return text;
}

bool HasLineBreak(const QString& name) {
  return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
}

namespace {

// The line index of a "Disk_Name_<index>" key, or -1.
qsizetype DiskNameIndex(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  // The prefix has 10 characters, so "=" must stand at index 11 or later to leave at least one
  // digit; a line without "=" (-1) fails the same test.
  if (eq <= kDiskNameKeyPrefix.size() || !line.startsWith(kDiskNameKeyPrefix, Qt::CaseInsensitive)) return -1;
  const QStringView digits = QStringView(line).mid(kDiskNameKeyPrefix.size(), eq - kDiskNameKeyPrefix.size());
  // Checked by hand because toLongLong would also take a sign or surrounding blanks.
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
  bool ok = false;
  const qsizetype index = digits.toLongLong(&ok);
  // A number too large for toLongLong clears `ok` and the line counts as no disk name line.
  return ok ? index : -1;
}

}  // namespace

QHash<qsizetype, QString> ReadDiskNames(const QStringList& setupLines) {
  QHash<qsizetype, QString> names;
  for (const QString& line : setupLines) {
    const qsizetype index = DiskNameIndex(line);
    // The first accepted line for an index wins; a refused value is not stored, so a later line
    // may still supply that index.
    if (index < 0 || names.contains(index)) continue;
    const QString name = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    // Taken below the disk folder: it must not reach anywhere else.
    const QStringList parts = name.split(QLatin1Char('/'));
    const auto plain = [](const QString& part) {
      return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
             !part.contains(QLatin1Char('\\'));
    };
    // "a/b" passes; "a/b/c" has three parts, and "/a" or an empty value has an empty part, so
    // these are refused.
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), plain)) continue;
    names.insert(index, name);
  }
  return names;
}

QStringList WithDiskNames(const QStringList& setupLines, const QHash<qsizetype, QString>& names) {
  QStringList lines;
  for (const QString& line : setupLines)
    if (DiskNameIndex(line) < 0) lines << line;
  QList<qsizetype> indexes = names.keys();
  // QHash has no fixed order; sorting makes the same map give the same lines each time.
  std::sort(indexes.begin(), indexes.end());
  for (const qsizetype index : indexes) lines << kDiskNameKeyPrefix + QString::number(index) + QLatin1Char('=') + names[index];
  return lines;
}

qsizetype FindKeyLine(const QStringList& setupLines, const QString& key) {
  for (qsizetype i = 0; i < setupLines.size(); ++i) {
    const QString& line = setupLines[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without "=", such as "[main]", matches no key.
    if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// A missing key and a key with an empty value both read as empty text; only FindKeyLine tells them
// apart. Later "=" signs belong to the value.
QString ReadKey(const QStringList& setupLines, const QString& key) {
  const qsizetype i = FindKeyLine(setupLines, key);
  if (i < 0) return {};
  const QString& line = setupLines[i];
  return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void WriteKey(QStringList& setupLines, const QString& key, const QString& value) {
  const qsizetype i = FindKeyLine(setupLines, key);
  if (value.isEmpty()) {
    if (i >= 0) setupLines.removeAt(i);
    return;
  }
  // A replaced line keeps its place in the list but takes the caller's spelling of the key.
  const QString line = key + QLatin1Char('=') + value;
  if (i >= 0)
    setupLines[i] = line;
  else
    setupLines.append(line);
}

QStringList BuiltInSetupLines() {
  using namespace setup_key;
  const auto line = [](const QString& key, const char* value) { return key + QLatin1Char('=') + QLatin1String(value); };
  return {
      QStringLiteral("[main]"),
      line(kApplicName, "Application New"),
      line(kDefPath, "<program files>\\Applic"),
      line(kDefGroup, "Application"),
      line(kHeadText, "Application New, ver. 1.00"),
      line(kVer, "1.00"),
      line(kProducer, "Acme"),
      line(kHomePage, "http://"),
      line(kFormColor, ""),
      line(kSpaceNeed, "999"),
      line(kFileDla, "50"),
      line(kLocked, "0"),
      line(kAskLicense, "0"),
      line(kUninstallOldVer, "0"),
      line(kAskOverwrite, "0"),
      line(kAskDirOverwrite, "0"),
      line(kWelcomePanel, "0"),
      line(kFullScreen, "0"),
      line(kCheckDiskFree, "0"),
      line(kRunProgram, "0"),
      line(kUseRegRunOnce, "0"),
      line(kSourceSize, "0"),
      line(kUninstallReport, "0"),
      line(kAllUsers, "0"),
      line(kAskDeleteShared, "0"),
      line(kAutoGroupIcons, "*.EXE,*.TXT,*.HTML,*.HTM,*.CHM,*.URL,*.HLP,*.PDF,"),
      line(kAutoExcludeFiles, ""),
      line(kAutoExcludeDirs, ""),
  };
}

QStringList BuiltInOutputList() { return {QStringLiteral("+SETUP.EXE"), QStringLiteral("-SETDATA.EZZ")}; }

QString StoredEntry(const QString& value) {
  const QString plain = UnmaskText(value);
  const QString read = CleanListLine(plain);
  const qsizetype mark = plain.lastIndexOf(kEntryBytesMark);
  if (mark < 0) return read;
  const qsizetype from = mark + kEntryBytesMark.size();
  const qsizetype end = plain.indexOf(QLatin1Char(';'), from);
  const QStringView hex = QStringView(plain).mid(from, end < 0 ? -1 : end - from);
  if (hex.isEmpty() || hex.size() % 2 != 0) return read;
  for (const QChar c : hex)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return read;
  const QString exact = DecodeText(QByteArray::fromHex(hex.toLatin1()));
  // Only the bytes of this very entry: what its text reads as must be what they read as.
  if (CleanListLine(exact) != exact || EntryAsText(UnmaskText(exact)) != read) return read;
  return exact;
}

ParsedSetup ParseSetupLines(const QStringList& fileLines) {
  ParsedSetup parsed;
  qsizetype first = -1;
  for (qsizetype i = 0; i < fileLines.size(); ++i)
    if (LineName(fileLines[i]).compare(QLatin1String("File_0"), Qt::CaseInsensitive) == 0 &&
        fileLines[i].contains(QLatin1Char('='))) {
      first = i;
      break;
    }
  if (first <= 0 || !fileLines[0].contains(QLatin1String("[main]"))) return parsed;

  parsed.recognised = parsed.good = true;
  parsed.setupLines = fileLines.mid(0, first);
  parsed.outputList.reserve(fileLines.size() - first);
  for (qsizetype i = first; i < fileLines.size(); ++i) {
    const QString& line = fileLines[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 2) {  // missing, or at the first or second character
      if (!IsBlankText(line)) parsed.good = false;
      continue;
    }
    parsed.outputList.append(StoredEntry(line.mid(eq + 1)));
  }
  return parsed;
}

void AddMissingKeys(QStringList& setupLines, const QStringList& defaults) {
  for (qsizetype i = 1; i < defaults.size(); ++i) {
    const QString& line = defaults[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    // A key present with an empty value counts as present and is left as it is.
    if (FindKeyLine(setupLines, line.left(eq)) < 0) setupLines.append(line);
  }
}

void DropBlankLines(QStringList& setupLines) {
  // Runs backwards so that a removal shifts only lines already checked.
  for (qsizetype i = setupLines.size() - 1; i >= 0; --i)
    if (IsBlankText(setupLines[i])) setupLines.removeAt(i);
}

namespace {

// True when the text holds a byte escape: only those can read back as other characters.
bool HoldsByteEscape(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(),
                     [](QChar c) { return c.unicode() >= kByteEscapeFirst && c.unicode() <= kByteEscapeLast; });
}

// The file line of output list entry `n`, with the entry's bytes when its text alone would read
// back as another entry.
QString ImageLine(qsizetype n, QString entry) {
  entry.removeIf(ScramblesToLineEnd);
  QString scrambled = UnmaskText(entry);
  if (HoldsByteEscape(entry)) {
    const QString clean = CleanListLine(entry);
    if (EntryAsText(scrambled) != clean)
      scrambled += UnmaskText(kEntryBytesMark + QString::fromLatin1(EncodeText(clean).toHex()) + QLatin1Char(';'));
  }
  return QStringLiteral("File_") + QString::number(n) + QLatin1Char('=') + scrambled;
}

}  // namespace

QStringList BuildSetupImage(const QStringList& setupLines, const QStringList& outputList) {
  QStringList image;
  image.reserve(setupLines.size() + outputList.size());
  image += setupLines;
  for (qsizetype n = 0; n < outputList.size(); ++n) image.append(ImageLine(n, outputList[n]));
  return image;
}

QByteArray SetupFileBytes(const QStringList& setupLines, const QStringList& outputList) {
  qsizetype total = 0;
  for (const QString& line : setupLines) total += line.size() + 2;
  // The 16 covers "File_", "=" and the line end (8 characters) and leaves 8 for digits. The sum is
  // only an estimate; `out` grows when the encoded text needs more.
  for (const QString& entry : outputList) total += entry.size() + 16;
  QByteArray out;
  out.reserve(total);
  for (const QString& line : setupLines) out += EncodeText(line) + "\r\n";
  for (qsizetype n = 0; n < outputList.size(); ++n) out += EncodeText(ImageLine(n, outputList[n])) + "\r\n";
  return out;
}
