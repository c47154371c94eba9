/*
 * Keeps on the disk what a killed uninstall needs to be taken up again. BeginUninstallRecord must
 * succeed before anything is removed, MarkUninstallRemoved adds its line once the removal is
 * through, and DropUninstallRecord ends the record. ReadUninstallRecord turns the first line back
 * into the values the uninstall started with, and UnfinishedUninstalls uses it to find the records
 * nobody is working on.
 */
#include "engine/UninstallJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <unistd.h>

#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/FdWrite.h"
#include "base/UniqueFd.h"
#include "engine/InstallJournal.h"
#include "platform/TargetRecords.h"

namespace {

const QString kJournal = QStringLiteral("/uninstall");
const QString kDesign = QStringLiteral("/uninstall.ezz");
const QByteArray kHead = "KORVEX-UNINSTALL";
// The head word, the format number and the nine values BeginUninstallRecord writes; a value added
// there must be counted here and read at its index below.
constexpr int kHeadFields = 11;

// Syncing a file does not by itself secure its name in the folder, so the folder is synced too.
bool SyncFolder(const QString& dir) {
  const UniqueFd fd(::open(EncodeText(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.ok() && ::fsync(fd.get()) == 0;
}

// True only when the bytes were written, flushed and the file closed without error. O_NOFOLLOW
// makes the open fail when the file's name is a link; `flags` chooses between starting afresh and
// appending.
bool Write(const QString& file, const QByteArray& bytes, int flags) {
  UniqueFd out(::open(EncodeText(file).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0600));
  return out.ok() && WriteAllToFd(out.get(), bytes.constData(), size_t(bytes.size())) && ::fdatasync(out.get()) == 0 &&
         out.close();
}

}  // namespace

QString UninstallDesignFile(const QString& recordDir) { return recordDir + kDesign; }

bool HasUninstallRecord(const QString& recordDir) { return ExistsAt(recordDir + kJournal); }

bool BeginUninstallRecord(const QString& recordDir, const UninstallRecord& r, const QByteArray& design) {
  // The design first: a first line on the disk means the design is there.
  if (!Write(recordDir + kDesign, design, O_TRUNC) || !SyncFolder(recordDir)) return false;
  const QByteArray head = kHead + " 1 " + JournalField(r.target) + ' ' + JournalField(r.appName) + ' ' +
                          JournalField(r.group) + ' ' + JournalField(r.winDir) + ' ' + JournalField(r.winSysDir) + ' ' +
                          JournalField(r.documentsDir) + ' ' + QByteArray::number(r.allUsersMode) + ' ' +
                          QByteArray::number(r.useRegRunOnce) + ' ' + (r.madeList ? "1" : "0") + '\n';
  return Write(recordDir + kJournal, head, O_TRUNC) && SyncFolder(recordDir);
}

// Appended, so the first line stays readable. BeginUninstallRecord has already synced the file's
// name, so the folder needs no second sync.
bool MarkUninstallRemoved(const QString& recordDir) { return Write(recordDir + kJournal, "G\n", O_APPEND); }

UninstallRecord ReadUninstallRecord(const QString& recordDir) {
  UninstallRecord r;
  QFile in(recordDir + kJournal);
  if (!in.open(QIODevice::ReadOnly)) return r;
  QList<QByteArray> lines = in.readAll().split('\n');
  // There is a piece to remove even for an empty file, as split then gives one empty piece. A "G"
  // without its LF is dropped here, so the removal counts as not finished and is gone through
  // again.
  lines.removeLast();  // after the last LF: empty, or a line cut short
  if (lines.isEmpty()) return r;
  const QList<QByteArray> f = lines.first().split(' ');
  // A first line of another shape leaves `present` false, and UnfinishedUninstalls then deletes
  // the record.
  if (f.size() != kHeadFields || f[0] != kHead || f[1] != "1") return r;
  r.present = true;
  r.target = JournalText(f[2]);
  r.appName = JournalText(f[3]);
  r.group = JournalText(f[4]);
  r.winDir = JournalText(f[5]);
  r.winSysDir = JournalText(f[6]);
  r.documentsDir = JournalText(f[7]);
  r.allUsersMode = f[8].toInt();
  r.useRegRunOnce = f[9].toInt();
  r.madeList = f[10] == "1";
  r.removed = lines.contains("G");
  return r;
}

void DropUninstallRecord(const QString& recordDir) {
  // The journal before the design it names: a kill in between leaves no record without its design.
  ::unlink(EncodeText(recordDir + kJournal).constData());
  ::unlink(EncodeText(recordDir + kDesign).constData());
}

QStringList UnfinishedUninstalls(const QString& appName, const QString& target) {
  const QString identity = target.isEmpty() ? QString() : TargetIdentity(target);
  QStringList found;
  for (const QString& dir : TargetRecordDirs()) {
    if (!HasUninstallRecord(dir)) continue;
    bool busy = false;
    // Held to the end of this turn of the loop, so no uninstall holding the lock can be writing
    // the record while it is read or dropped. The folders returned are no longer locked.
    const UniqueFd lock = LockRecordDir(dir, &busy);
    if (!lock.ok()) continue;  // the uninstall is going on
    const UninstallRecord r = ReadUninstallRecord(dir);
    if (!r.present) {
      // Stopped before its first line was on the disk: it removed nothing.
      DropUninstallRecord(dir);
      continue;
    }
    // An empty name or target matches nothing, not even a record whose own field is empty.
    if ((!appName.isEmpty() && r.appName.compare(appName, Qt::CaseInsensitive) == 0) ||
        (!identity.isEmpty() && TargetIdentity(r.target) == identity))
      found << dir;
  }
  return found;
}
