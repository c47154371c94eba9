/*
 * Splits report texts into lines, stores them in one process-wide log and passes each change on to
 * the observer when one is set. The stored lines change before the observer is called, so it can
 * already read the new state.
 */
#include "core/ReportLog.h"

#include "base/TextFile.h"

QStringList ReportTextLines(const QString& text) {
  QString s = text;
  // The pairs go first: replacing lone CRs first would turn each CR LF into two line ends and add
  // an empty line.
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

void ReportLog::Report(const QString& text) {
  if (text == QLatin1String("s")) {
    RequestShow();
    return;
  }
  if (text == QLatin1String("c")) {
    Clear();
    return;
  }
  if (text.startsWith(QLatin1String("f="))) {
    QStringList lines;
    if (!ReadTextFileLines(text.mid(2, 255), lines)) return;
    if (keepLines_) lines_ = lines;
    if (observer_) observer_->ReportReplaced(lines);
    return;
  }
  const QStringList added = ReportTextLines(text);
  if (keepLines_) lines_ += added;
  if (observer_) observer_->ReportLinesAdded(added);
}

ReportLog& reportLog() {
  static ReportLog log;
  return log;
}

void Report(const QString& text) { reportLog().Report(text); }

void ClearReport() { reportLog().Clear(); }

void ShowReport() { reportLog().RequestShow(); }

QStringList ReportLines() { return reportLog().lines(); }
