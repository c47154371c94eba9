#pragma once
// The journal of an installation: every folder it makes, file it makes and file it replaces is
// written down before the change, in the target's record folder beside the uninstall store (never
// in the target, so whoever can write the target cannot edit it). An installation that does not
// finish is undone from it (JournalUndo.h); a finished one leaves the list of what it made, which
// the uninstall removes and nothing else.
//
// The record folder (TargetRecordDir(target)) holds
//   run        the journal of a run going on, or of one that ended without finishing
//   saved/<n>  the old file the run replaces, with its mode and dates, until it ends: a second
//              name of it on the same file system, else a copy
//   made       what the finished installations into the target made (their entries, in order)
//   made.new   the next `made` while a finished run's entries join it (see CompleteFinishedRun)
//   kept/<n>   a file the machine held before any installation into the target, which one of
//              them replaced: a second name of the kept old file, until the uninstall puts it back
//   lock       see platform/TargetRecords.h
// Each line is one entry, fields separated by a blank and percent-encoded (UTF-8):
//   KORVEX-JOURNAL 1 <target> <application name> <group>   first line of a run
//   D <root> <path>              a folder about to be made: <root>/<path>
//   F <root> <path>              a file about to be made (created exclusively)
//   T <root> <path>              a temporary file about to be made beside a file it replaces
//   R <root> <path> <n>          a file about to be replaced, kept as saved/<n>
//   K <root> <path> <device> <inode> <size> <modification time in ns>   a file as the run left it
//   S <store> <hash>             the runtime store's entry <hash> about to be filled or taken up
//                                for the target (core/RuntimeStore.h)
//   L <root> <path> <text>       a link into the runtime store about to be replaced, and its text
//   U <root> <path>              a file of an uninstall-only line of the design as installed:
//                                the uninstall removes it (not a change of the run's own)
//   O <root> <path> <n>          (in `made` only) the file the place held before any installation
//                                of the product replaced it, kept as kept/<n>
//   M [0 | 1 <name> <data> ...]  the registration and the program group about to be made, with the
//                                uninstall entry as it was before: 0 when there was none, else 1
//                                and each of its values, its name and its bytes (a journal of an
//                                earlier version has a bare M: the entry before is not known)
//   E                            the installation finished
// <root> is the place the entry lies in (the target, a shared folder, ...), reached as it is (it
// may be a link); <path> below it is walked without following any link.
//
// A window of the file is mapped into memory, its room reserved on the disk ahead, and each entry
// copied into it: an entry before a change (D, F, T, R) is in the system's page cache before the
// change is made, so a killed process leaves it, and it costs no call into the system. The room
// not used yet reads as zero bytes; a reader stops at the first one (an entry cut short by a crash
// is dropped). The identity entries (K) are collected and copied with the next entry.
// The journal goes to the disk (fdatasync) in batches, at the end of each pass and before the
// replacement of a file kept as a copy. A batch closes after 1,024 changes once half a second has passed since the
// last trip to the disk: each trip makes the file system commit everything the run wrote so far,
// so a fast run pays a few of them, and a power loss can leave at most a batch unrecorded.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/stat.h>

#include "base/UniqueFd.h"
#include "engine/Registration.h"
#include "platform/PlaceFiles.h"

// What a file was when the run left it: a file that differs later is the user's.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = -1;
  qint64 modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const struct stat& st);

struct JournalEntry {
  char kind = 0;     // D F T R K U S L O M E
  PlacePath place;   // D F T R K U S L O
  QString saved;     // R: the name below saved/; O: below kept/
  QString linkText;  // L: what the link said
  FileIdentity identity;  // K
};

struct JournalContent {
  bool opened = false;    // the file was there and could be read
  bool readable = false;  // with its first line
  QString target, appName, group;
  QList<JournalEntry> entries;
  bool finished = false;     // an E entry
  bool registering = false;  // an M entry
  std::optional<UninstallEntryValues> registrationBefore;  // what the M entry says was there
  // Entries whose names hold a control character, never one a run wrote: "line <n>: <the line
  // with its control characters shown>". They are left out of `entries`.
  QStringList refused;
};
// Reads a journal file (`run` or `made`); a last line cut short by a crash is dropped, and so is
// an entry that does not lie below its root (a ".." name, a control character: see `refused`) or
// an R entry whose kept copy is not a plain name in saved/.
JournalContent ReadJournal(const QString& file);

class InstallJournal {
 public:
  // Starts the journal of a run into `target` in its record folder (made when missing). False
  // when it cannot be written: the run then must not change anything.
  bool begin(const QString& target, const QString& appName, const QString& group);
  bool isOpen() const { return fd_.ok(); }
  // Whether the run has recorded any change yet.
  bool changed() const { return changes_ > 0; }
  QString recordDir() const { return dir_; }

  bool folderMade(const PlacePath& folder) { return add('D', folder); }
  // A folder that other code may make during the run (it is not made yet): not a change itself.
  bool folderMayBeMade(const PlacePath& folder) { return add('D', folder, {}, false); }
  bool fileMade(const PlacePath& file) { return add('F', file); }
  bool temporaryMade(const PlacePath& file) { return add('T', file); }
  // A file the uninstall is to remove though the run does not make it (an uninstall-only line).
  bool removedAtUninstall(const PlacePath& file) { return add('U', file, {}, false); }
  // The runtime store's entry `entry` (root: the store folder) about to be filled or taken up.
  bool runtimeStoreUsed(const PlacePath& entry) { return add('S', entry); }
  // The link `link` saying `text` about to be replaced by another.
  bool linkReplaced(const PlacePath& link, const QString& text) { return add('L', link, text); }
  // Keeps the file `name` of the open folder `dirFd` (a regular file) beside the journal, then
  // records that `file` is about to be replaced. False when it could not be kept.
  bool replacing(int dirFd, const PlacePath& file);
  void madeAs(const PlacePath& file, const struct stat& st);
  // The registration is about to be written over `before`, the entry as it stands.
  bool registering(const UninstallEntryValues& before);
  // Writes what is collected and puts the journal on the disk.
  bool sync();
  // The run finished: its entries join the target's `made` list, the kept old files go
  // (CompleteFinishedRun).
  bool finish();
  // Closes the journal without finishing (the caller undoes the run).
  void close();
  // Why an entry could not be written or a file not kept (empty while none failed).
  QString failure() const { return failure_; }

  InstallJournal() = default;
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;
  ~InstallJournal() { unmap(); }

 private:
  bool add(char kind, const PlacePath& place, const QString& extra = {}, bool change = true);
  // Writes one entry; `change`: one made before a change, counted for the next trip to the disk.
  bool addLine(QByteArray line, bool change);
  // Copies `bytes` into the mapped file after what is there, making room first when needed.
  bool append(const char* bytes, qsizetype size);
  bool makeRoom(qint64 bytes);
  // Gives the mapping back and cuts the file to the entries written.
  void unmap();
  // "<kind> <root> <path>" of an entry.
  QByteArray placeFields(char kind, const PlacePath& place);

  QString dir_;
  UniqueFd fd_;
  char* map_ = nullptr;   // the window of the file at mapBase_, window_ bytes long
  qint64 mapBase_ = 0;
  qint64 window_ = 0;
  qint64 reserved_ = 0;  // the file's length with the room reserved after the entries
  qint64 used_ = 0;      // the bytes of entries
  bool broken_ = false;  // an entry could not be written: the journal takes no more
  QString failure_;
  bool failed(const QString& what);  // notes the failure (errno) and gives false
  int unsynced_ = 0;    // changes written since the last trip to the disk
  qint64 syncedAtMs_ = 0;
  int savedCount_ = 0;
  int changes_ = 0;
  QString lastRoot_;
  QByteArray lastRootField_;
  QStringList lastFolder_;
  QByteArray lastFolderField_;  // escaped, each part followed by "/"

};

// Brings the end of a finished run in `recordDir` (whose lock the caller holds) to its end, from
// whatever state a kill left: a `run` ending in E joins the earlier entries in `made.new`, which
// is on the disk before `run` goes (with an O entry for each file of the design the run replaced
// that was not one an earlier installation left, its kept old file given a second name in kept/
// first); a `made.new` without `run` is whole and becomes `made`; and only with `run` gone and
// `made` in place do the kept old files (saved/) go. A run that did not
// finish is left for the undo. Every reader of the record folder calls it first, so a kill at any
// step of the end reads as the finished installation it was. False when a step failed (the state
// stays one it can be taken up from again).
bool CompleteFinishedRun(const QString& recordDir);

// A seam for the tests of what a kill leaves: when $KORVEX_KILL_AT names `step`, the process
// kills itself there, as a user's kill or a power loss would stop it.
void JournalKillPoint(const char* step);

// The escaped form of a journal field, and back.
QByteArray JournalField(const QString& text);
QString JournalText(const QByteArray& field);
