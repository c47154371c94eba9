#pragma once
// The report window. Its information panel tells about the product; the memo below it shows the
// report log and follows it as lines come. Clearing the log hides the panel and shows the memo at
// 600 x 400; the "s" command shows the window.
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include "base/Version.h"
#include "core/ReportLog.h"

// The author's home page and mail address shown on the information panel.
inline const QString kAuthorHomePage = QStringLiteral("https://korvex.example.org");
inline const QString kAuthorMail = QStringLiteral("mailto:authors@korvex.example.org");
inline const QString kProductVersionText = QStringLiteral("Korvex, ver. ") + kKorvexVersion;

class TAboutCommForm : public QWidget, public ReportLogObserver {
  Q_OBJECT
 public:
  explicit TAboutCommForm(QWidget* parent = nullptr);
  ~TAboutCommForm() override;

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

  void ReportLinesAdded(const QStringList& lines) override;
  void ReportCleared() override;
  void ReportReplaced(const QStringList& lines) override;
  void ReportShowRequested() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one report window; created by main (tests make it when they need it).
extern TAboutCommForm* AboutCommForm;
