#pragma once
// An output list line taken apart once: what kind of line it is, the name it stores, its item
// text and desktop mark, and where it installs. Every run and every distribution reads lines
// through this, so they agree on what a line means.
#include <QString>

#include <functional>

struct InstallerState;

// The kinds of lines, by their do-what code.
enum class LineKind {
  Other,          // no known code: no run acts on it
  Folder,         // "\" and a base character: a folder made before the copy, removed when empty
  DeleteOld,      // "!": a file deleted before the copy
  Copy,           // "+", "-", "=", "~", "*", double quote: a file the distribution carries and copies
  UninstallOnly,  // ".": a file only the uninstall deletes; no distribution carries it
  AutoRun,        // ">": the program offered to run after the installation
};

// The kind of a line from its first character alone.
LineKind KindOfLine(const QString& line);
// A line that copies a file: its file is in the distribution, counted and copied.
inline bool CopiesFile(LineKind kind) { return kind == LineKind::Copy; }
// A line that names a file in the installed place: the uninstall deletes it.
inline bool NamesFile(LineKind kind) { return kind == LineKind::Copy || kind == LineKind::UninstallOnly; }

struct OutputLine {
  LineKind kind = LineKind::Other;
  QChar code;        // the do-what character (null for an empty line)
  QString body;      // everything after it
  // The stored name: the body up to its first comma, when that comma is at its second character
  // or later, trimmed of blanks and control characters (else the whole body). A folder line's
  // name is its whole body unless it has the desktop mark (a comma may belong to a folder name);
  // it begins with the base character (".Docs").
  QString name;
  // Whatever follows the line's first comma, trimmed of blanks and control characters, one
  // trailing desktop mark removed; empty when there is no comma.
  QString itemText;
  bool hasComma = false;  // the line holds a comma: an item text follows
  // The name of the desktop launcher a line with the desktop mark makes, by the launcher's own
  // rule (platform/ShellLink's DesktopLinkName of the text after the first comma, the whole line
  // without one): untrimmed, unlike the item text.
  QString linkName;
  bool desktop = false;   // the line ends with the desktop mark "^"

  bool copies() const { return CopiesFile(kind); }
  bool namesFile() const { return NamesFile(kind); }
  bool isIcon() const { return code == QLatin1Char('+'); }
};

OutputLine ParseOutputLine(const QString& line);
// An icon line without a comma, whose group item is named after its file; without taking the
// line apart (ordering asks it of every line).
bool IsUnnamedIconLine(const QString& line);

// The folders an installation puts lines in.
struct LinePlaces {
  QString target;     // the target directory
  QString windows;    // "=" lines
  QString system;     // "~" lines
  QString documents;  // "*" lines and "\*" folders
  QString appData;    // double quote lines
};
LinePlaces PlacesOf(const QString& target, const InstallerState& state);

// Where a line installs. `root` is the folder the line's file or folder lies in, below which a run
// never follows a link ("/" for a path from the root of the target's drive, which is empty here);
// `path` is the host path of the file or folder ("\" between folders becomes "/").
//  - file lines: "=" in Windows, "~" in System, "*" in Documents, double quote in AppData, every
//    other one in the target, or from "/" when its body begins with "\";
//  - folder lines: "\." in the target, "\*" in Documents, "\\" (and any other base) from "/".
struct LineDestination {
  QString root;
  QString path;
};
LineDestination DestinationOf(const OutputLine& line, const LinePlaces& places);

// Where a copy line's file comes from in a source folder: the design folder, or a disk folder of
// a distribution. The installation, the size check, the ZIP list and the disks all take it from
// here, so they agree on which file a line carries:
//  - a line the disks keep apart from a file of the same name (its "Disk_Name_" entry, given as
//    `diskName`) lies at that place of the disk and nowhere else;
//  - otherwise at the path the line names below the folder, when something other than a folder
//    stands there (a file that cannot be read is still that line's file, never another one);
//  - otherwise at its bare file name: the files may lie flat in the folder, as on disks.
// A name that climbs with ".." or holds a control character is refused before any look: taken in
// the folder it might reach a file outside it, or not the one the line shows.
// `holds(name)` tells whether the folder has something other than a folder at a name below it,
// written as the line stores it ("\" or "/" between folders); each caller looks in its own way (a
// snapshot of the folder's names, a cache of sizes, made-up files in tests), once per name.
enum class SourceState { Found, Missing, Climbs, Control };
struct LineSource {
  SourceState state = SourceState::Missing;
  // The stored name the file was found under; when missing, the last name looked at (its bare
  // file name, or its disk place); when refused, the name the line gives.
  QString name;
  bool found() const { return state == SourceState::Found; }
  bool refused() const { return state == SourceState::Climbs || state == SourceState::Control; }
};
using SourceHolds = std::function<bool(const QString& name)>;
LineSource SourceOf(const OutputLine& line, const SourceHolds& holds, const QString& diskName = {});
