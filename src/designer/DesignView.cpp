// The designer window as a view over the design: the memo and the output list drawn from it, and
// what the user types into the memo taken into it.
#include <QRegularExpression>
#include <QTextBlock>

#include "designer/DesignForm.h"

namespace {

// IniMemo1's document cannot hold every character of a setup line: it ends a block at a paragraph
// separator and at U+FDD0 and U+FDD1 (its frame marks). Such a line is shown with stand-ins, and
// its block keeps the exact line, which counts for as long as the block shows what it was given.
struct SetupLineData : QTextBlockUserData {
  SetupLineData(QString line, QString shown) : line(std::move(line)), shown(std::move(shown)) {}
  QString line, shown;
};

QString ShownSetupLine(QString line) {
  for (QChar& c : line) {
    if (c == QChar::ParagraphSeparator)
      c = QChar::LineSeparator;
    else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
      c = QChar::ReplacementCharacter;
  }
  return line;
}

}  // namespace

QStringList TDesignForm::memoLines() const {
  const QTextDocument* doc = IniMemo1->document();
  if (doc->isEmpty()) return {};
  // Block by block: toPlainText() turns no-break spaces into blanks and line separators into line
  // ends, which would change the values a load and a save pass through.
  QStringList lines;
  lines.reserve(doc->blockCount());
  // A line break typed before a line leaves that line's data on the block above it: data that no
  // longer fits its block still serves the next non-empty block if that shows its text.
  const SetupLineData* moved = nullptr;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    const auto* data = static_cast<const SetupLineData*>(block.userData());
    if (data && data->shown == text) {
      lines.append(data->line);
      moved = nullptr;
    } else if (!data && moved && moved->shown == text) {
      lines.append(moved->line);
      moved = nullptr;
    } else {
      lines.append(text);
      if (data)
        moved = data;
      else if (!text.isEmpty())
        moved = nullptr;
    }
  }
  return lines;
}

void TDesignForm::drawSetupLines(const QStringList& lines) {
  // Only CR and LF end a line, as in the file; a line holding them becomes several.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  QStringList exact, shown;
  for (const QString& line : lines) {
    for (const QString& part : line.split(lineEnd)) {
      exact.append(part);
      shown.append(ShownSetupLine(part));
    }
  }
  drawingMemo_ = true;
  IniMemo1->setPlainText(shown.join(QLatin1Char('\n')));
  qsizetype i = 0;
  for (QTextBlock block = IniMemo1->document()->begin(); block.isValid() && i < exact.size(); block = block.next(), ++i)
    if (exact[i] != block.text()) block.setUserData(new SetupLineData(exact[i], block.text()));
  drawingMemo_ = false;
}

void TDesignForm::takeMemoEdit() {
  if (drawingMemo_) return;
  const QStringList lines = memoLines();
  if (lines == design.SetupLines()) return;
  takingMemo_ = true;
  design.SetSetupLines(lines);
  takingMemo_ = false;
}

void TDesignForm::SetupLinesChanged() {
  if (takingMemo_) return;
  drawSetupLines(design.SetupLines());
  // A line holding a line break shows as several: the design holds what the memo shows, as the
  // memo's next edit would give it anyway.
  takeMemoEdit();
}

void TDesignForm::OutputListReset() {
  MonListBox1->clear();
  MonListBox1->addItems(design.OutputList());
}

void TDesignForm::OutputLineChanged(qsizetype index) {
  if (QListWidgetItem* item = MonListBox1->item(int(index))) item->setText(design.OutputList()[index]);
}

void TDesignForm::OutputLineAppended(qsizetype index) {
  MonListBox1->insertItem(int(index), design.OutputList()[index]);
}

void TDesignForm::OutputLinesRemoved(const QList<qsizetype>& indexes) {
  // Taking items out one by one costs a move of the rest each time: a large share of a long list
  // is faster drawn again.
  if (indexes.size() > 64) {
    OutputListReset();
    return;
  }
  for (const qsizetype i : indexes) delete MonListBox1->takeItem(int(i));
}

void TDesignForm::SelectOutputLines(const QList<int>& rows) {
  for (const int row : rows)
    if (QListWidgetItem* item = MonListBox1->item(row)) item->setSelected(true);
}
