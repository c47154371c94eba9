// Whole-design commands: load, save, copy and clear.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/HostPath.h"
#include "base/TextFile.h"
#include "core/Dialogs.h"
#include "core/FileHelpers.h"
#include "core/MessageBoxes.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "widgets/WidgetHelpers.h"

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
  const bool written = WriteFileAtomic(target, SetupFileBytes(lines, list), &error);
  ListBox1->clear();
  if (!written) {
    DoWhatLabel1->setText(QStringLiteral("NOT saved: ") + target);
    WarningBox(QStringLiteral("Unable to write file: ") + target + QStringLiteral("\r\n\r\n") + error);
    return false;
  }
  DoWhatLabel1->setText(QStringLiteral("Saved lines: ") + QString::number(list.size()));
  return true;
}

void TDesignForm::SaveAllButton1Click(Sender sender) {
  // Called by code (the installer saving its installed copy) it only saves.
  if (sender == Sender::Code) {
    SaveSetupFile();
    return;
  }
  if (!EnterSourceDir(state.SourceDir)) return;
  BusyCursor busy;
  Report(QStringLiteral("c"));
  OrderButtonClick(Sender::Code);
  CheckSizeButton1Click(Sender::Code);
  if (!SaveSetupFile()) return;
  mExportOutputList1Click(Sender::Code);
  DoWhatLabel1->setText(QStringLiteral("Saved lines: ") + QString::number(MonListBox1->count()));
}

namespace {

// The work file of the design folder, as it is named there.
QString WorkFile(const QString& sourceDir) {
  return HostPath(QDir(sourceDir.isEmpty() ? QStringLiteral(".") : sourceDir).filePath(kSetupFileName));
}

// The same file under both names (also through links or another letter case).
bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void CopyFailed(const QString& from, const QString& to, int code) {
  WarningBox(QStringLiteral("ERROR file copy:  \r\n") + from + QStringLiteral("-->\r\n") + to +
             QStringLiteral("\r\n\r\nCode= ") + QString::number(code));
}

}  // namespace

void TDesignForm::SaveAsButton1Click() {
  FileDialogRequest request = DesignSaveDialog();
  request.dir = state.SourceDir;
  request.fileName = QStringLiteral("New.ezz");
  request.filterIndex = 2;
  const QString chosen = dialogs().SaveFileName(request);
  if (chosen.isEmpty()) return;
  // A copy of a design that could not be saved would not be the design shown.
  if (!SaveSetupFile()) return;
  if (!EnterSourceDir(state.SourceDir)) return;
  const QString work = WorkFile(state.SourceDir);
  int code = 0;
  CopyFileBlocks(work, chosen, code);
  if (code < 0 && code != kCopySameFile) {
    DoWhatLabel1->setText(QStringLiteral("NOT saved: ") + chosen);
    CopyFailed(work, chosen, code);
  }
}

void TDesignForm::LoadFromButton1Click() {
  FileDialogRequest request = DesignOpenDialog();
  request.dir = state.SourceDir;
  const QString chosen = dialogs().OpenFileName(request);
  if (chosen.isEmpty()) return;
  if (!EnterSourceDir(state.SourceDir)) return;
  const QString work = WorkFile(state.SourceDir);
  if (!SameFile(chosen, work)) {
    // Copied beside the work file first and put in its place in one step: a copy that fails
    // half-way leaves the work file as it was.
    const QString temp = QFileInfo(work).absolutePath() + QStringLiteral("/.setdata-load-") +
                         QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
    QFile::remove(temp);
    int code = 0;
    CopyFileBlocks(chosen, temp, code);
    if (code < 0) {
      QFile::remove(temp);
      DoWhatLabel1->setText(QStringLiteral("NOT loaded: ") + chosen);
      CopyFailed(chosen, work, code);
      return;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(work).constData()) != 0) {
      const int error = errno;
      QFile::remove(temp);
      DoWhatLabel1->setText(QStringLiteral("NOT loaded: ") + chosen);
      WarningBox(QStringLiteral("Unable to write file: ") + work + QStringLiteral("\r\n\r\n") +
                 QString::fromLocal8Bit(std::strerror(error)));
      return;
    }
  }
  LoadButton1Click(Sender::Code);
}
void TDesignForm::ClearAllButton1Click() { ResetToDefaults(); }
void TDesignForm::mNewOutputList1Click() { setOutputList(DefaultOutputList); }
