/*
 * Builds the designer window and keeps it in step with its size, its folder and its design. The
 * constructor creates the widgets, ties buttons and menu items to shared handlers, fills the
 * window from the design and registers as its observer. A new width of the client area reaches
 * FormResize through eventFilter, which lays the right column out again. Browsing goes through
 * ShowFolder, which also moves the process's current directory; FormClose turns it back to the
 * design folder. Each new showing loads the design again through FormShow.
 */
#include "designer/DesignForm.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "design/DoWhat.h"
#include "designer/CommandHelpers.h"
#include "distrib/Signing.h"
#include "widgets/AboutCommForm.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetHelpers.h"

TDesignForm* DesignForm = nullptr;

namespace {

// The design-time geometry of the client area, in pixels. The folder lists keep their width; the
// right column follows the client width (FormResize).
constexpr int kMargin = 8;
constexpr int kFolderListWidth = 200;
constexpr int kRightX = kMargin + kFolderListWidth + 13;  // status line's right edge = client width - 22
constexpr int kDesignedClientWidth = 680;
constexpr int kRadioGroupWidth = 150;
constexpr int kGap = 3;
// Each y is built on the one before it, so a changed height moves everything below: labels at 170,
// lists at 190, buttons at 438, edit line at 494, status line at 520, test panel at 548.
constexpr int kTopY = 6;
constexpr int kMemoHeight = 160;
constexpr int kLabelY = kTopY + kMemoHeight + 4;
constexpr int kListsY = kLabelY + 20;
constexpr int kListsHeight = 242;
constexpr int kButtonsY = kListsY + kListsHeight + 6;
constexpr int kButtonHeight = 24;
constexpr int kEditY = kButtonsY + 2 * kButtonHeight + 8;
constexpr int kEditHeight = 22;
constexpr int kStatusY = kEditY + kEditHeight + 4;
constexpr int kStatusHeight = 20;
constexpr int kTestPanelY = kStatusY + kStatusHeight + kMargin;
constexpr int kTestPanelHeight = 190;
// The sum is 515. DesignFormWidths then gives the memo 273 and the output list the 120 that ends
// the sum, so no width in the right column can turn negative.
constexpr int kMinClientWidth = kFolderListWidth + 42 + kRadioGroupWidth + kGap + 120;

template <class W>
W* Place(W* widget, int x, int y, int w, int h) {
  widget->setGeometry(x, y, w, h);
  return widget;
}

// A list box that treats moving through it with the keys like a click on the new item, as the
// system's list boxes do, so that every list command works from the keyboard.
// Long lines are cut in the middle, so the file name at their end stays visible (lines of one
// folder would otherwise all look the same), and hovering a line shows it whole.
class DesignListBox : public QListWidget {
  // Every line as wide as the list: a longer one is elided, not scrolled to.
  class ListWidthLines : public QStyledItemDelegate {
   public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      // The width of 1 keeps a long text from making the contents wider than the viewport; the
      // view still draws each line across its full width, where the text is elided. The height
      // stays the one the style asks for.
      return {1, QStyledItemDelegate::sizeHint(option, index).height()};
    }
  };

 public:
  explicit DesignListBox(QWidget* parent) : QListWidget(parent) {
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new ListWidthLines(this));
  }
  // Set by the form after construction; while it is empty, keys only move the current line.
  std::function<void()> keyClick;

 protected:
  // The tooltip event arrives in viewport coordinates, which is what itemAt expects. Both branches
  // end in true, so the event goes no further and the list's general hint does not cover the text
  // of the line. Passing the line's rectangle makes the tooltip vanish when the mouse leaves that
  // line.
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      const auto* help = static_cast<QHelpEvent*>(event);
      if (const QListWidgetItem* line = itemAt(help->pos()))
        QToolTip::showText(help->globalPos(), line->text(), viewport(), visualItemRect(line));
      else
        QToolTip::hideText();
      return true;
    }
    return QListWidget::viewportEvent(event);
  }

  // The base class moves the current line first, so the callback already sees the new one.
  // Comparing rows leaves out keys that moved nothing: Up on row 0 stays on row 0 and counts as no
  // click.
  void keyPressEvent(QKeyEvent* event) override {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    switch (event->key()) {
      case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home:
      case Qt::Key_End:
        if (currentRow() != before && keyClick) keyClick();
        break;
      default:
        break;
    }
  }
};

}  // namespace

// A client area narrower than half the screen, with that half capped at 700, is widened to it;
// otherwise the width follows the status line. With a screen of 1920 the half is 700, so 680
// becomes 700. With 1280 it is 640, so 680 stays: the status line ends at 658, and 658 + 22 = 680.
int DesignClientWidth(int screenWidth, int clientWidth, int statusLineRight) {
  const int half = std::min(screenWidth / 2, 700);
  return clientWidth < half ? half : statusLineRight + 22;
}

DesignWidths DesignFormWidths(int clientWidth, int folderListWidth, int radioGroupWidth) {
  DesignWidths w;
  w.memo = clientWidth - folderListWidth - 42;
  w.outputList = w.memo - radioGroupWidth - 3;
  w.statusLine = w.memo - 1;
  return w;
}

TDesignForm::TDesignForm(InstallerState& state, Design& design, QWidget* parent)
    : QDialog(parent), state(state), design(design) {
  setObjectName(QStringLiteral("DesignForm"));
  setWindowTitle(QStringLiteral("Korvex Design editor"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Sized in pixels like the geometry constants, so the text keeps its proportion to the fixed
  // layout.
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  setFont(tahoma);
  QFont bold = font();
  bold.setBold(true);
  // The tooltip colour until the installer gives the window its own colour.
  QPalette colour = palette();
  colour.setColor(QPalette::Window, colour.color(QPalette::ToolTipBase));
  colour.setColor(QPalette::WindowText, colour.color(QPalette::ToolTipText));
  setPalette(colour);

  // Returns the widget in its own type, so a call can be nested in Place and assigned to a typed
  // member.
  auto named = [](auto* widget, const char* name, const QString& hint = {}) {
    widget->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) widget->setToolTip(hint);
    return widget;
  };
  auto button = [&](QWidget* owner, const char* name, const QString& caption, const QString& hint, bool isBold,
                    std::function<void()> handler) {
    auto* b = named(new QPushButton(caption, owner), name, hint);
    // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter in the edit
    // line could then click one of them.
    b->setAutoDefault(false);
    if (isBold) b->setFont(bold);
    connect(b, &QPushButton::clicked, this, std::move(handler));
    return b;
  };

  auto* layout = new QVBoxLayout(this);
  // Without margins and spacing the window is exactly as high as menu bar plus client area, which
  // is the sum FitToScreen uses.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  MainMenu1 = named(new QMenuBar(this), "MainMenu1");
  layout->setMenuBar(MainMenu1);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("DesignClient"));
  client_->setMinimumSize(kMinClientWidth, 200);
  client_->installEventFilter(this);
  layout->addWidget(client_, 1);
  QWidget* area = client_;

  auto* folderList = new DesignListBox(area);
  DirectoryListBox1 = Place(named(folderList, "DirectoryListBox1"), kMargin, kTopY,
                            kFolderListWidth, kMemoHeight);
  DirectoryListBox1->setAccessibleName(QStringLiteral("Folders"));
  // Set through the local pointer because DesignListBox is known only inside this source file.
  folderList->keyClick = [this] { DirectoryListBox1Click(); };
  DirectoryListBox1->setIconSize(QSize(16, 16));
  DirectoryListBox1->installEventFilter(this);
  auto* files = new DesignListBox(area);
  FileListBox1 = Place(named(files, "FileListBox1", QStringLiteral("Available file list")), kMargin, kLabelY,
                       kFolderListWidth, kStatusY + kStatusHeight - kLabelY);
  FileListBox1->setAccessibleName(QStringLiteral("Available files"));
  FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  files->keyClick = [this] { FileListBox1Click(); };
  connect(DirectoryListBox1, &QListWidget::itemClicked, this, [this] { DirectoryListBox1Click(); });
  // Later, not inside the list's own mouse handling: showing a folder replaces the list's items.
  connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The path is copied out of the item now: by the time the queued call runs, the item may have
    // been deleted with the rest of the list.
    const QString folder = item->data(Qt::UserRole).toString();
    QMetaObject::invokeMethod(this, [this, folder] { ShowFolder(folder); }, Qt::QueuedConnection);
  });
  connect(FileListBox1, &QListWidget::itemClicked, this, [this] { FileListBox1Click(); });

  IniMemo1 = Place(named(new QPlainTextEdit(area), "IniMemo1", QStringLiteral("Setup data")), kRightX, kTopY,
                   kDesignedClientWidth - kFolderListWidth - 42, kMemoHeight);
  IniMemo1->setAccessibleName(QStringLiteral("Setup data"));
  IniMemo1->setFont(CourierNew());
  IniMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  IniMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Setup lines hold no tabs; Tab moves on, so the keyboard never gets stuck in the memo.
  IniMemo1->setTabChangesFocus(true);

  SetDataLabel1 = named(new QLabel(QStringLiteral("  [Setup Data /\\ ] "), area), "SetDataLabel1");
  SetDataLabel1->setFont(bold);
  SetDataLabel1->adjustSize();
  SetDataLabel1->move(kRightX, kLabelY);
  SetDataLabel1->installEventFilter(this);
  OutputListLabel1 = named(new QLabel(QStringLiteral("  [Output list \\/] "), area), "OutputListLabel1");
  OutputListLabel1->setFont(bold);
  OutputListLabel1->setGeometry(kRightX + kRadioGroupWidth + kGap, kLabelY, 200, 18);

  RadioGroup1 = Place(named(new QGroupBox(QStringLiteral("Do what char"), area), "RadioGroup1",
                            QStringLiteral("Do what = first char in Output list")),
                      kRightX, kListsY, kRadioGroupWidth, kListsHeight);
  RadioGroup1->setAccessibleName(QStringLiteral("Do what char"));
  RadioButtons1 = new QButtonGroup(RadioGroup1);
  auto* radios = new QVBoxLayout(RadioGroup1);
  radios->setContentsMargins(6, 2, 4, 2);
  radios->setSpacing(0);
  // The id of each radio button is its index in kDoWhatItems, so a checked id leads straight back
  // to its item. The idClicked signal comes from clicks only; checking a button from code does not
  // run RadioGroup1Click.
  for (int i = 0; i < int(kDoWhatItems.size()); ++i) {
    auto* radio = new QRadioButton(kDoWhatItems[size_t(i)], RadioGroup1);
    radio->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    RadioButtons1->addButton(radio, i);
    radios->addWidget(radio);
  }
  connect(RadioButtons1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
  auto* output = new DesignListBox(area);
  // The width of 100 is provisional, as it is for the edit line and the status line: FormResize
  // sets the real one. The 6 taken off the height makes up for the lower start, so list and radio
  // group both end at y = 432.
  MonListBox1 = Place(named(output, "MonListBox1", QStringLiteral("Output file & directory list")),
                      kRightX + kRadioGroupWidth + kGap, kListsY + 6, 100, kListsHeight - 6);
  MonListBox1->setAccessibleName(QStringLiteral("Output list"));
  MonListBox1->setFont(CourierNew());
  MonListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The view may measure one line for all of them, which holds because they share one font and one
  // width hint.
  MonListBox1->setUniformItemSizes(true);
  output->keyClick = [this] { MonListBox1Click(); };
  connect(MonListBox1, &QListWidget::itemClicked, this, [this] { MonListBox1Click(); });

  // Sender tells the handler whether the user or other code started it; FormShow, for one, calls
  // LoadButton1Click with Sender::Code.
  SaveAllButton1 = button(area, "SaveAllButton1", QStringLiteral("Save &All"), QStringLiteral("Save All design"), true,
                          [this] { SaveAllButton1Click(Sender::User); });
  ReplaceButton1 = button(area, "ReplaceButton1", QStringLiteral("Replace ^"), {}, false, [this] { ReplaceButton1Click(); });
  AddButton1 = button(area, "AddButton1", QStringLiteral("Add ^"), {}, false, [this] { AddButton1Click(); });
  DelButton1 = button(area, "DelButton1", QStringLiteral("Delete ^"), {}, false, [this] { DelButton1Click(); });
  AutoMakeButton1 = button(area, "AutoMakeButton1", QStringLiteral("Auto &Make"), QStringLiteral("Auto Create Setup Design"),
                           true, [this] { AutoMakeButton1Click(); });
  CreateZIPButton1 = button(area, "CreateZIPButton1", QStringLiteral("> ZIP"), QStringLiteral("Create ZIP distribution"),
                            true, [this] { CreateZIPButton1Click(); });
  Zip2ExeButton1 = button(area, "Zip2ExeButton1", QStringLiteral("Zip >Exe"), QStringLiteral("Create EXE from ZIP"), true,
                          [this] { Zip2ExeButton1Click(); });
  CloseButton1 = button(area, "CloseButton1", QStringLiteral("&Close"), {}, true, [this] { CloseButton1Click(); });

  Edit1 = Place(named(new QLineEdit(area), "Edit1", QStringLiteral("Edit line")), kRightX, kEditY, 100, kEditHeight);
  Edit1->setAccessibleName(QStringLiteral("Edit line"));
  Edit1->setFont(CourierNew());
  Edit1->installEventFilter(this);

  DoWhatLabel1 = Place(named(new QLabel(QStringLiteral(" Welcome !"), area), "DoWhatLabel1"), kRightX, kStatusY, 100,
                       kStatusHeight);
  DoWhatLabel1->setFont(CourierNew(12));
  DoWhatLabel1->setFrameShape(QFrame::Panel);
  DoWhatLabel1->setFrameShadow(QFrame::Sunken);
  // Read by its text, which is what it says ("Saved lines: 3"); a fixed name would hide it, and
  // the label tells assistive technology of a new text only while it has no name of its own.
  DoWhatLabel1->setAccessibleDescription(QStringLiteral("Status line"));

  DesignTestGroupBox1 = Place(named(new QGroupBox(QStringLiteral("DesignTest"), area), "DesignTestGroupBox1"), kMargin,
                              kTestPanelY, kDesignedClientWidth - 2 * kMargin, kTestPanelHeight);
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
  // Ten buttons fill rows 0 and 1 of the grid, five to a row: ImportButton1 has index 6 and lands
  // in row 6 / 5 = 1, column 6 % 5 = 1. The scratch list takes row 2 below them.
  int column = 0;
  for (QPushButton* b : {LoadButton1, SaveAsButton1, ClearAllButton1, CheckSizeButton1, OrderButton, MakeDisksButton,
                         ImportButton1, EditLogoPictureButton1, EditReadmeButton1, LoadFromButton1})
    testLayout->addWidget(b, column / 5, column % 5), ++column;
  ListBox1 = named(new QListWidget(DesignTestGroupBox1), "ListBox1");
  ListBox1->setAccessibleName(QStringLiteral("Scratch list"));
  testLayout->addWidget(ListBox1, 2, 0, 1, 5);
  // FitToScreen measures the height from the status line, so the hidden panel takes no room in the
  // window.
  DesignTestGroupBox1->hide();

  // Tab follows the layout: the folder lists, the memo, the do-what items, the output list, the
  // buttons, the edit line, then the test panel.
  QList<QWidget*> chain{DirectoryListBox1, FileListBox1, IniMemo1};
  for (QAbstractButton* radio : RadioButtons1->buttons()) chain << radio;
  chain << MonListBox1 << SaveAllButton1 << AutoMakeButton1 << CreateZIPButton1 << Zip2ExeButton1 << ReplaceButton1
        << AddButton1 << DelButton1 << CloseButton1 << Edit1 << LoadButton1 << SaveAsButton1 << ClearAllButton1
        << CheckSizeButton1 << OrderButton << MakeDisksButton << ImportButton1 << EditLogoPictureButton1
        << EditReadmeButton1 << LoadFromButton1 << ListBox1;
  // Linked pair by pair from the front, after all the widgets exist. A new control has to be put
  // into the chain at its place to be reached in this order.
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  // The caption under the memo names it: screen readers announce it with the memo. (Qt tells
  // them of no label for a list, so the output list goes by its own name.)
  SetDataLabel1->setBuddy(IniMemo1);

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
    // Marking the items from code emits no triggered signal, so the handlers connected above do
    // not run here.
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
  distribute->addSeparator();
  // The handler is empty because the check mark is the whole effect: Qt turns it over on each
  // click, and it starts off.
  mSignDistributions1 = item(distribute, "mSignDistributions1", QStringLiteral("&Sign distributions with my key"), [] {});
  mSignDistributions1->setCheckable(true);
  mSignDistributions1->setToolTip(QStringLiteral("The key made by \"korvex key new\": ") + DefaultSecretKeyFile());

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
  UseKeyboardButtons(this);
  FrameFocusedControls(this);

  // What the user types into the memo is the design's at once.
  connect(IniMemo1->document(), &QTextDocument::contentsChanged, this, [this] { takeMemoEdit(); });
  // Memo and output list are filled by direct calls before the form becomes the design's observer.
  // The sizing comes next and needs every widget in place, since FormResize touches nearly all of
  // them. It is called by name because a hidden widget gets its resize event only when it is
  // shown.
  drawSetupLines(design.SetupLines());
  OutputListReset();
  design.SetObserver(this);
  client_->resize(kDesignedClientWidth, kStatusY + kStatusHeight + 16);
  FormResize();
  ShowFolder(CurrentFolderPath());
  FormCreate();
}

// The design must not keep a pointer to a form that is gone.
TDesignForm::~TDesignForm() { design.SetObserver(nullptr); }

// The close box counts as "&Close".
void TDesignForm::reject() { done(mrCancel); }

// The base class hides the window and sets the result first. FormClose still runs before a caller
// waiting in exec gets control back, so that caller finds the current directory already restored.
void TDesignForm::done(int result) {
  QDialog::done(result);
  FormClose();
}

void TDesignForm::keyPressEvent(QKeyEvent* event) {
  // Esc would close the window and with it the program: a key pressed in passing must not do that.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Centring happens at the first showing only, so a window the user has moved stays where it was
// put. FormShow runs at every showing that the program itself asked for, and so loads the design
// again.
void TDesignForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: not a new showing
  if (!centred_) {
    centred_ = true;
    CentreOnScreen(this);
  }
  FormShow();
}

// Coming back to the window picks up files made or deleted meanwhile. RefreshFileList also enters
// the shown folder, so an activation can change the current directory; a command that works in the
// design folder has to call EnterSourceDir itself.
bool TDesignForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

// Returning true swallows the event, as for the double click on the label and Enter in the folder
// list. The other branches fall through to the base class, so the watched widget still handles its
// event afterwards.
bool TDesignForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    // A change of height alone moves nothing in the right column. FormResize resizes the children
    // and not the client area, so it cannot set itself off again.
    if (resize->size().width() != resize->oldSize().width()) FormResize();
  } else if (watched == SetDataLabel1 && event->type() == QEvent::MouseButtonDblClick) {
    SetDataLabel1DblClick();
    return true;
  } else if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    // Tab moves the focus on and types nothing.
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys without text, such as the arrows, must be left out because at(0) needs at least one
    // character. Edit1KeyPress runs before the edit line takes the key, so it still finds the old
    // text there.
    if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
      Edit1KeyPress(key->text().at(0));
  } else if (watched == DirectoryListBox1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // ShowFolder may be called directly here: returning true keeps the key from the list, which
      // therefore never goes on working with items that were just replaced. The path is its own
      // string, so it outlives the item.
      if (QListWidgetItem* item = DirectoryListBox1->currentItem()) ShowFolder(item->data(Qt::UserRole).toString());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDesignForm::FormCreate() {
  // Without a screen the width counts as 0, and DesignClientWidth then keeps the width the client
  // area has.
  const QScreen* screen = QGuiApplication::primaryScreen();
  FitToScreen(screen ? screen->geometry().width() : 0);
}

// The status line's right edge must be current on entry, as the constructor's FormResize leaves
// it. For a screen of 1920 the client area grows from 680 to 700 and the status line then ends at
// 678, again 22 short of the edge. The height becomes 540 + 16 = 556.
void TDesignForm::FitToScreen(int screenWidth) {
  const QRect status = DoWhatLabel1->geometry();
  const int width = DesignClientWidth(screenWidth, client_->width(), status.x() + status.width());
  client_->resize(width, client_->height());
  FormResize();
  const int height = DoWhatLabel1->geometry().bottom() + 1 + 16;
  client_->resize(width, height);
  // The window is the menu bar over the client area.
  const int menuHeight = MainMenu1->heightForWidth(width);
  resize(width, height + (menuHeight > 0 ? menuHeight : MainMenu1->sizeHint().height()));
}

// Only widths change, apart from the buttons, which are placed anew. The folder lists and the
// radio group keep their size, and their present widths are what the calculation starts from.
void TDesignForm::FormResize() {
  const int clientWidth = client_->width();
  const DesignWidths w = DesignFormWidths(clientWidth, DirectoryListBox1->width(), RadioGroup1->width());
  IniMemo1->resize(w.memo, IniMemo1->height());
  MonListBox1->resize(w.outputList, MonListBox1->height());
  Edit1->resize(w.memo, Edit1->height());
  DoWhatLabel1->resize(w.statusLine, DoWhatLabel1->height());

  // The rest follows: the output list's label over it, the buttons in two rows under the lists,
  // the test panel across the window.
  OutputListLabel1->setGeometry(MonListBox1->x(), OutputListLabel1->y(), std::max(w.outputList, 0),
                                OutputListLabel1->height());
  const int left = IniMemo1->x();
  const QList<QPushButton*> rows[2] = {{SaveAllButton1, AutoMakeButton1, CreateZIPButton1, Zip2ExeButton1},
                                       {ReplaceButton1, AddButton1, DelButton1, CloseButton1}};
  // Three gaps separate four buttons: a memo of 438 gives (438 - 9) / 4 = 107 for each, and the
  // pixel lost in the division stays free at the right. The second row lies 24 + 2 = 26 below the
  // first.
  const int each = std::max((w.memo - 3 * kGap) / 4, 0);
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 4; ++i)
      rows[r][i]->setGeometry(left + i * (each + kGap), kButtonsY + r * kButtonHeight + (r ? 2 : 0), each, kButtonHeight);
  DesignTestGroupBox1->resize(std::max(clientWidth - 2 * kMargin, 0), DesignTestGroupBox1->height());
}

// The load comes first, so the number shown is that of the list just loaded.
void TDesignForm::FormShow() {
  LoadButton1Click(Sender::Code);
  DoWhatLabel1->setText(QStringLiteral("Out.lines: ") + QString::number(design.OutputList().size()));
}

void TDesignForm::FormActivate() { RefreshFileList(); }

// Called by done after the window is hidden. A widget has no window handle until its native window
// exists, so both handles are tested before use, and the link is cut only if it leads to this
// window.
void TDesignForm::FormClose() {
  // The report window outlives the designer's showing (see mAbout1Click).
  if (AboutCommForm && AboutCommForm->windowHandle() && windowHandle() &&
      AboutCommForm->windowHandle()->transientParent() == windowHandle())
    AboutCommForm->windowHandle()->setTransientParent(nullptr);
  // Browsing may have left the current directory elsewhere. The result is not needed: if the
  // folder cannot be entered, EnterSourceDir shows its box and the form closes all the same.
  EnterSourceDir(state.SourceDir);
}

// Empty until ShowFolder has entered a folder for the first time.
QString TDesignForm::ShownFolder() const { return shownFolder_; }

// A relative name counts from the current directory, not from the shown folder. Below the root,
// "etc" becomes "//etc", which cleanPath turns into "/etc"; it also resolves "..".
void TDesignForm::ShowFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  // By the names' own bytes: a folder whose name is not UTF-8 is entered as it was listed.
  const QString absolute =
      QDir::cleanPath(folder.startsWith(QLatin1Char('/')) ? folder : CurrentFolderPath() + QLatin1Char('/') + folder);
  if (!SetCurrentFolder(absolute)) {
    WarningBox(box::kFolderNotOpened, QStringLiteral("Unable to open folder: ") + absolute);
    return;
  }
  // Stored only after the folder was entered, so a failure leaves the old folder and both lists as
  // they were. Both fills read this field and must come after it.
  shownFolder_ = absolute;
  fillFolderList();
  RefreshFileList();
}

// For /home/x the rows are "/", "home" and a bold "x", followed by the sub-folders of x. A row
// shows just a name but carries its full path under Qt::UserRole, which is what opening it uses.
// Clearing deletes the old items, so no caller may go on using one.
void TDesignForm::fillFolderList() {
  DirectoryListBox1->clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
  // The path from the root down to the shown folder, then the shown folder's sub-folders.
  QStringList parts = shownFolder_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path = QStringLiteral("/");
  auto add = [&](const QString& text, const QString& folder, const QIcon& icon) {
    // Giving the list as parent appends the item and hands its ownership to the list.
    auto* item = new QListWidgetItem(icon, text, DirectoryListBox1);
    item->setData(Qt::UserRole, folder);
    return item;
  };
  QListWidgetItem* shown = add(QStringLiteral("/"), path, open);
  for (const QString& part : parts) {
    // Only the root ends in a slash, so the first part gives "/home" and not "//home".
    path = path.endsWith(QLatin1Char('/')) ? path + part : path + QLatin1Char('/') + part;
    shown = add(part, path, open);
  }
  QFont boldFont = DirectoryListBox1->font();
  boldFont.setBold(true);
  shown->setFont(boldFont);
  const QString above = shownFolder_.endsWith(QLatin1Char('/')) ? shownFolder_ : shownFolder_ + QLatin1Char('/');
  for (const QString& name : ShownEntriesOf(shownFolder_).folders) add(name, above + name, closed);
  // NoUpdate makes the shown folder the current row, where the arrow keys start, without selecting
  // it.
  DirectoryListBox1->setCurrentItem(shown, QItemSelectionModel::NoUpdate);
}

// Clearing first means that a folder which has vanished leaves an empty list and no message box.
// The selection goes with the old items.
void TDesignForm::RefreshFileList() {
  FileListBox1->clear();
  // Besides testing that the folder can still be opened, this makes it the current directory
  // again.
  if (shownFolder_.isEmpty() || !SetCurrentFolder(shownFolder_)) return;
  // Files as a file list box shows them: no hidden ones, no devices, FIFOs or sockets; a name that
  // is not UTF-8 as the text the design keeps for its bytes.
  FileListBox1->addItems(ShownEntriesOf(shownFolder_).files);
}
