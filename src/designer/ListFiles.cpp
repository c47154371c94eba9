// Design list files: the export and the import.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileInfo>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/RunNames.h"
#include "design/DesignList.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "platform/PlaceFiles.h"
#include "widgets/MessageBoxes.h"

namespace {

// The comment of an entry whose code matches no item while no item has ever been selected: the
// mark the program uses for a missing value throughout. The import drops comments, so it reads
// the same.
const QString kNoItemText = QStringLiteral("?");

}  // namespace

void TDesignForm::mExportOutputList1Click(Sender sender) {
  const QString listFile = state.SourceDir + QLatin1Char('/') + kDesignListFileName;
  QString target;
  if (sender == Sender::Code) {
    // Save All refreshes the list file only when the user has made one.
    target = HostPath(listFile);
    if (!ExistsAt(target)) return;
  } else {
    FileDialogRequest request = DesignSaveDialog();
    request.dir = state.SourceDir;
    request.fileName = listFile;
    request.filterIndex = 3;
    target = dialogs().SaveFileName(request);
    if (!EnterSourceDir(state.SourceDir) || target.isEmpty()) return;
  }

  const QStringList entries = design.OutputList();
  QStringList itemTexts;
  itemTexts.reserve(entries.size());
  for (const QString& entry : entries) {
    // An entry whose code matches no item keeps the selection it finds and writes that item.
    SelectDoWhatItem(entry);
    const QAbstractButton* item = RadioButtons1->checkedButton();
    itemTexts << (item ? item->text() : kNoItemText);
  }
  QString error;
  if (!WriteFileAtomic(target, JoinTextLines(DesignListLines(design.SetupLines(), entries, itemTexts)), &error))
    ErrorBox(box::kFileNotWritten, QStringLiteral("Unable to write file: ") + target + QStringLiteral("\r\n\r\n") + error);
  EnterSourceDir(state.SourceDir);
}

void TDesignForm::ImportButton1Click() {
  if (!EnterSourceDir(state.SourceDir)) return;
  FileDialogRequest request = DesignOpenDialog();
  request.dir = state.SourceDir;
  request.filterIndex = 2;
  const QString chosen = dialogs().OpenFileName(request);
  if (!EnterSourceDir(state.SourceDir) || chosen.isEmpty()) return;
  const QString file = HostPath(chosen);
  if (!ExistsAt(file)) return;

  QStringList lines;
  if (!ReadTextFileLines(file, lines)) {
    ErrorBox(box::kFileNotRead, QStringLiteral("Unable to read file: ") + file);
    return;
  }
  const ImportedDesignList list = ParseDesignList(lines);
  if (!list.refusedText.isEmpty())
    ErrorBox(box::kControlLinesNotImported, QStringLiteral("Line(s) with a control character left out of the import: ") + file + list.refusedText);
  design.SetOutputList(list.outputList);
  if (list.hasSetupBlock) design.SetSetupLines(list.setupLines);
  CheckSizeButton1Click(Sender::Code);
  EnterSourceDir(state.SourceDir);
}
