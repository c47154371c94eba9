#pragma once
// The designer window: a view over the program's one design. IniMemo1 shows its setup lines and
// takes the user's edits into it; MonListBox1 shows its output list. The window follows every
// change of the design, whoever made it.
//
// The window's code is split by concern; each file holds the handlers of one group of commands:
//   DesignForm.cpp       controls, menus, creation, sizing, showing, closing, the folder lists
//   DesignView.cpp       the memo and the output list drawn from the design, memo edits taken in
//   ProjectCommands.cpp  load, Save All, Save As, Load from, New, New output list
//   ListEditing.cpp      the edit line, the radio group, the list clicks, Add, Replace, Delete
//   Ordering.cpp         ordering and the size check
//   AutoMake.cpp         the automatic design and the caption line text
//   ListFiles.cpp        design list export and import
//   Distributions.cpp    ZIP and EXE from ZIP
//   DistributionDisks.cpp  distribution disks
//   Tools.cpp            readme, logo, colour, open folders, help, about, other design
// Each handler reads its widgets, calls the logic in design/ or distrib/ on the design, and the
// window redraws from the design.
#include <QDialog>
#include <QGroupBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <functional>

#include "core/Design.h"
#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "widgets/Sender.h"

class QAction;
class QButtonGroup;
class QMenuBar;
class QRadioButton;

// What the designer asks of the installer's windows, which link above it. The program sets these.
struct DesignerHooks {
  // Shows the readme window modally in editor mode and returns when it closes.
  std::function<void()> EditReadme;
  // The picture the installer window shows now (its built-in logo when no setlogo.bmp exists).
  std::function<QImage()> CurrentLogo;
  // Presses the installer window's "new design" button.
  std::function<void()> NewOtherDesign;
};

class TDesignForm : public QDialog, private DesignObserver {
  Q_OBJECT
 public:
  TDesignForm(InstallerState& state, Design& design, QWidget* parent = nullptr);
  ~TDesignForm() override;

  // The program's installer state (SourceDir, SaveDir, AppName, SpaceNeedKB) and its design.
  InstallerState& state;
  Design& design;
  DesignerHooks hooks;

  // --- Controls, from top left ---
  QMenuBar* MainMenu1 = nullptr;
  QListWidget* DirectoryListBox1 = nullptr;  // the shown folder's path and its sub-folders
  QListWidget* FileListBox1 = nullptr;       // the shown folder's files, multi-select
  QPlainTextEdit* IniMemo1 = nullptr;
  QLabel* OutputListLabel1 = nullptr;
  QLabel* SetDataLabel1 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QButtonGroup* RadioButtons1 = nullptr;  // the twelve items of RadioGroup1, ids 0..11
  QListWidget* MonListBox1 = nullptr;
  QPushButton* SaveAllButton1 = nullptr;
  QPushButton* ReplaceButton1 = nullptr;
  QPushButton* AddButton1 = nullptr;
  QPushButton* DelButton1 = nullptr;
  QPushButton* AutoMakeButton1 = nullptr;
  QPushButton* CreateZIPButton1 = nullptr;
  QPushButton* Zip2ExeButton1 = nullptr;
  QPushButton* CloseButton1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* DoWhatLabel1 = nullptr;

  // The test panel, shown in test mode only.
  QGroupBox* DesignTestGroupBox1 = nullptr;
  QPushButton* LoadButton1 = nullptr;  // "&LoadConf"
  QPushButton* SaveAsButton1 = nullptr;
  QPushButton* ClearAllButton1 = nullptr;
  QPushButton* CheckSizeButton1 = nullptr;
  QPushButton* OrderButton = nullptr;
  QPushButton* MakeDisksButton = nullptr;
  QPushButton* ImportButton1 = nullptr;
  QPushButton* EditLogoPictureButton1 = nullptr;
  QPushButton* EditReadmeButton1 = nullptr;
  QPushButton* LoadFromButton1 = nullptr;
  QListWidget* ListBox1 = nullptr;  // scratch list; empty between commands

  // --- Main menu items ---
  QAction* mAutoMake1 = nullptr;
  QAction* mNew1 = nullptr;
  QAction* mLoadFrom1 = nullptr;
  QAction* mSaveAll1 = nullptr;
  QAction* mSaveAs1 = nullptr;
  QAction* mNewOtherDesign1 = nullptr;
  QAction* mCheckSize1 = nullptr;
  QAction* mCloseTest1 = nullptr;
  QAction* mClose1 = nullptr;
  QAction* mAutoMakeWithSubdir1 = nullptr;   // checkable, checked at start
  QAction* mCreateZIPWithSubdir1 = nullptr;  // checkable, checked at start
  QAction* mEditReadme1 = nullptr;
  QAction* mEditLogoPicture1 = nullptr;
  QAction* mSetFormColor1 = nullptr;
  QAction* mNewOutputList1 = nullptr;
  QAction* mAutoMakeOutputList1 = nullptr;
  QAction* mImportList1 = nullptr;
  QAction* mExportOutputList1 = nullptr;
  QAction* mCreateZIPout1 = nullptr;
  QAction* mCreateEXE1 = nullptr;
  QAction* mCreateOutDisk123 = nullptr;
  // Checkable: the three commands sign what they make with the author's key.
  QAction* mSignDistributions1 = nullptr;
  QAction* mOpenSetOut1 = nullptr;
  QAction* mOpenWorkDev1 = nullptr;
  QAction* mOpenTarget1 = nullptr;
  QAction* mHelp1 = nullptr;
  QAction* mAbout1 = nullptr;

  // The designer's extension lists, taken by the last automatic design command ("*.EXE,*.TXT,").
  QString GroupIconExts;
  QString ExcludeFileExts;
  QString ExcludeDirNames;

  // --- The window (DesignForm.cpp) ---
  // Once, from the constructor: the size for the primary screen and the built-in defaults.
  void FormCreate();
  // The creation's sizing for a screen `screenWidth` pixels wide.
  void FitToScreen(int screenWidth);
  void FormResize();
  void FormShow();
  void FormActivate();
  void FormClose();
  // The window's client area (below the menu bar), where the controls lie.
  QWidget* clientArea() const { return client_; }
  // The folder the two folder lists show; showing one makes it the current directory.
  QString ShownFolder() const;
  // Shows `folder` in both lists and makes it current; a folder that cannot be entered is refused
  // with a warning and the lists stay as they were.
  void ShowFolder(const QString& folder);
  // Reads the shown folder again into FileListBox1 (making it current), clearing the selection.
  void RefreshFileList();

  // --- Project commands (ProjectCommands.cpp) ---
  // Reads setdata.ezz of SourceDir into the design; a folder without one gets the design saved.
  void LoadButton1Click(Sender sender = Sender::Code);
  // Run by the user: order, size check, save, list file refresh. Called by code it only saves.
  void SaveAllButton1Click(Sender sender = Sender::Code);
  // The plain save; false (after a warning naming the file) when the file could not be written.
  bool SaveSetupFile();
  void SaveAsButton1Click();
  void LoadFromButton1Click();
  void ClearAllButton1Click();  // "&New (clear ALL !)"
  void mNewOutputList1Click();
  // The window ends with Cancel for "&Close" and its close box (the program ends), with OK for
  // "Close && Test setup" (the installer window reads the saved design again).
  void CloseButton1Click() { done(mrCancel); }
  void CloseTestButton1Click() { done(mrOk); }

  // --- Output list editing (ListEditing.cpp) ---
  // Selects the radio item matching the line's do-what code; false when none does.
  bool SelectDoWhatItem(const QString& line);
  void FileListBox1Click();
  void DirectoryListBox1Click();
  void MonListBox1Click();
  void RadioGroup1Click();
  void Edit1KeyPress(QChar key);
  void AddButton1Click();
  void ReplaceButton1Click();
  void DelButton1Click();

  // --- Ordering and size check (Ordering.cpp) ---
  void OrderButtonClick(Sender sender = Sender::Code);
  // Selects the output list's items at `rows` (others keep their selection).
  void SelectOutputLines(const QList<int>& rows);
  // Run by the user it clears the report log first; called by code it does not.
  void CheckSizeButton1Click(Sender sender = Sender::Code);
  void mCheckSize1Click();

  // --- Automatic design (AutoMake.cpp) ---
  void AutoMakeButton1Click();
  void mAutoMakeOutputList1Click();
  void mAutoMakeWithSubdir1Click();
  void SetDataLabel1DblClick();

  // --- Design list files (ListFiles.cpp) ---
  // Run by the user it asks for the file; called by code it rewrites an existing setdata.lst only.
  void mExportOutputList1Click(Sender sender = Sender::Code);
  void ImportButton1Click();

  // --- Distributions (Distributions.cpp) ---
  void CreateZIPButton1Click();
  void mCreateZIPWithSubdir1Click();
  void Zip2ExeButton1Click();
  void MakeDisksButtonClick();

  // --- Tools (Tools.cpp) ---
  void EditReadmeButton1Click();
  void EditLogoPictureButton1Click();
  void mSetFormColor1Click();
  void mOpenSetOut1Click();
  void mOpenWorkDev1Click();
  void mOpenTarget1Click();
  void mHelp1Click();
  void mAbout1Click();
  void mNewOtherDesign1Click();

 public:
  void done(int result) override;

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillFolderList();
  // The view over the design (DesignView.cpp).
  void SetupLinesChanged() override;
  void OutputListReset() override;
  void OutputLineChanged(qsizetype index) override;
  void OutputLineAppended(qsizetype index) override;
  void OutputLinesRemoved(const QList<qsizetype>& indexes) override;
  // The memo's lines as the file would hold them, and the memo drawn from lines.
  QStringList memoLines() const;
  void drawSetupLines(const QStringList& lines);
  void takeMemoEdit();
  bool drawingMemo_ = false;
  bool takingMemo_ = false;
  QWidget* client_ = nullptr;
  QString shownFolder_;
  bool centred_ = false;
};

// The client width the window takes at creation: half the screen width, at most 700 pixels, when
// the window's client width is smaller than that; otherwise the status line's right edge plus 22.
int DesignClientWidth(int screenWidth, int clientWidth, int statusLineRight);

// The widths that follow the client width.
struct DesignWidths {
  int memo = 0;       // IniMemo1 and Edit1
  int outputList = 0; // MonListBox1
  int statusLine = 0; // DoWhatLabel1
};
DesignWidths DesignFormWidths(int clientWidth, int folderListWidth, int radioGroupWidth);

extern TDesignForm* DesignForm;

// The colour dialog's six custom colours (ColorA to ColorF).
QList<QColor> DesignCustomColors();
// A colour as the Form_Color setup line holds it: "$" and 8 upper-case hexadecimal digits, blue,
// green and red from the high-order byte of the low three down ("$00F9D98E").
QString FormColorValue(const QColor& color);
