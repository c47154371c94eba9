#pragma once
// The size check of an output list: the bytes its copy lines install, its icon counts and the
// lines whose source file is missing.
#include <QList>
#include <QString>
#include <QStringList>

struct SizeCheckResult {
  QStringList list;      // the list with ", ??" appended to every line whose file is missing
  QList<int> missing;    // positions of those lines, ascending
  QString missingText;   // "\r\n" + position + two blanks + the line as it was, per missing file
  qint64 totalBytes = 0; // 64 bits: designs of 2 GB and more are common; the runtime included
  qint64 runtimeBytes = 0; // the runtime beside Setup.exe, which every installation copies too
  int groupIcons = 0;    // "+" lines
  int desktopIcons = 0;  // copy lines ending in the desktop mark "^"
  // Lines no distribution may take, neither counted nor marked: a path that climbs with ".." (a
  // copy line may take a file from outside the source folder; any line would leave its place when
  // installed), a name holding a line break, or any other control character in the line. Positions,
  // ascending, and per kind "\r\n" + position + two blanks + the line (its control characters
  // shown, VisibleControls).
  QList<int> refused;
  QString climbingText;
  QString lineBreakText;
  QString controlText;
  // Files found through a link that leads out of the source folder: packed as they are, but the
  // author should know. Same form as above.
  QString outsideLinkText;
};
// Checks every copy line against `sourceDir` (empty: the current directory). A line's file is its
// path before the first comma, relative to `sourceDir`, or else its bare name in `sourceDir`, as
// the installation looks for it; names are resolved without regard to case. The runtime in
// `sourceDir` counts as well: the installation copies it with Setup.exe.
SizeCheckResult CheckOutputListSizes(const QStringList& list, const QString& sourceDir);

// The SpaceNeed value: whole kB, rounded down.
qint64 SpaceNeedKB(qint64 totalBytes);
// The setup lines with "SpaceNeed" set to what `result` found (as Save All stores it).
QStringList WithSpaceNeed(QStringList setupLines, const SizeCheckResult& result);
// The report text of a non-empty missing-files text.
QString MissingFilesReport(const QString& missingText);
// The report text of the refused lines, empty when there are none.
QString RefusedLinesReport(const SizeCheckResult& result);
// The warning about files reached through links out of the source folder, empty when none.
QString OutsideLinksReport(const SizeCheckResult& result);
// The designer's status line after a size check.
QString SizeCheckStatus(const SizeCheckResult& result);
