#pragma once
// The designer window. It exists from program start to end in every mode, because its controls
// hold the in-memory setup data the installer uses too: the setup lines in IniMemo1 and the
// output list in MonListBox1. The rest of the window comes with the designer commands.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>

class TDesignForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDesignForm(QWidget* parent = nullptr);

  QPlainTextEdit* IniMemo1 = nullptr;
  QListWidget* MonListBox1 = nullptr;
  QLabel* DoWhatLabel1 = nullptr;
  QGroupBox* DesignTestGroupBox1 = nullptr;
  QListWidget* ListBox1 = nullptr;  // scratch list on the test panel; empty between commands

  // Reads setdata.ezz of SourceDir into the controls. Called by code with no sender.
  void LoadButton1Click(QObject* sender = nullptr);
  // Writes the controls to SaveDir + setdata.ezz. Called by code with no sender it only saves.
  void SaveAllButton1Click(QObject* sender = nullptr);
  // The plain save; false (after a warning naming the file) when the file could not be written.
  bool SaveSetupFile();
  // The built-in output list and setup lines.
  void ResetToDefaults();

  // The controls' content as lines.
  QStringList setupLines() const;
  void setSetupLines(const QStringList& lines);
  QStringList outputList() const;
  void setOutputList(const QStringList& lines);
};

extern TDesignForm* DesignForm;
// The built-in setup lines and output list, taken from the controls when the window is created.
extern QStringList DefaultSetupLines;
extern QStringList DefaultOutputList;
