// Editing single output list lines through the edit line, the radio group and the buttons.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSet>

#include "base/TextTrim.h"
#include "core/RunNames.h"
#include "design/AutoDesign.h"
#include "design/DoWhat.h"
#include "designer/DesignForm.h"
#include "widgets/MessageBoxes.h"

namespace {

// The text a radio item shows ("&&" shows as "&").
QString ShownItemText(const QString& itemText) {
  QString shown = itemText;
  return shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

int SelectedCount(const QListWidget* list) { return int(list->selectedItems().size()); }

// The output list's lines without regard to case, for the duplicate question.
QSet<QString> FoldedLines(const QStringList& list) {
  QSet<QString> lines;
  lines.reserve(list.size());
  for (const QString& line : list) lines.insert(line.toCaseFolded());
  return lines;
}

// Appends the line, selected, unless it is there already and the user does not confirm.
void AddLine(TDesignForm& form, QSet<QString>& folded, const QString& line) {
  const QString key = line.toCaseFolded();
  if (folded.contains(key) &&
      MessageDlg(question::kAddExistingLine, QStringLiteral("Add? Already exists: \r\n\r\n") + line, MsgKind::Confirmation, mbYes | mbNo) != mrYes)
    return;
  folded.insert(key);
  form.design.AppendOutputLine(line);
  QListWidgetItem* item = form.MonListBox1->item(form.MonListBox1->count() - 1);
  item->setSelected(true);
  form.MonListBox1->scrollToItem(item);
}

}  // namespace

bool TDesignForm::SelectDoWhatItem(const QString& line) {
  const int index = DoWhatItemIndex(line);
  if (index < 0) {
    DoWhatLabel1->setText(QStringLiteral(" ?"));
    return false;
  }
  if (RadioButtons1->checkedId() != index) {
    RadioButtons1->button(index)->setChecked(true);
    RadioGroup1Click();
  }
  return true;
}

void TDesignForm::FileListBox1Click() {
  const QList<QListWidgetItem*> selected = FileListBox1->selectedItems();
  if (selected.size() != 1) return;
  QString name = selected.first()->text();
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  Edit1->setText(DoWhatForDesignFile(name, GroupIconExts) + name);
  SelectDoWhatItem(Edit1->text());
}

void TDesignForm::DirectoryListBox1Click() {
  const QListWidgetItem* item = DirectoryListBox1->currentItem();
  if (!item) return;
  Edit1->setText(QStringLiteral("\\.") + item->text());
  SelectDoWhatItem(Edit1->text());
}

void TDesignForm::MonListBox1Click() {
  const int row = MonListBox1->currentRow();
  if (row < 0 || row >= design.OutputList().size()) return;
  Edit1->setText(design.OutputList()[row]);
  SelectDoWhatItem(Edit1->text());
  OutputListLabel1->setText(QStringLiteral("  [Output list \\/]   ") + QString::number(row));
  if (SelectedCount(FileListBox1) > 1) {
    // Reading the folder again drops the selection, so "Add ^" adds the edit line again.
    RefreshFileList();
    FileListBox1->clearSelection();
  }
}

void TDesignForm::RadioGroup1Click() {
  const int index = RadioButtons1->checkedId();
  if (index < 0 || index >= int(kDoWhatItems.size())) return;
  DoWhatLabel1->setText(QStringLiteral("?"));
  const QString& item = kDoWhatItems[size_t(index)];
  Edit1->setText(SwapDoWhatCode(Edit1->text(), DoWhatItemCode(item)));
  DoWhatLabel1->setText(QLatin1Char(' ') + ShownItemText(item));
}

void TDesignForm::Edit1KeyPress(QChar) {
  if (SelectedCount(FileListBox1) > 1) {
    RefreshFileList();
    FileListBox1->clearSelection();
  }
}

void TDesignForm::AddButton1Click() {
  if (SelectedCount(FileListBox1) > 1) {
    QSet<QString> folded = FoldedLines(design.OutputList());
    for (int i = 0, n = FileListBox1->count(); i < n; ++i) {
      const QListWidgetItem* file = FileListBox1->item(i);
      if (file->isSelected()) AddLine(*this, folded, DoWhatForDesignFile(file->text(), GroupIconExts) + file->text());
    }
    return;
  }
  const QString line = TrimBlanksAndControls(Edit1->text());
  if (line.size() < 2) {
    WarningBox(box::kListEditRefused, QString());
    return;
  }
  QSet<QString> folded = FoldedLines(design.OutputList());
  AddLine(*this, folded, line);
}

void TDesignForm::ReplaceButton1Click() {
  const QList<QListWidgetItem*> selected = MonListBox1->selectedItems();
  if (Edit1->text().size() < 2 || selected.size() != 1) {
    WarningBox(box::kListEditRefused, QString());
    return;
  }
  // The selected entry, which is the focused one after a click; after a Ctrl+click that took the
  // selection off the focused entry, the entry the user sees highlighted is still the one meant.
  design.SetOutputLine(MonListBox1->row(selected.first()), TrimBlanksAndControls(Edit1->text()));
}

void TDesignForm::DelButton1Click() {
  if (SelectedCount(MonListBox1) == 0) {
    WarningBox(box::kListEditRefused, QString());
    return;
  }
  QList<qsizetype> selected;
  for (int i = 0, n = MonListBox1->count(); i < n; ++i)
    if (MonListBox1->item(i)->isSelected()) selected << i;
  design.RemoveOutputLines(selected);
}
