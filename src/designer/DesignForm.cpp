#include "designer/DesignForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QVBoxLayout>

#include "base/HostPath.h"
#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/MessageBoxes.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "widgets/WidgetHelpers.h"

TDesignForm* DesignForm = nullptr;
QStringList DefaultSetupLines;
QStringList DefaultOutputList;

namespace {

// Shows the hourglass for the lifetime of the object.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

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

// File commands work relative to the design folder.
bool EnterSourceDir(const QString& sourceDir) {
  if (sourceDir.isEmpty() || QDir::setCurrent(sourceDir)) return true;
  ErrorBox(QStringLiteral("Unable to open folder: ") + sourceDir);
  return false;
}

}  // namespace

TDesignForm::TDesignForm(InstallerState& state, QWidget* parent) : QDialog(parent), state(state) {
  setObjectName(QStringLiteral("DesignForm"));
  setWindowTitle(QStringLiteral("Korvex Design editor"));
  auto* layout = new QVBoxLayout(this);

  IniMemo1 = new QPlainTextEdit(this);
  IniMemo1->setObjectName(QStringLiteral("IniMemo1"));
  IniMemo1->setToolTip(QStringLiteral("Setup data"));
  IniMemo1->setFont(CourierNew());
  IniMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  IniMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(IniMemo1);

  MonListBox1 = new QListWidget(this);
  MonListBox1->setObjectName(QStringLiteral("MonListBox1"));
  MonListBox1->setToolTip(QStringLiteral("Output file & directory list"));
  MonListBox1->setFont(CourierNew());
  MonListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  MonListBox1->setUniformItemSizes(true);
  layout->addWidget(MonListBox1, 1);

  DoWhatLabel1 = new QLabel(QStringLiteral(" Welcome !"), this);
  DoWhatLabel1->setObjectName(QStringLiteral("DoWhatLabel1"));
  DoWhatLabel1->setFont(CourierNew(12));
  layout->addWidget(DoWhatLabel1);

  DesignTestGroupBox1 = new QGroupBox(QStringLiteral("DesignTest"), this);
  DesignTestGroupBox1->setObjectName(QStringLiteral("DesignTestGroupBox1"));
  auto* testLayout = new QVBoxLayout(DesignTestGroupBox1);
  ListBox1 = new QListWidget(DesignTestGroupBox1);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  testLayout->addWidget(ListBox1);
  DesignTestGroupBox1->hide();
  layout->addWidget(DesignTestGroupBox1);

  auto* closing = new QHBoxLayout;
  closing->addStretch(1);
  CloseTestButton1 = new QPushButton(QStringLiteral("Close && Test setup"), this);
  CloseTestButton1->setObjectName(QStringLiteral("CloseTestButton1"));
  CloseTestButton1->setAutoDefault(false);
  closing->addWidget(CloseTestButton1);
  CloseButton1 = new QPushButton(QStringLiteral("&Close"), this);
  CloseButton1->setObjectName(QStringLiteral("CloseButton1"));
  QFont bold = CloseButton1->font();
  bold.setBold(true);
  CloseButton1->setFont(bold);
  CloseButton1->setAutoDefault(false);
  closing->addWidget(CloseButton1);
  layout->addLayout(closing);
  connect(CloseButton1, &QPushButton::clicked, this, &TDesignForm::CloseButton1Click);
  connect(CloseTestButton1, &QPushButton::clicked, this, &TDesignForm::CloseTestButton1Click);

  setSetupLines(BuiltInSetupLines());
  setOutputList(BuiltInOutputList());
  DefaultOutputList = outputList();
  DefaultSetupLines = setupLines();
}

QStringList TDesignForm::setupLines() const {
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

void TDesignForm::setSetupLines(const QStringList& lines) {
  // Only CR and LF end a line, as in the file; a line holding them becomes several.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  QStringList exact, shown;
  for (const QString& line : lines) {
    for (const QString& part : line.split(lineEnd)) {
      exact.append(part);
      shown.append(ShownSetupLine(part));
    }
  }
  IniMemo1->setPlainText(shown.join(QLatin1Char('\n')));
  qsizetype i = 0;
  for (QTextBlock block = IniMemo1->document()->begin(); block.isValid() && i < exact.size(); block = block.next(), ++i)
    if (exact[i] != block.text()) block.setUserData(new SetupLineData(exact[i], block.text()));
}

QStringList TDesignForm::outputList() const {
  QStringList lines;
  const int n = MonListBox1->count();
  lines.reserve(n);
  for (int i = 0; i < n; ++i) lines.append(MonListBox1->item(i)->text());
  return lines;
}

void TDesignForm::setOutputList(const QStringList& lines) {
  MonListBox1->clear();
  MonListBox1->addItems(lines);
}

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

// The close box counts as "&Close".
void TDesignForm::reject() { done(mrCancel); }

void TDesignForm::keyPressEvent(QKeyEvent* event) {
  // Esc would close the window and with it the program: a key pressed in passing must not do that.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
