#pragma once
// The report window: an information panel at the top and the report log below it. It is created
// once at start and lives until the program ends, so the log survives from one command to the next.
#include <QFrame>
#include <QPlainTextEdit>
#include <QWidget>

class TAboutCommForm : public QWidget {
  Q_OBJECT
 public:
  explicit TAboutCommForm(QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QPlainTextEdit* TestMemo1 = nullptr;
};

// The one report window; created by main, or on first use when a caller needs the log earlier.
extern TAboutCommForm* AboutCommForm;
TAboutCommForm* EnsureAboutCommForm();
