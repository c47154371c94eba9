#include "design/SizeCheck.h"

#include <sys/stat.h>

#include <QFile>
#include <QHash>

#include <memory>

#include "base/HostPath.h"
#include "core/FileHelpers.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"

namespace {

// The sizes of many files in a few folders, as FileSizeOf gives them, with one look at the disk per
// file: each folder is found and read once, and the names are matched in memory.
class SizeLookup {
 public:
  qint64 size(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (slash <= 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
      return FileSizeOf(path);
    const QString dir = path.left(slash);
    auto it = folders_.find(dir);
    if (it == folders_.end()) {
      const QString onDisk = HostPath(dir);
      it = folders_.insert(dir, {onDisk, std::make_shared<FolderNames>(onDisk)});
    }
    if (!it->names->isReadable()) return FileSizeOf(path);
    struct stat st {};
    const QByteArray native = QFile::encodeName(it->onDisk + QLatin1Char('/') + it->names->resolve(name));
    if (::stat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return qint64(st.st_size);
  }

 private:
  struct Folder {
    QString onDisk;
    std::shared_ptr<FolderNames> names;
  };
  QHash<QString, Folder> folders_;
};

}  // namespace

SizeCheckResult CheckOutputListSizes(const QStringList& list, const QString& sourceDir) {
  SizeCheckResult r;
  r.list = list;
  const QString folder = sourceDir.isEmpty() ? QStringLiteral(".") : sourceDir;
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  SizeLookup sizes;
  for (qsizetype n = 0; n < r.list.size(); ++n) {
    const QString entry = r.list[n];
    if (!IsCopyLine(entry)) continue;
    if (entry[0] == QLatin1Char('+')) ++r.groupIcons;
    if (entry.endsWith(QLatin1Char('^'))) ++r.desktopIcons;
    QString path = entry.mid(1);
    CutAtComma(path);
    // Where the line names it, else the bare name in the source folder, as the installation looks.
    qint64 size = sizes.size(prefix + ToHostSeparators(path));
    if (size < 0) size = sizes.size(prefix + StoredFileName(path));
    if (size >= 0) {
      r.totalBytes += size;
      continue;
    }
    r.missingText += QStringLiteral("\r\n") + QString::number(n) + QStringLiteral("  ") + entry;
    r.list[n] = entry + QStringLiteral(", ??");
    r.missing.append(int(n));
  }
  r.runtimeBytes = RuntimeBytes(folder);
  r.totalBytes += r.runtimeBytes;
  return r;
}

qint64 SpaceNeedKB(qint64 totalBytes) { return totalBytes / 1024; }

QStringList WithSpaceNeed(QStringList setupLines, const SizeCheckResult& result) {
  WriteKey(setupLines, QStringLiteral("SpaceNeed"), QString::number(SpaceNeedKB(result.totalBytes)));
  return setupLines;
}

QString MissingFilesReport(const QString& missingText) {
  return QStringLiteral("\r\nERROR: File(s) not found, now listed with ??: \r\n") + missingText;
}

QString SizeCheckStatus(const SizeCheckResult& result) {
  return QStringLiteral(" kByte: ") + QString::number(SpaceNeedKB(result.totalBytes)) + QStringLiteral(", Out.lines: ") +
         QString::number(result.list.size()) + QStringLiteral(", G.icons: ") + QString::number(result.groupIcons) +
         QStringLiteral(", D.icons: ") + QString::number(result.desktopIcons);
}
