#include "installer/ReadmeForm.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QVBoxLayout>

#include <utility>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "core/Programs.h"
#include "core/ReportLog.h"
#include "platform/PlaceFiles.h"
#include "core/RunNames.h"
#include "platform/Process.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WindowHost.h"

TReadmeForm* ReadmeForm = nullptr;
QString ReadmeShownFile = QStringLiteral("Readme.txt");

namespace {

const QString kReadme = QStringLiteral("Readme.txt");
const QString kLicense = QStringLiteral("License.txt");

QString InSourceDir(const QString& sourceDir, const QString& name) { return HostPath(QDir(sourceDir).filePath(name)); }

bool FileInSourceDir(const QString& sourceDir, const QString& name) {
  return IsRegularFileAt(InSourceDir(sourceDir, name));
}

// A sunken box of fixed size with room for two lines: a long name wraps, a longer one is cut
// with "…". All boxes are alike, whatever their text.
FittedLabel* StaticText(const QString& name, QWidget* parent) {
  auto* label = new FittedLabel(QStringLiteral("--"), parent);
  label->setObjectName(name);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The frame style is set before this line because frameWidth() depends on it. With a line
  // spacing of 16 and a frame width of 1 the height is 32 + 2 + 4 = 38.
  label->setFixedSize(220, 2 * label->fontMetrics().lineSpacing() + 2 * label->frameWidth() + 4);
  return label;
}

}  // namespace

// Builds the window in reading mode. Texts, captions and colours that depend on the mode are left
// to FormShow, because the caller may change the mode between two showings. The state is kept by
// reference and must outlive the window.
TReadmeForm::TReadmeForm(InstallerState& state, QWidget* parent) : QDialog(parent), state(state) {
  setObjectName(QStringLiteral("ReadmeForm"));
  setWindowTitle(QStringLiteral("Readme/License"));
  auto* layout = new QVBoxLayout(this);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setAccessibleName(ReadmeShownFile);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setMinimumSize(560, 300);
  KeepSelectionVisible(Memo1);
  layout->addWidget(Memo1, 1);

  auto* panel = new QWidget(this);
  auto* grid = new QGridLayout(panel);
  ApplicSText1 = StaticText(QStringLiteral("ApplicSText1"), panel);
  VersionSText1 = StaticText(QStringLiteral("VersionSText1"), panel);
  ProducerSText1 = StaticText(QStringLiteral("ProducerSText1"), panel);
  // The boxes keep their text as their name; what the text is comes with it.
  const std::pair<const char*, FittedLabel*> rows[] = {
      {"Product", ApplicSText1}, {"Version", VersionSText1}, {"Publisher", ProducerSText1}};
  for (int row = 0; row < 3; ++row) {
    const QString caption = QString::fromLatin1(rows[row].first);
    grid->addWidget(new QLabel(caption, panel), row, 0);
    grid->addWidget(rows[row].second, row, 1);
    rows[row].second->setAccessibleDescription(caption);
  }

  ReadLicenseButton1 = new QPushButton(QStringLiteral("Read License"), panel);
  ReadLicenseButton1->setObjectName(QStringLiteral("ReadLicenseButton1"));
  // Stays disabled until FormShow knows the mode and whether there is a licence to read.
  ReadLicenseButton1->setEnabled(false);
  AcceptButton1 = new QPushButton(QStringLiteral("&Accept"), panel);
  AcceptButton1->setObjectName(QStringLiteral("AcceptButton1"));
  HomePageButton1 = new QPushButton(QStringLiteral("Web Homepage"), panel);
  HomePageButton1->setObjectName(QStringLiteral("HomePageButton1"));
  CloseButton1 = new QPushButton(QStringLiteral("&Quit and Close"), panel);
  CloseButton1->setObjectName(QStringLiteral("CloseButton1"));
  grid->addWidget(ReadLicenseButton1, 0, 2);
  grid->addWidget(HomePageButton1, 0, 3);
  grid->addWidget(AcceptButton1, 2, 2);
  grid->addWidget(CloseButton1, 2, 3);
  grid->setColumnStretch(1, 1);
  layout->addWidget(panel);

  connect(ReadLicenseButton1, &QPushButton::clicked, this, &TReadmeForm::ReadLicenseButton1Click);
  connect(AcceptButton1, &QPushButton::clicked, this, &TReadmeForm::AcceptButton1Click);
  connect(HomePageButton1, &QPushButton::clicked, this, &TReadmeForm::HomePageButton1Click);
  connect(CloseButton1, &QPushButton::clicked, this, &TReadmeForm::CloseButton1Click);
  UseKeyboardButtons(this);
}

// Loads ReadmeShownFile into Memo1. The placeholder appears when the file is missing and also when
// reading it fails, so old text does not stay under a new name.
void TReadmeForm::showFile(const QString& placeholder) {
  // The text area is named after the file it shows.
  Memo1->setAccessibleName(ReadmeShownFile);
  QStringList lines;
  if (FileInSourceDir(state.SourceDir, ReadmeShownFile) && ReadTextFileLines(InSourceDir(state.SourceDir, ReadmeShownFile), lines))
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  else
    Memo1->setPlainText(placeholder);
}

void TReadmeForm::FormShow() {
  // The hint holds the home page address: with 9 characters or fewer the button is hidden, with 10
  // it shows. The main window's caption line uses the same limit.
  HomePageButton1->setVisible(HomePageButton1->toolTip().size() > 9);
  // Each showing starts with the readme, whatever was shown last; the button caption set next
  // names the other file.
  ReadmeShownFile = kReadme;
  ReadLicenseButton1->setText(QStringLiteral("Read License.txt"));
  QPalette palette = Memo1->palette();
  if (!editorMode()) {
    AcceptButton1->setText(QStringLiteral("&Accept and Continue"));
    SetEnabledWithReason(ReadLicenseButton1, FileInSourceDir(state.SourceDir, kLicense),
                         QStringLiteral("There is no License.txt in this folder"));
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    showFile(QStringLiteral("\n There is no information available: ") + ReadmeShownFile);
  } else {
    AcceptButton1->setText(QStringLiteral("&Save"));
    // The editor may switch to a licence that does not exist yet, since saving can create it.
    SetEnabledWithReason(ReadLicenseButton1, true, {});
    palette.setColor(QPalette::Base, this->palette().color(QPalette::ToolTipBase));
    showFile(QStringLiteral("\n") + ReadmeShownFile + QStringLiteral("\n"));
  }
  // The changed copy has to be set back, as palette() hands out no writable palette.
  Memo1->setPalette(palette);
  // The caption must be read before the next line overwrites it, so "Ask" lasts for one showing
  // and has to be set again for the next. The handler is called directly and therefore switches to
  // the licence even when its button is disabled.
  if (windowTitle() == QLatin1String("Ask")) ReadLicenseButton1Click();
  setWindowTitle(ReadmeShownFile);
}

void TReadmeForm::ReadLicenseButton1Click() {
  // The caption takes the old name before the switch. While Readme.txt is shown, the button
  // becomes "Read Readme.txt" and the window then shows License.txt.
  ReadLicenseButton1->setText(QStringLiteral("Read ") + ReadmeShownFile);
  ReadmeShownFile = ReadmeShownFile == kReadme ? kLicense : kReadme;
  setWindowTitle(ReadmeShownFile);
  showFile(QStringLiteral("\n") + ReadmeShownFile + QStringLiteral("\n"));
}

void TReadmeForm::AcceptButton1Click() {
  if (!editorMode()) {
    done(mrOk);
    return;
  }
  const QString target = InSourceDir(state.SourceDir, ReadmeShownFile);
  // Block by block: toPlainText() would turn no-break spaces into blanks and line separators
  // into line ends, changing text the user did not touch.
  QStringList lines;
  for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next()) lines << block.text();
  QString error;
  if (!WriteFileAtomic(target, JoinTextLines(lines), &error))
    WarningBox(box::kFileNotWritten, QStringLiteral("Unable to write file: ") + target + QStringLiteral("\r\n\r\n") + error);
}

// A result of its own: mrAbort means the user chose to quit, while closing the window by its frame
// gives mrCancel.
void TReadmeForm::CloseButton1Click() { done(mrAbort); }

void TReadmeForm::HomePageButton1Click() {
  WindowHost host;
  OpenDocument(HomePageButton1->toolTip(), false, host);
}

void TReadmeForm::showEvent(QShowEvent* event) {
  // Runs before the base handler, so text, title and button states are in place when the window
  // appears.
  FormShow();
  QDialog::showEvent(event);
}

void TReadmeForm::keyPressEvent(QKeyEvent* event) {
  // Escape presses the window's cancel button, "&Quit and Close".
  if (event->key() == Qt::Key_Escape) {
    // Going through the button gives mrAbort; QDialog would answer Escape with reject().
    CloseButton1->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TReadmeForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // done() sets the result, so a window that is already hidden keeps the one it ended with.
  if (isVisible()) done(mrCancel);
}
