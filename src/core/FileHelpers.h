#pragma once
// The file and folder routines the installer and the designer do all their file work through.
// Existing files and folders are looked up through HostPath, so letter case never matters.
#include <QString>

#include <cstddef>

class RunHost;

#include <sys/stat.h>

#include "base/FdWrite.h"  // CopyFdBlocks, CopyFdContent, by which files are copied
#include "base/UniqueFd.h"

// Codes of MakeTargetDir.
inline constexpr int kDirReady = 0;      // the directory is there and may be used
inline constexpr int kDirDeclined = -10; // the user declined to use an existing directory
inline constexpr int kDirFailed = -7;    // the directory cannot be created

// Codes of CopyFileBlocks (a result of 0 or more is the number of bytes copied).
inline constexpr int kCopySameFile = -255;   // source and target name the same file
inline constexpr int kCopyReadError = -2;    // the source cannot be opened or a read failed
inline constexpr int kCopyCreateError = -101;  // the target cannot be created
inline constexpr int kCopyWriteError = -102;   // a write failed or fell short (full disk)
inline constexpr int kCopyCloseError = -1;     // closing source or target failed

// Windows wildcard matching of one name: "*" any run, "?" one character, ASCII letters without
// regard to case. A pattern ending in ".*" also matches the name without a dot, so "*.*" matches
// every name.
bool MatchesWildcard(const QString& pattern, const QString& name);
// Whether a name is a pattern ("*" or "?" in it).
bool HasWildcard(const QString& name);

// True when at least one entry that is not a directory matches `path` (wildcards allowed in the
// last component; hidden files count).
bool PathExists(const QString& path);
// Size in bytes of the first matching entry (in name order) that is not a directory; -1 when
// none matches. Sizes are not cut to 32 bits: a 4 GB file must not look small.
qint64 FileSizeOf(const QString& path);
// True when `path` names an existing directory.
bool DirExists(const QString& path);

// Makes the directory `dir` with every missing parent; with `ask`, an existing one is used only
// after the user confirms ("use-existing-folder", asked through `host`). Returns kDirReady,
// kDirDeclined, or kDirFailed after the error box "Unable to create directory : ".
int MakeTargetDir(const QString& dir, bool ask, RunHost& host);

// The target name as CopyFileBlocks writes it: the folder part unchanged, the file name with its
// first character in upper case and the rest in lower case (ASCII letters): SETUP.EXE -> Setup.exe.
QString NormalisedTargetName(const QString& target);
// The name a copy of `source` (an existing file's real path) is created under: the source's own
// file name when `target` names the same file name in another letter case (a design written as
// "+NOTES.SH" installs notes.sh under that name: on this host names are case-sensitive and the
// application's own references must still match), otherwise NormalisedTargetName(target).
QString CopyTargetName(const QString& source, const QString& target);
// Copies `source` to `target` (named by CopyTargetName) in 32 KB blocks with the source's date and
// permission bits. Sets `code` to the bytes copied (at most INT_MAX) or a negative code above.
// A target that is there and is not a regular file (a device, FIFO, socket or folder, a link to
// one, a link that leads nowhere) gives kCopyCreateError and is never opened or removed. A read
// or write error never leaves partial content behind: a target this call made is removed, an
// existing one is left empty.
void CopyFileBlocks(const QString& source, const QString& target, int& code);
// Opens the regular file `path` for reading (never blocking on a FIFO): under the name as written
// first, through HostPath only when that is not there. `resolved` gets the path opened, `st` its
// status; not ok when it cannot be opened or is no regular file.
UniqueFd OpenSourceFile(const QString& path, QString& resolved, struct stat& st);
// Copies the open regular file `in` (whose status is `fromStat`) into the open, empty file `out`,
// then gives `out` the source's DOS date and permission bits (`modeSet`: `out` was made with them
// already). The bytes copied (at most INT_MAX) or kCopyReadError / kCopyWriteError; undoing a
// failed copy is the caller's.
int CopyOpenFile(int in, const struct stat& fromStat, int out, bool modeSet = false);
// The permission bits a copy of the file `fromStat` describes can be made with at once, so that
// CopyOpenFile need not set them: those of a file that is no program, where the umask lets them
// through as they are. 0 when the copy is to be made private and given its bits once whole (a
// program, so that a copy cut short never looks like one that can be run).
mode_t ModeAtCreate(const struct stat& fromStat);
// Whether the regular file open as `to` (status `toStat`) already is what CopyOpenFile makes of the
// source open as `from` (status `fromStat`): its permission bits, its DOS date and its bytes. The
// bytes are read with pread only when the rest matches, so neither descriptor's offset moves.
bool CopyIsCurrent(int from, const struct stat& fromStat, int to, const struct stat& toStat);
// Gives `target` the modification time of `source` at DOS resolution (even seconds), through the
// opened file. Does nothing when either file cannot be opened or `target` is a link or not a
// regular file.
void CopyFileDate(const QString& source, const QString& target);

// When the text holds a comma at its second character or later, keeps the part before the first
// comma without leading and trailing blanks and control characters; otherwise leaves it as is.
void CutAtComma(QString& text);
