#pragma once
// The report window. Its information panel tells about the product; the memo below it holds the
// report log. It is created once at start and lives until the program ends, so the log survives
// from one command to the next. Clearing the log hides the panel and shows the memo at 600 x 400.
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

// The author's home page and mail address shown on the information panel.
inline const QString kAuthorHomePage = QStringLiteral("https://korvex.example.org");
inline const QString kAuthorMail = QStringLiteral("mailto:authors@korvex.example.org");
inline const QString kProductVersionText = QStringLiteral("Korvex, ver. 5.17.0");

class TAboutCommForm : public QWidget {
  Q_OBJECT
 public:
  explicit TAboutCommForm(QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* ProgLabel = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* WebLabel1 = nullptr;
  QLabel* CprtLabel = nullptr;
  QLabel* MailLabel1 = nullptr;
  QPlainTextEdit* TestMemo1 = nullptr;

  void FormShow();
  void WebLabel1Click();
  void MailLabel1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one report window; created by main, or on first use when a caller needs the log earlier.
extern TAboutCommForm* AboutCommForm;
TAboutCommForm* EnsureAboutCommForm();
