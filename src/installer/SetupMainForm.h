#pragma once
// The installer window, the program's main window. Run from a distribution folder it installs,
// from an installed folder it uninstalls, and in a folder without a design it leads to the
// designer. Its handlers are split over files by concern: SetupMainForm.cpp (the window, exit and
// close), StartUp.cpp (the start-up routine and mode choice), HostIntegration.cpp (group, shortcut
// and uninstall entry buttons), InstallButton.cpp (the installation run), UninstallButton.cpp (the
// uninstall run and the source cleanup), Choosers.cpp (target and group choosers), DesignEntry.cpp
// (new design and the designer window).
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>

#include "core/Design.h"
#include "core/InstallChoices.h"
#include "core/InstallerState.h"
#include "core/StartFolder.h"
#include "widgets/Sender.h"
#include "widgets/WidgetHelpers.h"

// What the installer window asks of the designer window, which it cannot reach itself. The program
// sets these.
struct InstallerHooks {
  // Shows the designer modally in the window's colour; returns its modal result.
  std::function<int(const QColor& color)> EditDesign;
  // The designer's load of the setup data (the test panel's "LoadConf").
  std::function<void()> LoadDesign;
  // Shows or hides the designer's test panel.
  std::function<void(bool shown)> ShowDesignTestPanel;
};

class TSetupMainForm : public QWidget {
  Q_OBJECT
 public:
  TSetupMainForm(InstallerState& state, Design& design, QWidget* parent = nullptr);

  // The program's installer state, which the start-up routine fills from the design, and the
  // program's design, which the runs read and change.
  InstallerState& state;
  Design& design;
  InstallerHooks hooks;

  QLabel* Image1 = nullptr;
  QLabel* DesignOpenLabel1 = nullptr;
  QPushButton* EditDesignButton1 = nullptr;
  QFrame* Bevel1 = nullptr;
  FittedLabel* TitleLabel1 = nullptr;
  QLabel* PathLabel1 = nullptr;
  QLineEdit* PathEdit1 = nullptr;
  QComboBox* TargetComboBox1 = nullptr;
  QCheckBox* AskOverwriteCheckBox1 = nullptr;
  QLabel* GroupLabel1 = nullptr;
  QLineEdit* GroupEdit1 = nullptr;
  QComboBox* GroupsComboBox1 = nullptr;
  QCheckBox* SkipGroupCheckBox1 = nullptr;
  QLabel* MsgLabel1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QCheckBox* RunProgCheckBox1 = nullptr;
  FittedLabel* CprtLabel1 = nullptr;
  // Under the logo: the publisher key the distribution is signed with, or that it is unsigned.
  FittedLabel* PublisherLabel1 = nullptr;
  QFrame* WelcomePanel = nullptr;
  QLabel* WelcomeLabel1 = nullptr;
  QRadioButton* DefaultInstallRadioButton1 = nullptr;
  QRadioButton* CustomInstallRadioButton1 = nullptr;
  QWidget* ButtonPanel = nullptr;
  QPushButton* StartInstButton1 = nullptr;
  QPushButton* ReadmeButton1 = nullptr;
  QPushButton* UninstallButton1 = nullptr;
  QPushButton* ExitButton1 = nullptr;
  // Test panel, shown in test mode.
  QGroupBox* TestGroupBox1 = nullptr;
  QLabel* TestLabel1 = nullptr;
  QPushButton* ReportButton1 = nullptr;
  QPushButton* LoadFButton1 = nullptr;
  QPushButton* ListGroupsButton1 = nullptr;
  QPushButton* RegisterButton1 = nullptr;
  QPushButton* UnRegisterButton1 = nullptr;
  QPushButton* DelSrcFilesButton1 = nullptr;
  QPushButton* DesktopButton1 = nullptr;
  QPushButton* DoGroupButton1 = nullptr;
  QPushButton* UnDoGroupButton1 = nullptr;
  QPushButton* NewDesignButton1 = nullptr;

  // The user's choices as the fields and check boxes hold them: the target, the group, the groups
  // listed, "Skip Group"; the check box under the fields ("Run Program", or "Show Report" in the
  // uninstall layout) and the one beside the target ("Ask Overwrite", or "Ask Delete"), checked
  // and enabled.
  InstallChoices choices() const;
  // Shows what a run changed of them: the target and group fields, and whether the overwrite
  // questions are checked and still asked.
  void showChoices(const InstallChoices& choices);

  // The window's colour (the design's Form_Color, or the system button face).
  QColor windowColor() const;
  void setWindowColor(const QColor& color);

  void FormCreate();
  void FormActivate();
  void AppOnActivate();
  void InitSetupWindow();
  void ExitButton1Click();
  void CustomInstallRadioButton1Click();
  void ReportButton1Click();
  void ReadmeButton1Click();
  // The installation run (InstallButton.cpp).
  void StartInstButton1Click();
  void CprtLabel1Click();
  // Target and group choosers (Choosers.cpp).
  void TargetComboBox1DropDown();
  void TargetComboBox1Click();
  void GroupsComboBox1DropDown();
  void GroupsComboBox1Click();
  // Design mode entry (DesignEntry.cpp). The new-design command ends the program in every case.
  void NewDesignButton1Click();
  void EditDesignButton1Click();
  void LoadFButton1Click();
  void DesignOpenLabel1DblClick();
  // Ends the program without the close handling: hides the window and says it has closed.
  void EndProgram();
  bool programEnding() const { return ending_; }
  // Program group, desktop shortcut and uninstall entry (HostIntegration.cpp).
  void DoGroupButton1Click();
  void UnDoGroupButton1Click();
  void ListGroupsButton1Click();
  void DesktopButton1Click();
  void RegisterButton1Click();
  void UnRegisterButton1Click();
  // The uninstall run and the source cleanup (UninstallButton.cpp).
  void UninstallButton1Click(Sender sender);
  void DelSrcFilesButton1Click();
  void FormDblClick() {}

 signals:
  // The window has closed: the program ends.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // A control of the window lying under the shown welcome panel, out of sight.
  bool coveredByWelcomePanel(const QWidget* w) const;
  void buildTestPanel();
  void placeButtonPanel();
  // Loads setlogo.bmp when there is one; says what went wrong when it cannot be shown.
  QString loadLogo();
  void applySettings(const struct DesignSettings& s);
  void useUninstallLayout();
  // The window keeps the size its layout gives it: nothing is cut off or left empty.
  void setClientHeight(int h) { setFixedSize(width(), h); }
  // Sizes from the control layout: width from the progress bar, heights from the check box.
  int layoutWidth() const;
  int layoutHeight(bool testPanel) const;
  bool ending_ = false;
  // What the last start of the folder found (InitSetupWindow).
  FolderStart started_;
};

extern TSetupMainForm* SetupMainForm;
