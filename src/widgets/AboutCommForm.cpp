/*
 * Builds the report window and keeps its memo in step with the shared report log. The constructor
 * loads the lines logged so far and then registers the form as the log's observer; from then on
 * the log drives the memo through the Report methods, and the destructor gives the observer's
 * place up. The two links on the panel are plain labels, whose clicks come in through eventFilter
 * and whose keys come through ActivateOnKeys, both ending in the same click handlers.
 */
#include "widgets/AboutCommForm.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "core/Programs.h"
#include "core/StoredCaptions.h"
#include "platform/Process.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WindowHost.h"

TAboutCommForm* AboutCommForm = nullptr;

namespace {

QLabel* CentredLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Gives the label the look of a link and nothing more; what a click or a key does is connected in
// the form's constructor.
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
  // Sizes in pixels keep the text in proportion to the panel's height, which is fixed in pixels
  // too.
  arial.setPixelSize(13);
  setFont(arial);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFixedHeight(175);
  Panel1->setAccessibleName(QStringLiteral("About"));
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
  // The order of this list is the order of the labels from top to bottom.
  for (QLabel* l : {ProgLabel, Label3, WebLabel1, CprtLabel, MailLabel1}) panelLayout->addWidget(l);
  // QLabel has no signal for a click on plain text, so the form watches the mouse events of both
  // labels itself.
  WebLabel1->installEventFilter(this);
  MailLabel1->installEventFilter(this);
  ActivateOnKeys(WebLabel1, [this] { WebLabel1Click(); });
  ActivateOnKeys(MailLabel1, [this] { MailLabel1Click(); });
  // The descriptions are taken from the tooltips, so MakeLink must have run before this.
  WebLabel1->setAccessibleDescription(WebLabel1->toolTip());
  MailLabel1->setAccessibleDescription(MailLabel1->toolTip());
  layout->addWidget(Panel1);

  TestMemo1 = new QPlainTextEdit(this);
  TestMemo1->setObjectName(QStringLiteral("TestMemo1"));
  TestMemo1->setAccessibleName(QStringLiteral("Report"));
  TestMemo1->setFont(CourierNew());
  TestMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  TestMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TestMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With the vertical policy Ignored the memo's own size hint does not count. It takes whatever
  // height the panel leaves, which may be none, as at the first size set below.
  TestMemo1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  KeepSelectionVisible(TestMemo1);
  layout->addWidget(TestMemo1, 1);

  // At first only the information panel is seen.
  resize(600, Panel1->height());

  // Loading comes before observing: lines logged before the window existed are shown at once, and
  // later ones arrive through ReportLinesAdded.
  ReportReplaced(reportLog().lines());
  reportLog().setObserver(this);
}

TAboutCommForm::~TAboutCommForm() {
  // Another observer may have taken the place since; it is then left alone.
  if (reportLog().observer() == this) reportLog().setObserver(nullptr);
}

void TAboutCommForm::ReportLinesAdded(const QStringList& lines) {
  // The memo shows no lines and one empty line alike, so while the log held at most one line
  // it is written whole rather than appended to.
  const QStringList& all = reportLog().lines();
  // The log already holds the new lines here, so the difference is its size before them. With 3
  // lines of which 2 are new, 1 was there and the memo is rewritten; with 5 of which 2 are new, 3
  // were there and the 2 are appended.
  if (all.size() - lines.size() <= 1)
    TestMemo1->setPlainText(all.join(QLatin1Char('\n')));
  else
    TestMemo1->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TAboutCommForm::ReportCleared() {
  TestMemo1->clear();
  // No method of this form shows the panel again, so after the first clearing the window keeps to
  // the memo.
  Panel1->hide();
  resize(width(), 400);
  resize(600, 400);
}

void TAboutCommForm::ReportReplaced(const QStringList& lines) { TestMemo1->setPlainText(lines.join(QLatin1Char('\n'))); }

void TAboutCommForm::ReportShowRequested() {
  // A modal window (the designer runs as one) blocks every window that is not one of its own. The
  // report it shows becomes its transient window, not its child, so it can be read, scrolled and
  // closed and outlives the modal window. It opens over the window that asked for it; without one
  // it is a plain window again.
  OpenOver(this, OwnerWindow(this));
  show();
  raise();
  activateWindow();
}

// Fills the two labels that the constructor left empty. It runs from showEvent, before the base
// class handles the event.
void TAboutCommForm::FormShow() {
  ProgLabel->setText(kProductVersionText);
  CprtLabel->setText(StoredCaptionA());
}

void TAboutCommForm::showEvent(QShowEvent* event) {
  FormShow();
  QWidget::showEvent(event);
}

// Acts on the release of the left button and then passes the event on, so the label still gets it.
bool TAboutCommForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == WebLabel1) WebLabel1Click();
    if (watched == MailLabel1) MailLabel1Click();
  }
  return QWidget::eventFilter(watched, event);
}

void TAboutCommForm::WebLabel1Click() {
  WindowHost host;
  // The label's text is itself the target, so changing what is displayed changes what is opened.
  OpenDocument(WebLabel1->text(), false, host);
}

void TAboutCommForm::MailLabel1Click() {
  WindowHost host;
  OpenDocument(MailLabel1->text(), false, host);
}

