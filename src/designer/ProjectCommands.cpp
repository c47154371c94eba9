// Whole-design commands: load, save, copy and clear.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/Dialogs.h"
#include "core/FileHelpers.h"
#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "design/SaveAll.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "platform/PlaceFiles.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetHelpers.h"

void TDesignForm::LoadButton1Click(Sender) {
  if (!EnterSourceDir(state.SourceDir)) return;
  if (!ExistsAt(DesignFileIn(state.SourceDir))) {
    // A new design folder: write the design in memory (the built-in one at start).
    SaveAllButton1Click(Sender::Code);
    state.AppName = design.AppName();
    design.CompleteKeys();
    return;
  }
  BusyCursor busy;
  MonListBox1->hide();
  MonListBox1->setUpdatesEnabled(false);
  DesignerRunHost host;
  ReloadDesign(design, state, host);
  MonListBox1->setUpdatesEnabled(true);
  MonListBox1->show();
  ListBox1->clear();
  // Named at once: no run acts on such a line and no distribution takes it.
  if (const QString controls = ControlLinesText(design.OutputList()); !controls.isEmpty())
    WarningBox(box::kControlLines, QStringLiteral("Line(s) with a control character, not allowed in a distribution:") + controls);
}

// False means either that the source folder could not be entered, which leaves the label as it
// was, or that the save failed, which the label then shows. SaveAsButton1Click stops on it.
bool TDesignForm::SaveSetupFile() {
  if (!EnterSourceDir(state.SourceDir)) return false;
  BusyCursor busy;
  QString file;
  DesignerRunHost host;
  const bool saved = SaveDesign(design, state, host, &file);
  ListBox1->clear();
  DoWhatLabel1->setText(saved ? QStringLiteral("Saved lines: ") + QString::number(design.OutputList().size())
                              : QStringLiteral("NOT saved: ") + file);
  return saved;
}

void TDesignForm::SaveAllButton1Click(Sender sender) {
  // Called by code it only saves.
  if (sender == Sender::Code) {
    SaveSetupFile();
    return;
  }
  if (!EnterSourceDir(state.SourceDir)) return;
  BusyCursor busy;
  ClearReport();
  MonListBox1->setUpdatesEnabled(false);
  DesignerRunHost host;
  const SaveAllResult result = SaveAll(design, state, host, false);
  // SelectOutputLines only adds to the selection, so the three calls mark the union: a row both
  // corrected and missing is simply selected twice.
  SelectOutputLines(result.ordered.corrected);
  SelectOutputLines(result.sizes.missing);
  SelectOutputLines(result.sizes.refused);
  MonListBox1->setUpdatesEnabled(true);
  ListBox1->clear();
  DoWhatLabel1->setText(result.saved ? QStringLiteral("Saved lines: ") + QString::number(design.OutputList().size())
                                     : QStringLiteral("NOT saved: ") + DesignFileIn(state.SaveDir.isEmpty() ? QDir::currentPath() : state.SaveDir));
  // A failed save ends here, so the list file is not refreshed from an unsaved design and the
  // label keeps its message.
  if (!result.saved) return;
  mExportOutputList1Click(Sender::Code);
  // Set a second time because the export runs SelectDoWhatItem for each entry, which overwrites
  // the label with item texts.
  DoWhatLabel1->setText(QStringLiteral("Saved lines: ") + QString::number(design.OutputList().size()));
}

namespace {

// The same file under both names (also through links or another letter case).
bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  return ::stat(EncodeText(a).constData(), &sa) == 0 && ::stat(EncodeText(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void CopyFailed(const QString& from, const QString& to, int code) {
  WarningBox(box::kFileNotCopied, QStringLiteral("ERROR file copy:  \r\n") + from + QStringLiteral("-->\r\n") + to +
             QStringLiteral("\r\n\r\nCode= ") + QString::number(code));
}

}  // namespace

void TDesignForm::SaveAsButton1Click() {
  FileDialogRequest request = DesignSaveDialog();
  request.dir = state.SourceDir;
  request.fileName = QStringLiteral("New.ezz");
  request.filterIndex = 2;
  const QString chosen = dialogs().SaveFileName(request);
  // Cancelling returns before SaveSetupFile, so the design file on disk is not touched.
  if (chosen.isEmpty()) return;
  // A copy of a design that could not be saved would not be the design shown.
  if (!SaveSetupFile()) return;
  if (!EnterSourceDir(state.SourceDir)) return;
  const QString work = DesignFileIn(state.SourceDir);
  int code = 0;
  CopyFileBlocks(work, chosen, code);
  // Choosing the work file itself is no failure: SaveSetupFile has just written it, so nothing is
  // left to copy.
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
  const QString work = DesignFileIn(state.SourceDir);
  if (!SameFile(chosen, work)) {
    // Copied beside the work file first and put in its place in one step: a copy that fails
    // half-way leaves the work file as it was.
    QString from;
    struct stat fromStat {};
    const UniqueFd in = OpenSourceFile(chosen, from, fromStat);
    int code = in.ok() ? kCopyCreateError : kCopyReadError;
    const FileResult replaced = in.ok() ? ReplaceAt(work, kKeepMode, [&](int out) {
      code = CopyOpenFile(in.get(), fromStat, out, true);
      return code >= 0;
    }) : FileResult{EINVAL, {}};
    if (!replaced.ok()) {
      DoWhatLabel1->setText(QStringLiteral("NOT loaded: ") + chosen);
      if (code < 0 && code != kCopyCreateError)
        CopyFailed(chosen, work, code);
      else
        WarningBox(box::kFileNotWritten, QStringLiteral("Unable to write file: ") + work + QStringLiteral("\r\n\r\n") +
                   QString::fromLocal8Bit(std::strerror(replaced.error)));
      return;
    }
  }
  LoadButton1Click(Sender::Code);
}
void TDesignForm::ClearAllButton1Click() { design.Reset(); }
void TDesignForm::mNewOutputList1Click() { design.SetOutputList(BuiltInOutputList()); }
