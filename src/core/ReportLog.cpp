/*
 * Keeps the report lines and passes each change on to the observer, if one is set. The free
 * functions at the end all act on one shared log.
 */
#include "core/ReportLog.h"

#include "base/TextFile.h"

QStringList ReportTextLines(const QString& text) {
  QString s = text;
  // Pairs go first; otherwise "a\r\nb" would give an extra empty line between "a" and "b".
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s.split(QLatin1Char('\n'));
}

void ReportLog::Clear() {
  lines_.clear();
  if (observer_) observer_->ReportCleared();
}

void ReportLog::RequestShow() {
  if (observer_) observer_->ReportShowRequested();
}

void ReportLog::ReplaceWith(const QString& fileName) {
  QStringList lines;
  // Reading into a local list keeps the current lines intact on failure.
  if (!ReadTextFileLines(fileName, lines)) return;
  if (keepLines_) lines_ = lines;
  if (observer_) observer_->ReportReplaced(lines);
}

void ReportLog::Add(const QString& text) {
  const QStringList added = ReportTextLines(text);
  // The observer gets the lines even when they are not kept.
  if (keepLines_) lines_ += added;
  if (observer_) observer_->ReportLinesAdded(added);
}

ReportLog& reportLog() {
  static ReportLog log;
  return log;
}

void Report(const QString& text) { reportLog().Add(text); }

void ClearReport() { reportLog().Clear(); }

void ShowReport() { reportLog().RequestShow(); }

void ReplaceReportWith(const QString& fileName) { reportLog().ReplaceWith(fileName); }

QStringList ReportLines() { return reportLog().lines(); }
