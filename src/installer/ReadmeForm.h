#pragma once
// The readme and licence window: shows Readme.txt and License.txt of the distribution one at a
// time, asks for the licence before an installation (caption "Ask"), and serves the designer as a
// small editor of the two texts (Memo1 writable).
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/InstallerState.h"
#include "widgets/WidgetHelpers.h"

class TReadmeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TReadmeForm(InstallerState& state, QWidget* parent = nullptr);

  InstallerState& state;

  QPlainTextEdit* Memo1 = nullptr;
  FittedLabel* ApplicSText1 = nullptr;
  FittedLabel* VersionSText1 = nullptr;
  FittedLabel* ProducerSText1 = nullptr;
  QPushButton* ReadLicenseButton1 = nullptr;
  QPushButton* AcceptButton1 = nullptr;
  QPushButton* HomePageButton1 = nullptr;  // its hint is the home page address
  QPushButton* CloseButton1 = nullptr;

  void FormShow();
  void ReadLicenseButton1Click();
  void AcceptButton1Click();
  void CloseButton1Click();
  void HomePageButton1Click();

  bool editorMode() const { return !Memo1->isReadOnly(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void showFile(const QString& placeholder);
};

extern TReadmeForm* ReadmeForm;
// The file the window shows: "Readme.txt" or "License.txt".
extern QString ReadmeShownFile;
