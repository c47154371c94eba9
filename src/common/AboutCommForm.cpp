/*
 * Builds the report window in code and turns clicks on two of its labels into opened documents.
 * The constructor stacks a fixed-height information panel above the log memo and makes the window
 * the event filter of both link labels. Each show refills the product and caption texts. A
 * left-button release on a link label passes through eventFilter to its click handler, which hands
 * the label's own text to OpenDocument.
 */
#include "common/AboutCommForm.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/StoredCaptions.h"
#include "platform/Process.h"

TAboutCommForm* AboutCommForm = nullptr;

namespace {

QLabel* CentredLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  // Plain text keeps characters such as "<" in a caption literal instead of letting QLabel detect
  // rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Sets only the look of a link; clicks arrive through the event filter that the constructor
// installs.
void MakeLink(QLabel* label, const QString& hint) {
  label->setCursor(Qt::PointingHandCursor);
  label->setToolTip(hint);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
}

}  // namespace

TAboutCommForm::TAboutCommForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("AboutCommForm"));
  setWindowTitle(QStringLiteral("Setup Info"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(13);
  setFont(arial);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFixedHeight(175);
  auto* panelLayout = new QVBoxLayout(Panel1);
  ProgLabel = CentredLabel(QStringLiteral("ProgLabel"), QString(), Panel1);
  QFont big(QStringLiteral("Arial"));
  big.setPixelSize(19);
  big.setBold(true);
  ProgLabel->setFont(big);
  Label3 = CentredLabel(QStringLiteral("Label3"), QStringLiteral("for Win95/ 98/ 2000/ XP/ Vista/ Win7, 8, 10"), Panel1);
  WebLabel1 = CentredLabel(QStringLiteral("WebLabel1"), kAuthorHomePage, Panel1);
  MakeLink(WebLabel1, QStringLiteral("Connect to HomePage"));
  CprtLabel = CentredLabel(QStringLiteral("CprtLabel"), QString(), Panel1);
  MailLabel1 = CentredLabel(QStringLiteral("MailLabel1"), kAuthorMail, Panel1);
  MakeLink(MailLabel1, QStringLiteral("Send e-mail to the author"));
  for (QLabel* l : {ProgLabel, Label3, WebLabel1, CprtLabel, MailLabel1}) panelLayout->addWidget(l);
  // QLabel has no clicked signal, so the window watches the mouse events of both labels itself.
  WebLabel1->installEventFilter(this);
  MailLabel1->installEventFilter(this);
  layout->addWidget(Panel1);

  TestMemo1 = new QPlainTextEdit(this);
  TestMemo1->setObjectName(QStringLiteral("TestMemo1"));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setFixedPitch(true);
  TestMemo1->setFont(courier);
  TestMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  TestMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TestMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // An ignored height makes the layout disregard the memo's size hints. Without it the window
  // could not shrink to the panel's 175 pixels, which leaves the memo 175 - 175 = 0.
  TestMemo1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  // Keep the selection visible when the field loses the focus.
  QPalette palette = TestMemo1->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  TestMemo1->setPalette(palette);
  layout->addWidget(TestMemo1, 1);

  // At first only the information panel is seen.
  resize(600, Panel1->height());
}

void TAboutCommForm::FormShow() {
  ProgLabel->setText(kProductVersionText);
  CprtLabel->setText(StoredCaptionA());
}

// Qt also sends this event when a minimized window is restored, so FormShow must stay harmless to
// repeat.
void TAboutCommForm::showEvent(QShowEvent* event) {
  FormShow();
  QWidget::showEvent(event);
}

bool TAboutCommForm::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested first because the cast to QMouseEvent is valid only for mouse events.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == WebLabel1) WebLabel1Click();
    if (watched == MailLabel1) MailLabel1Click();
  }
  // The base class returns false, so the label still receives the event after the click handler
  // has run.
  return QWidget::eventFilter(watched, event);
}

// The visible text doubles as the address to open, so changing a label's text also changes its
// target.
void TAboutCommForm::WebLabel1Click() { OpenDocument(WebLabel1->text(), false); }
void TAboutCommForm::MailLabel1Click() { OpenDocument(MailLabel1->text(), false); }

TAboutCommForm* EnsureAboutCommForm() {
  // The first call needs an existing QApplication, as it builds a widget. The form has no parent
  // to delete it; code that deletes it must also null the pointer, or later calls return a
  // dangling one.
  if (!AboutCommForm) AboutCommForm = new TAboutCommForm;
  return AboutCommForm;
}
