#pragma once
// The setup data file setdata.ezz: "[main]", the setup lines (key=value), then the output list as
// "File_<n>=" lines scrambled with UnmaskText. These free functions convert between the file and
// lists of lines; the designer window's controls hold the lines in memory.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

inline const QString kSetupFileName = QStringLiteral("setdata.ezz");

// Scrambles or unscrambles: every character combined with one fixed mask by exclusive or. The mask
// keeps every character from a blank upward out of the control characters, so a scrambled line of
// printable text never holds a line break or a NUL and stays one line of the file.
QString UnmaskText(const QString& text);

// The text cut before its first ";" and trimmed of blanks and control characters at both ends.
QString CleanListLine(const QString& text);

// True for an output list line that copies a file (CopiesFile(KindOfLine(line)), core/OutputLine).
bool IsCopyLine(const QString& line);
// The file name part of a name stored in a line ("\" or "/" between folders): the part a run
// falls back to when the files lie flat in one folder.
QString StoredFileName(const QString& name);
// True when a stored name climbs with a ".." component ("\" or "/" between folders): taken in the
// design folder it may reach a file outside it, and a distribution cannot carry it (an archive
// entry with ".." is refused when unpacked, a disk folder is flat).
bool StoredNameClimbs(const QString& name);
// True when an output list line names a path (its action is one of "+-=~*\"\\!.>") and that
// path, before its first comma, climbs with "..": such a line could leave the place it belongs to,
// so no run acts on it.
bool OutputLineClimbs(const QString& line);
// The lines of `lines` for which OutputLineClimbs holds, each as "\r\n" + the line; empty when none.
QString ClimbingLinesText(const QStringList& lines);
// True when an output list line holds a control character anywhere (base/ControlText.h): its name
// would not be the one a run reaches (a NUL ends it early, so "..<NUL>" climbs), so no run acts
// on it and no distribution takes it.
bool OutputLineHasControl(const QString& line);
// The lines of `lines` for which OutputLineHasControl holds, each as "\r\n" + its position + two
// blanks + the line with its control characters shown (VisibleControls); empty when none.
QString ControlLinesText(const QStringList& lines);
// True for a folder line that names no folder ("\\" alone, or with blanks or the desktop mark):
// no run can make or remove it.
bool FolderLineWithoutName(const QString& line);
// The lines of `lines` for which FolderLineWithoutName holds, each as "\r\n" + its position + two
// blanks + the line; empty when none.
QString NamelessFolderLinesText(const QStringList& lines);
// True when a name holds a line break: lists of names (the zip program's, the report log) take it
// for two names.
bool HasLineBreak(const QString& name);

// Strict key access over setup lines: a key's line is the first whose text before its first "="
// equals the key without regard to case; nothing is trimmed.
qsizetype FindKeyLine(const QStringList& setupLines, const QString& key);
QString ReadKey(const QStringList& setupLines, const QString& key);
// A non-empty value replaces the key's line (or is appended); an empty value deletes the line.
void WriteKey(QStringList& setupLines, const QString& key, const QString& value);

// A disk distribution stores a file whose name would meet another's in its flat disk folder in a
// folder of its own below the disk folder. The first disk's setup data maps the file's output list
// line to that place, one setup line "Disk_Name_<line index>=<folder>/<name>" per file.
inline const QString kDiskNameKeyPrefix = QStringLiteral("Disk_Name_");
// The map held by setup lines: line index -> the file's place below a disk folder. A value that
// is not one or two plain names joined by "/" (none empty, "." or "..", no "\\") is not taken.
QHash<qsizetype, QString> ReadDiskNames(const QStringList& setupLines);
// The setup lines without any such line, followed by one for each entry of `names`, in index order.
QStringList WithDiskNames(const QStringList& setupLines, const QHash<qsizetype, QString>& names);

// The designer's built-in setup lines ("[main]" first) and output list.
QStringList BuiltInSetupLines();
QStringList BuiltInOutputList();

// What a file image holds, or why it is not a design.
struct ParsedSetup {
  bool recognised = false;  // the layout of a design: false means reset to the defaults
  bool good = false;        // recognised and every list line readable; false is reported as an error
  QStringList setupLines;   // lines before the "File_0" line, unchanged
  QStringList outputList;   // unscrambled, cleaned entries in file order (good or not, as far as read)
};
// Parses the lines of a setup data file: the setup lines end at the first line named "File_0"
// (without regard to case), which must not be the first line; the first line must hold "[main]".
// Every later line gives one output list entry from the text after its first "=" (which must lie
// at the third character or later; a non-blank line without it makes the parse bad).
ParsedSetup ParseSetupLines(const QStringList& fileLines);
// One output list entry from the text after the "=" of its file line: unscrambled and cleaned, or
// the exact bytes the line carries for it.
QString StoredEntry(const QString& value);
// Appends each default line (after the first) whose key no setup line has.
void AddMissingKeys(QStringList& setupLines, const QStringList& defaults);
// Drops blank setup lines (only blanks or control characters).
void DropBlankLines(QStringList& setupLines);
// The file image: the setup lines, then "File_<n>=" + UnmaskText(entry) for each entry. The two
// control characters whose scrambled form is a line end are left out, so every entry stays one line.
//
// A name that is not UTF-8 is held as one escape per byte (base/TextFile.h), and scrambled each
// escape stands for another byte: such bytes can form valid UTF-8 together ("\xC1\xA9" scrambles to
// "\xD4\xBC", a letter), which would read back as another name. Such an entry (only such an entry)
// gets its exact bytes after its text, as the comment ";entry-bytes:<hex>;" scrambled with it:
// every reader cuts an entry at its first ";", so a reader that knows nothing of it reads the entry
// as the text alone, as it always did, and the parser here takes the bytes when that text is what
// they would read as.
QStringList BuildSetupImage(const QStringList& setupLines, const QStringList& outputList);
// The bytes of that image as the file holds them (JoinTextLines of it), made line by line without
// holding the image: a design of 100,000 lines is saved in one buffer.
QByteArray SetupFileBytes(const QStringList& setupLines, const QStringList& outputList);
