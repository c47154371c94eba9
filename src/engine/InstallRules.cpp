/*
 * Works out the small decisions of an installation run from plain values, keeping no state between
 * calls. In the copy pass, the packed ages of source and destination are subtracted and the
 * difference drives the overwrite decision, while the other helpers name disk folders, scale
 * progress and rewrite text for the installed design.
 */
#include "engine/InstallRules.h"

#include <QFile>

#include <sys/stat.h>

#include <ctime>

#include "base/HostPath.h"
#include "base/TextFile.h"
#include "platform/LzExpand.h"

qint64 PackedDosDateTime(qint64 secondsSinceEpoch) {
  const time_t t = time_t(secondsSinceEpoch);
  struct tm local {};
  if (!localtime_r(&t, &local)) return -1;
  // Years before 1980 would make the date negative, so they count as 1980.
  const int year = std::max(local.tm_year + 1900, 1980);
  const qint64 date = (qint64(year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
  const qint64 time = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
  return (date << 16) | time;
}

qint64 PackedFileAge(const QString& path) {
  struct stat st {};
  if (::stat(EncodeText(HostPath(path)).constData(), &st) != 0) return -1;
  return PackedDosDateTime(st.st_mtim.tv_sec);
}

bool DestinationIsNewer(qint64 ageDifference) {
  // One hour is 1 << 11 = 2048, so -2048 passes as equal while -2047 and -2049 count as newer.
  return ageDifference < -1 && ageDifference != -2048;
}

OverwriteStep DecideOverwrite(qint64 ageDifference, int askOverwriteMode, bool questionsOn) {
  if (!questionsOn) return DestinationIsNewer(ageDifference) ? OverwriteStep::Skip : OverwriteStep::Overwrite;
  // Mode 1 asks at 0 too, but -1 falls through to a silent overwrite.
  if (ageDifference >= 0) return askOverwriteMode == 1 ? OverwriteStep::AskOlder : OverwriteStep::Overwrite;
  if (!DestinationIsNewer(ageDifference)) return OverwriteStep::Overwrite;
  return askOverwriteMode == 3 ? OverwriteStep::Skip : OverwriteStep::AskNewer;
}

bool IsFirstDiskFolder(const QString& sourceDir) {
  return sourceDir.section(QLatin1Char('/'), -1).compare(QLatin1String("DISK1"), Qt::CaseInsensitive) == 0;
}

QString DiskFolder(const QString& sourceDir, int diskNumber, bool diskFolderNaming) {
  if (!diskFolderNaming) return sourceDir;
  // Built from the first disk's folder each time, so disk 10 gives DISK10.
  return sourceDir.left(sourceDir.size() - 1) + QString::number(diskNumber);
}

int CopyProgress(qint64 copiedBytes, int spaceNeedKB) {
  // 5 MiB of 20480 kB gives 5120 * 100 / 20480 = 25; the max avoids dividing by zero.
  const qint64 percent = copiedBytes / 1024 * 100 / std::max(spaceNeedKB, 1);
  return int(std::clamp<qint64>(percent, 2, 100));
}

QString LineWithExpandedName(const QString& line, const QString& destination) {
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  const QString name = comma < 0 ? line : line.left(comma);
  const QString tail = comma < 0 ? QString() : line.mid(comma);
  return ReplaceExtension(name, destination.section(QLatin1Char('/'), -1)) + tail;
}

QString InstalledDefGroup(const QString& designGroup, const QString& groupField) {
  // A cleared group field gives a bare "|" unless the design's group is empty too.
  return groupField == designGroup ? designGroup : QLatin1Char('|') + groupField;
}
