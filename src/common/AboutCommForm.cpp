#include "common/AboutCommForm.h"

#include <QFontDatabase>
#include <QVBoxLayout>

TAboutCommForm* AboutCommForm = nullptr;

TAboutCommForm::TAboutCommForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("AboutCommForm"));
  setWindowTitle(QStringLiteral("Korvex Report"));
  resize(600, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setMinimumHeight(80);
  layout->addWidget(Panel1);

  TestMemo1 = new QPlainTextEdit(this);
  TestMemo1->setObjectName(QStringLiteral("TestMemo1"));
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontDatabase::isFixedPitch(font.family())) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  TestMemo1->setFont(font);
  TestMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  TestMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TestMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keep the selection visible when the field loses the focus.
  QPalette palette = TestMemo1->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  TestMemo1->setPalette(palette);
  layout->addWidget(TestMemo1, 1);
}

TAboutCommForm* EnsureAboutCommForm() {
  if (!AboutCommForm) AboutCommForm = new TAboutCommForm;
  return AboutCommForm;
}
