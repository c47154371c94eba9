#pragma once
// The designer window. It exists from program start to end in every mode, because its controls
// hold the in-memory setup data the installer uses too: the setup lines in IniMemo1 and the
// output list in MonListBox1. The rest of the window comes with the designer commands.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "widgets/Sender.h"

class TDesignForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDesignForm(InstallerState& state, QWidget* parent = nullptr);

  // The program's installer state (SourceDir, SaveDir, AppName).
  InstallerState& state;

  QPlainTextEdit* IniMemo1 = nullptr;
  QListWidget* MonListBox1 = nullptr;
  QLabel* DoWhatLabel1 = nullptr;
  QGroupBox* DesignTestGroupBox1 = nullptr;
  QListWidget* ListBox1 = nullptr;  // scratch list on the test panel; empty between commands
  QPushButton* CloseButton1 = nullptr;
  QPushButton* CloseTestButton1 = nullptr;

  // The window ends with Cancel for "&Close" and its close box (the program ends), with OK for
  // "Close && Test setup" (the installer window reads the saved design again).
  void CloseButton1Click() { done(mrCancel); }
  void CloseTestButton1Click() { done(mrOk); }

  // Reads setdata.ezz of SourceDir into the controls.
  void LoadButton1Click(Sender sender = Sender::Code);
  // Writes the controls to SaveDir + setdata.ezz. Called by code it only saves.
  void SaveAllButton1Click(Sender sender = Sender::Code);
  // The plain save; false (after a warning naming the file) when the file could not be written.
  bool SaveSetupFile();
  // The built-in output list and setup lines.
  void ResetToDefaults();

  // The controls' content as lines.
  QStringList setupLines() const;
  void setSetupLines(const QStringList& lines);
  QStringList outputList() const;
  void setOutputList(const QStringList& lines);

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
};

extern TDesignForm* DesignForm;
// The built-in setup lines and output list, taken from the controls when the window is created.
extern QStringList DefaultSetupLines;
extern QStringList DefaultOutputList;
