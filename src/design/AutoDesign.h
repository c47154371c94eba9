#pragma once
// The automatic design: an output list built from the contents of the design folder, and the
// setup lines the "Auto Make" wizard starts a design with.
#include <QString>
#include <QStringList>

// The designer's three extension lists, as the automatic design takes them from the setup lines.
struct AutoMakeLists {
  QString groupIconExts;    // "*.EXE,*.TXT,": files that get "+" (an item in the program group)
  QString excludeFileExts;  // "*.BAK,*.TMP": files left out
  QString excludeDirNames;  // "temp,cache": folders left out with everything in them, at any depth
};
// The values of AutoGroupIcons, AutoExcludeFiles and AutoExcludeDirs, blanks trimmed at both ends.
AutoMakeLists AutoMakeListsFrom(const QStringList& setupLines);

// Exclusion rules, without regard to case: a file by its extension (from its last "." on; "*."
// + extension + "," must occur in the list followed by ","), a folder by its bare name.
bool IsExcludedFile(const QString& name, const QString& excludeFileExts);
bool IsExcludedDir(const QString& name, const QString& excludeDirNames);

// Whether an output list line can name an entry of this name. The line format ends a path at the
// first "," (an item text follows), cuts a ";" and the rest as a comment, trims blanks and control
// characters at both ends and reads "\" as a folder separator; a name that holds or needs one of
// these would make the line name another file.
bool IsListableName(const QString& name);

struct ScanResult {
  QStringList lines;      // output list lines, in order
  int files = 0;          // file lines among them (directory lines are not counted)
  QStringList problems;   // report texts for entries that could not be listed or read
};

// The output list lines for `folder` (a host path): its ordinary files first, in the order the file
// system lists them, as DoWhatForFile(name) + relative name, where a file with an execute bit that
// is a program (IsProgramImage) counts as "*.EXE" unless it is one of the tool's own files (the
// delete scripts "?Del_me.sh" and "#Del_me2.sh", a stub "*.stb"); then, when `withSubfolders` is set,
// for each sub-folder in listing order "\." + its relative name followed at once by its own
// contents. Relative names are taken from `folder` with "\" between folders. Names starting with
// "." are hidden and left out, and so are excluded files and folders, entries that are neither a
// file nor a folder (FIFOs, sockets, devices, dangling links) and names IsListableName refuses.
// Names are read byte-exact (bytes that are not UTF-8 stay as DecodeText keeps them).
//
// Links: a link is taken for what it points to. A link to a file is listed as a file, and a link
// to a folder is scanned as a folder, so the design holds what a copy of the tree would hold. A
// folder (reached by a link or a bind mount) that is already being scanned further up the same
// path is left out with a report text: that is a loop, and no folder is entered twice on one path.
ScanResult ScanFolder(const QString& folder, bool withSubfolders, const AutoMakeLists& lists);

// The do-what code of a file as the scan gives it: DoWhatForFile, with a program counted as
// "*.EXE". `path` is relative to the current directory or absolute.
QString DoWhatForDesignFile(const QString& path, const QString& groupIconExts);

// The setup lines of a new automatic design: `defaults` with ApplicName = name, Def_Group = group,
// Head_Text = name + ", ver. " + Ver, Def_Path = "<program files>\" + group and the three lists
// written in this order; an empty value removes its key's line.
QStringList AutoDesignSetupLines(const QStringList& defaults, const QString& name, const QString& group,
                                 const AutoMakeLists& lists);
