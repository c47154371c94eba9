#include "design/SizeCheck.h"

#include <algorithm>

#include "base/HostPath.h"
#include "core/FileHelpers.h"
#include "core/SetupData.h"

namespace {

// The line's file name without its folder part, as the installation falls back to it.
QString BareFileName(const QString& path) {
  return path.mid(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
}

}  // namespace

bool IsCopyCode(QChar c) {
  switch (c.unicode()) {
    case '+': case '-': case '=': case '~': case '*': case '"': return true;
    default: return false;
  }
}

SizeCheckResult CheckOutputListSizes(const QStringList& list, const QString& sourceDir) {
  SizeCheckResult r;
  r.list = list;
  const QString folder = sourceDir.isEmpty() ? QStringLiteral(".") : sourceDir;
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  for (qsizetype n = 0; n < r.list.size(); ++n) {
    const QString entry = r.list[n];
    if (entry.isEmpty() || !IsCopyCode(entry[0])) continue;
    if (entry[0] == QLatin1Char('+')) ++r.groupIcons;
    if (entry.endsWith(QLatin1Char('^'))) ++r.desktopIcons;
    QString path = entry.mid(1);
    CutAtComma(path);
    // One look per place: FileSizeOf resolves the name and gives -1 when no file is there.
    qint64 size = FileSizeOf(prefix + ToHostSeparators(path));
    if (size < 0) size = FileSizeOf(prefix + BareFileName(path));
    if (size >= 0) {
      r.totalBytes += size;
      continue;
    }
    r.missingText += QStringLiteral("\r\n") + QString::number(n) + QStringLiteral("  ") + entry;
    r.list[n] = entry + QStringLiteral(", ??");
    r.missing.append(int(n));
  }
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
