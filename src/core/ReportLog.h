#pragma once
// The report log: the lines every run and command writes, kept here as a model so that they are
// written and read with or without any window. The report window draws the log and follows it
// through an observer, which also hears when the log is to be shown.
#include <QString>
#include <QStringList>

class ReportLogObserver {
 public:
  virtual ~ReportLogObserver() = default;
  // Lines were appended at the end of the log.
  virtual void ReportLinesAdded(const QStringList& lines) = 0;
  // The log was cleared (the report window also hides its information panel).
  virtual void ReportCleared() = 0;
  // The log was replaced as a whole by a file's lines.
  virtual void ReportReplaced(const QStringList& lines) = 0;
  // The report window is asked to show itself.
  virtual void ReportShowRequested() = 0;
};

class ReportLog {
 public:
  // Appends a text as it stands (a text with line breaks gives several lines). No text is a
  // command: a line that reads "s", "c" or "f=NAME" is logged like any other.
  void Add(const QString& text);
  // Empties the log (the report window also hides its information panel).
  void Clear();
  // Asks the report window to show itself; the log is not changed.
  void RequestShow();
  // Replaces the whole log by a text file's lines; a file that cannot be read as a regular text
  // file leaves the log as it was, and nobody is told.
  void ReplaceWith(const QString& fileName);
  const QStringList& lines() const { return lines_; }

  // Whether the lines are kept (the default). A front end whose observer writes every line out as
  // it comes and that has no window to show them again (the console) turns it off: an installation
  // of 100,000 files reports as many lines.
  void setKeepLines(bool keep) {
    keepLines_ = keep;
    if (!keep) lines_.clear();
  }

  // One observer at a time (the report window); nullptr detaches it. Not owned.
  void setObserver(ReportLogObserver* observer) { observer_ = observer; }
  ReportLogObserver* observer() const { return observer_; }

 private:
  QStringList lines_;
  bool keepLines_ = true;
  ReportLogObserver* observer_ = nullptr;
};

// The process's report log.
ReportLog& reportLog();

// Add, Clear, RequestShow, ReplaceWith and lines() on the process's report log.
void Report(const QString& text);
void ClearReport();
void ShowReport();
void ReplaceReportWith(const QString& fileName);
QStringList ReportLines();

// The lines a report text stands for: CR LF, lone CR and lone LF all end a line.
QStringList ReportTextLines(const QString& text);
