// Whole-design commands: load, save, copy and clear.
#include <QDir>
#include <QFileInfo>

#include "base/HostPath.h"
#include "base/TextFile.h"
#include "core/MessageBoxes.h"
#include "core/SetupData.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"

void TDesignForm::ResetToDefaults() {
  setOutputList(DefaultOutputList);
  setSetupLines(DefaultSetupLines);
}

void TDesignForm::LoadButton1Click(Sender) {
  if (!EnterSourceDir(state.SourceDir)) return;
  const QString file = HostPath(QDir(state.SourceDir.isEmpty() ? QStringLiteral(".") : state.SourceDir).filePath(kSetupFileName));
  const QFileInfo info(file);
  bool good = true;
  if (!info.exists()) {
    // A new design folder: write the design in memory (the built-in one at start).
    SaveAllButton1Click(Sender::Code);
  } else {
    BusyCursor busy;
    QStringList fileLines;
    // A file that exists but cannot be read (a folder, no permission, absurdly large) is a bad
    // design, never a reason to write over it.
    const bool readable = info.isFile() && ReadTextFileLines(file, fileLines);
    MonListBox1->hide();
    MonListBox1->setUpdatesEnabled(false);
    ParsedSetup parsed = readable ? ParseSetupLines(fileLines) : ParsedSetup{};
    fileLines.clear();
    if (!parsed.recognised) {
      ResetToDefaults();
    } else {
      setSetupLines(parsed.setupLines);
      setOutputList(parsed.outputList);
    }
    good = parsed.good;
    MonListBox1->setUpdatesEnabled(true);
    MonListBox1->show();
    ListBox1->clear();
  }

  if (good) {
    state.AppName = ReadKey(setupLines(), QStringLiteral("Applicname"));
  } else {
    state.AppName = QStringLiteral("?");
    ErrorBox(QStringLiteral("ERROR in Setup Configuration !"));
  }

  QStringList lines = setupLines();
  const qsizetype before = lines.size();
  AddMissingKeys(lines, DefaultSetupLines);
  if (lines.size() != before) setSetupLines(lines);
}

bool TDesignForm::SaveSetupFile() {
  if (!EnterSourceDir(state.SourceDir)) return false;
  BusyCursor busy;
  QStringList lines = setupLines();
  const qsizetype before = lines.size();
  DropBlankLines(lines);
  if (lines.size() != before) setSetupLines(lines);
  state.AppName = ReadKey(lines, QStringLiteral("Applicname"));

  const QString folder = state.SaveDir.isEmpty() ? QDir::currentPath() : state.SaveDir;
  const QString target = HostPath(QDir(folder).filePath(kSetupFileName));
  const QStringList list = outputList();
  QString error;
  const bool written = WriteFileAtomic(target, JoinTextLines(BuildSetupImage(lines, list)), &error);
  ListBox1->clear();
  if (!written) {
    DoWhatLabel1->setText(QStringLiteral("NOT saved: ") + target);
    WarningBox(QStringLiteral("Unable to write file: ") + target + QStringLiteral("\r\n\r\n") + error);
    return false;
  }
  DoWhatLabel1->setText(QStringLiteral("Saved lines: ") + QString::number(list.size()));
  return true;
}

void TDesignForm::SaveAllButton1Click(Sender) { SaveSetupFile(); }

void TDesignForm::SaveAsButton1Click() {}
void TDesignForm::LoadFromButton1Click() {}
void TDesignForm::ClearAllButton1Click() { ResetToDefaults(); }
void TDesignForm::mNewOutputList1Click() { setOutputList(DefaultOutputList); }
