#include "designer/DesignForm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QVBoxLayout>

#include "core/SetupData.h"
#include "design/DoWhat.h"
#include "widgets/WidgetHelpers.h"

TDesignForm* DesignForm = nullptr;
QStringList DefaultSetupLines;
QStringList DefaultOutputList;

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

TDesignForm::TDesignForm(InstallerState& state, QWidget* parent) : QDialog(parent), state(state) {
  setObjectName(QStringLiteral("DesignForm"));
  setWindowTitle(QStringLiteral("Korvex Design editor"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  setFont(tahoma);
  QFont bold = font();
  bold.setBold(true);

  auto named = [](auto* widget, const char* name, const QString& hint = {}) {
    widget->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) widget->setToolTip(hint);
    return widget;
  };
  auto button = [&](QWidget* owner, const char* name, const QString& caption, const QString& hint, bool isBold,
                    std::function<void()> handler) {
    auto* b = named(new QPushButton(caption, owner), name, hint);
    b->setAutoDefault(false);
    if (isBold) b->setFont(bold);
    connect(b, &QPushButton::clicked, this, std::move(handler));
    return b;
  };

  auto* layout = new QVBoxLayout(this);
  MainMenu1 = named(new QMenuBar(this), "MainMenu1");
  layout->setMenuBar(MainMenu1);

  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  DirectoryListBox1 = named(new QListWidget(this), "DirectoryListBox1");
  FileListBox1 = named(new QListWidget(this), "FileListBox1", QStringLiteral("Available file list"));
  FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(DirectoryListBox1, &QListWidget::itemClicked, this, [this] { DirectoryListBox1Click(); });
  connect(FileListBox1, &QListWidget::itemClicked, this, [this] { FileListBox1Click(); });
  left->addWidget(DirectoryListBox1);
  left->addWidget(FileListBox1);
  top->addLayout(left);

  auto* right = new QVBoxLayout;
  IniMemo1 = named(new QPlainTextEdit(this), "IniMemo1", QStringLiteral("Setup data"));
  IniMemo1->setFont(CourierNew());
  IniMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  IniMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  right->addWidget(IniMemo1, 1);

  auto* labels = new QHBoxLayout;
  OutputListLabel1 = named(new QLabel(QStringLiteral("  [Output list \\/] "), this), "OutputListLabel1");
  OutputListLabel1->setFont(bold);
  SetDataLabel1 = named(new QLabel(QStringLiteral("  [Setup Data /\\ ] "), this), "SetDataLabel1");
  SetDataLabel1->setFont(bold);
  labels->addWidget(OutputListLabel1);
  labels->addWidget(SetDataLabel1);
  labels->addStretch(1);
  right->addLayout(labels);

  auto* lists = new QHBoxLayout;
  RadioGroup1 = named(new QGroupBox(QStringLiteral("Do what char"), this), "RadioGroup1",
                      QStringLiteral("Do what = first char in Output list"));
  RadioButtons1 = new QButtonGroup(RadioGroup1);
  auto* radios = new QVBoxLayout(RadioGroup1);
  for (int i = 0; i < int(kDoWhatItems.size()); ++i) {
    auto* radio = new QRadioButton(kDoWhatItems[size_t(i)], RadioGroup1);
    radio->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    RadioButtons1->addButton(radio, i);
    radios->addWidget(radio);
  }
  connect(RadioButtons1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
  lists->addWidget(RadioGroup1);
  MonListBox1 = named(new QListWidget(this), "MonListBox1", QStringLiteral("Output file & directory list"));
  MonListBox1->setFont(CourierNew());
  MonListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  MonListBox1->setUniformItemSizes(true);
  connect(MonListBox1, &QListWidget::itemClicked, this, [this] { MonListBox1Click(); });
  lists->addWidget(MonListBox1, 1);
  right->addLayout(lists, 1);

  auto* buttons = new QHBoxLayout;
  SaveAllButton1 = button(this, "SaveAllButton1", QStringLiteral("Save &All"), QStringLiteral("Save All design"), true,
                          [this] { SaveAllButton1Click(Sender::User); });
  ReplaceButton1 = button(this, "ReplaceButton1", QStringLiteral("Replace ^"), {}, false, [this] { ReplaceButton1Click(); });
  AddButton1 = button(this, "AddButton1", QStringLiteral("Add ^"), {}, false, [this] { AddButton1Click(); });
  DelButton1 = button(this, "DelButton1", QStringLiteral("Delete ^"), {}, false, [this] { DelButton1Click(); });
  AutoMakeButton1 = button(this, "AutoMakeButton1", QStringLiteral("Auto &Make"), QStringLiteral("Auto Create Setup Design"),
                           true, [this] { AutoMakeButton1Click(); });
  CreateZIPButton1 = button(this, "CreateZIPButton1", QStringLiteral("> ZIP"), QStringLiteral("Create ZIP distribution"),
                            true, [this] { CreateZIPButton1Click(); });
  Zip2ExeButton1 = button(this, "Zip2ExeButton1", QStringLiteral("Zip >Exe"), QStringLiteral("Create EXE from ZIP"), true,
                          [this] { Zip2ExeButton1Click(); });
  CloseTestButton1 = button(this, "CloseTestButton1", QStringLiteral("Close && Test setup"), {}, false,
                            [this] { CloseTestButton1Click(); });
  CloseButton1 = button(this, "CloseButton1", QStringLiteral("&Close"), {}, true, [this] { CloseButton1Click(); });
  for (QPushButton* b : {SaveAllButton1, ReplaceButton1, AddButton1, DelButton1, AutoMakeButton1, CreateZIPButton1,
                         Zip2ExeButton1, CloseTestButton1, CloseButton1})
    buttons->addWidget(b);
  right->addLayout(buttons);
  top->addLayout(right, 1);
  layout->addLayout(top, 1);

  Edit1 = named(new QLineEdit(this), "Edit1", QStringLiteral("Edit line"));
  Edit1->setFont(CourierNew());
  layout->addWidget(Edit1);

  DoWhatLabel1 = named(new QLabel(QStringLiteral(" Welcome !"), this), "DoWhatLabel1");
  DoWhatLabel1->setFont(CourierNew(12));
  layout->addWidget(DoWhatLabel1);

  DesignTestGroupBox1 = named(new QGroupBox(QStringLiteral("DesignTest"), this), "DesignTestGroupBox1");
  auto* testLayout = new QGridLayout(DesignTestGroupBox1);
  QWidget* panel = DesignTestGroupBox1;
  LoadButton1 = button(panel, "LoadButton1", QStringLiteral("&LoadConf"), {}, false, [this] { LoadButton1Click(Sender::User); });
  SaveAsButton1 = button(panel, "SaveAsButton1", QStringLiteral("Save As"), {}, false, [this] { SaveAsButton1Click(); });
  ClearAllButton1 = button(panel, "ClearAllButton1", QStringLiteral("Clear All >"), {}, false, [this] { ClearAllButton1Click(); });
  CheckSizeButton1 = button(panel, "CheckSizeButton1", QStringLiteral("CheckSize"), {}, false,
                            [this] { CheckSizeButton1Click(Sender::User); });
  OrderButton = button(panel, "OrderButton", QStringLiteral("Order"), {}, false, [this] { OrderButtonClick(Sender::User); });
  MakeDisksButton = button(panel, "MakeDisksButton", QStringLiteral("Make disks"),
                           QStringLiteral("Make (multiple) distribution disks"), false, [this] { MakeDisksButtonClick(); });
  ImportButton1 = button(panel, "ImportButton1", QStringLiteral("Import >"), {}, false, [this] { ImportButton1Click(); });
  EditLogoPictureButton1 = button(panel, "EditLogoPictureButton1", QStringLiteral("Edit &Logo"), {}, false,
                                  [this] { EditLogoPictureButton1Click(); });
  EditReadmeButton1 = button(panel, "EditReadmeButton1", QStringLiteral("&Ed.Rdme"), {}, false,
                             [this] { EditReadmeButton1Click(); });
  LoadFromButton1 = button(panel, "LoadFromButton1", QStringLiteral("Load From"), {}, false, [this] { LoadFromButton1Click(); });
  int column = 0;
  for (QPushButton* b : {LoadButton1, SaveAsButton1, ClearAllButton1, CheckSizeButton1, OrderButton, MakeDisksButton,
                         ImportButton1, EditLogoPictureButton1, EditReadmeButton1, LoadFromButton1})
    testLayout->addWidget(b, column / 5, column % 5), ++column;
  ListBox1 = named(new QListWidget(DesignTestGroupBox1), "ListBox1");
  testLayout->addWidget(ListBox1, 2, 0, 1, 5);
  DesignTestGroupBox1->hide();
  layout->addWidget(DesignTestGroupBox1);

  // The main menu.
  auto item = [&](QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, std::move(handler));
    return action;
  };
  QMenu* project = MainMenu1->addMenu(QStringLiteral("&Project"));
  project->setObjectName(QStringLiteral("mProject1"));
  mAutoMake1 = item(project, "mAutoMake1", QStringLiteral("Auto &Make"), [this] { AutoMakeButton1Click(); });
  mNew1 = item(project, "mNew1", QStringLiteral("&New (clear ALL !)"), [this] { ClearAllButton1Click(); });
  mLoadFrom1 = item(project, "mLoadFrom1", QStringLiteral("&Load from..."), [this] { LoadFromButton1Click(); });
  mSaveAll1 = item(project, "mSaveAll1", QStringLiteral("&Save All"), [this] { SaveAllButton1Click(Sender::User); });
  mSaveAs1 = item(project, "mSaveAs1", QStringLiteral("Save &As..."), [this] { SaveAsButton1Click(); });
  mNewOtherDesign1 = item(project, "mNewOtherDesign1", QStringLiteral("Edit (other) Design..."), [this] { mNewOtherDesign1Click(); });
  project->addSeparator();
  mCheckSize1 = item(project, "mCheckSize1", QStringLiteral("Chec&k Space needed"), [this] { mCheckSize1Click(); });
  mCheckSize1->setShortcut(QKeySequence(Qt::Key_F4));
  project->addSeparator();
  mCloseTest1 = item(project, "mCloseTest1", QStringLiteral("Close && Test setup"), [this] { CloseTestButton1Click(); });
  mClose1 = item(project, "mClose1", QStringLiteral("&Close"), [this] { CloseButton1Click(); });

  QMenu* options = MainMenu1->addMenu(QStringLiteral("&Options"));
  options->setObjectName(QStringLiteral("mOptions1"));
  mAutoMakeWithSubdir1 = item(options, "mAutoMakeWithSubdir1", QStringLiteral("[&Auto Make] with subdir."),
                              [this] { mAutoMakeWithSubdir1Click(); });
  mCreateZIPWithSubdir1 = item(options, "mCreateZIPWithSubdir1", QStringLiteral("[ > ZIP ] create with subdir."),
                               [this] { mCreateZIPWithSubdir1Click(); });
  for (QAction* a : {mAutoMakeWithSubdir1, mCreateZIPWithSubdir1}) {
    a->setCheckable(true);
    a->setChecked(true);
  }

  QMenu* edit = MainMenu1->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("mEdit1"));
  mEditReadme1 = item(edit, "mEditReadme1", QStringLiteral("&Edit Readme/ License file"), [this] { EditReadmeButton1Click(); });
  mEditLogoPicture1 = item(edit, "mEditLogoPicture1", QStringLiteral("Edit &Logo picture"),
                           [this] { EditLogoPictureButton1Click(); });
  mSetFormColor1 = item(edit, "mSetFormColor1", QStringLiteral("Set Form Color..."), [this] { mSetFormColor1Click(); });
  edit->addSeparator();
  mNewOutputList1 = item(edit, "mNewOutputList1", QStringLiteral("New (clear !) &Output list"), [this] { mNewOutputList1Click(); });
  mAutoMakeOutputList1 = item(edit, "mAutoMakeOutputList1", QStringLiteral("Auto Make Output list only"),
                              [this] { mAutoMakeOutputList1Click(); });
  edit->addSeparator();
  mImportList1 = item(edit, "mImportList1", QStringLiteral("&Import design List (*.Lst)..."), [this] { ImportButton1Click(); });
  mExportOutputList1 = item(edit, "mExportOutputList1", QStringLiteral("Export design to Setdata.Lst..."),
                            [this] { mExportOutputList1Click(Sender::User); });

  QMenu* distribute = MainMenu1->addMenu(QStringLiteral("&Distribute"));
  distribute->setObjectName(QStringLiteral("mDistribute1"));
  mCreateZIPout1 = item(distribute, "mCreateZIPout1", QStringLiteral("Create &ZIP output..."), [this] { CreateZIPButton1Click(); });
  mCreateEXE1 = item(distribute, "mCreateEXE1", QStringLiteral("Create &EXE from ZIP..."), [this] { Zip2ExeButton1Click(); });
  mCreateOutDisk123 = item(distribute, "mCreateOutDisk123", QStringLiteral("Create &Output Disk1,2, 3,"),
                           [this] { MakeDisksButtonClick(); });

  QMenu* folders = MainMenu1->addMenu(QStringLiteral("Open Di&rectory"));
  folders->setObjectName(QStringLiteral("mOpenDirectory1"));
  mOpenSetOut1 = item(folders, "mOpenSetOut1", QStringLiteral("Open &Set_Out"), [this] { mOpenSetOut1Click(); });
  mOpenWorkDev1 = item(folders, "mOpenWorkDev1", QStringLiteral("Open &Work/ Develop."), [this] { mOpenWorkDev1Click(); });
  mOpenTarget1 = item(folders, "mOpenTarget1", QStringLiteral("Open Def_Path (Target)"), [this] { mOpenTarget1Click(); });

  // Two menu-bar entries that are commands themselves.
  mHelp1 = MainMenu1->addAction(QStringLiteral("&Help [F1]"));
  mHelp1->setObjectName(QStringLiteral("mHelp1"));
  mHelp1->setShortcut(QKeySequence(Qt::Key_F1));
  connect(mHelp1, &QAction::triggered, this, [this] { mHelp1Click(); });
  mAbout1 = MainMenu1->addAction(QStringLiteral("&About"));
  mAbout1->setObjectName(QStringLiteral("mAbout1"));
  connect(mAbout1, &QAction::triggered, this, [this] { mAbout1Click(); });
  // Shortcuts of menu-bar actions work only when the window holds them too.
  addAction(mHelp1);
  addAction(mCheckSize1);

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

// Filled in with the window's own handlers as they come.
void TDesignForm::FormCreate() {}
void TDesignForm::FormResize() {}
void TDesignForm::FormShow() {}
void TDesignForm::FormActivate() {}
void TDesignForm::FormClose() {}
QString TDesignForm::ShownFolder() const { return {}; }
void TDesignForm::ShowFolder(const QString&) {}
void TDesignForm::RefreshFileList() {}
