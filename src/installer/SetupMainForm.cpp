#include "installer/SetupMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <iterator>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/Version.h"
#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "core/Programs.h"
#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "installer/ReadmeForm.h"
#include "platform/Process.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WindowHost.h"

TSetupMainForm* SetupMainForm = nullptr;

namespace {

const QString kVersionHint = QStringLiteral("Korvex ver. ") + kKorvexVersion;

// The logo shown until a design brings its own setlogo.bmp.
QPixmap BuiltInLogo(const QSize& size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, QColor(0, 64, 160));
  gradient.setColorAt(1, QColor(0, 16, 48));
  p.fillRect(pixmap.rect(), gradient);
  p.setPen(QColor(255, 255, 255, 90));
  // Six bars, each 4 further in on both sides than the one above. In a logo 110 wide the first
  // starts at x 18 and is 74 wide, the last starts at x 38 and is 34 wide.
  for (int i = 0; i < 6; ++i) p.drawRoundedRect(18 + i * 4, 70 + i * 22, size.width() - 36 - i * 8, 16, 4, 4);
  return pixmap;
}

// Names and positions a widget and returns it with its own type, so that creating, placing and
// storing fit in one expression. The coordinates count from the widget's parent, not from the
// window.
template <typename W>
W* Place(W* widget, const QString& name, int x, int y, int w, int h) {
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  return widget;
}

}  // namespace

TSetupMainForm::TSetupMainForm(InstallerState& state, Design& design, QWidget* parent)
    : QWidget(parent), state(state), design(design) {
  setObjectName(QStringLiteral("SetupMainForm"));
  setWindowTitle(QStringLiteral("Korvex Setup"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(13);
  setFont(tahoma);
  setAutoFillBackground(true);

  Image1 = Place(new QLabel(this), QStringLiteral("Image1"), 8, 8, 110, 256);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(BuiltInLogo(Image1->size()));
  Image1->setAccessibleName(QStringLiteral("Product logo"));
  Image1->setAccessibleDescription(QStringLiteral("The picture of the product being set up"));
  DesignOpenLabel1 = Place(new QLabel(QStringLiteral("Korvex"), this), QStringLiteral("DesignOpenLabel1"), 14, 12, 98, 22);
  QFont designFont = CourierNew(15);
  designFont.setBold(true);
  DesignOpenLabel1->setFont(designFont);
  QPalette designPalette = DesignOpenLabel1->palette();
  designPalette.setColor(QPalette::WindowText, Qt::white);
  DesignOpenLabel1->setPalette(designPalette);
  DesignOpenLabel1->installEventFilter(this);
  ActivateOnKeys(DesignOpenLabel1, [this] { DesignOpenLabel1DblClick(); });
  DesignOpenLabel1->setAccessibleDescription(QStringLiteral("Shows the Edit Design button"));
  EditDesignButton1 = Place(new QPushButton(QStringLiteral("Edit &Design"), this), QStringLiteral("EditDesignButton1"),
                            14, 232, 98, 26);
  EditDesignButton1->hide();
  connect(EditDesignButton1, &QPushButton::clicked, this, &TSetupMainForm::EditDesignButton1Click);

  Bevel1 = Place(new QFrame(this), QStringLiteral("Bevel1"), 126, 8, 382, 48);
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  TitleLabel1 = Place(new FittedLabel(QStringLiteral("Unknown application header text"), this),
                      QStringLiteral("TitleLabel1"), 134, 12, 366, 40);
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(15);
  title.setBold(true);
  TitleLabel1->setFont(title);
  TitleLabel1->setWordWrap(true);
  TitleLabel1->setTextFormat(Qt::PlainText);

  PathLabel1 = Place(new QLabel(QStringLiteral("&Install to drive and directory"), this), QStringLiteral("PathLabel1"),
                     126, 64, 250, 18);
  PathEdit1 = Place(new QLineEdit(QStringLiteral("?"), this), QStringLiteral("PathEdit1"), 126, 82, 250, 24);
  PathLabel1->setBuddy(PathEdit1);
  PathEdit1->setAccessibleName(QStringLiteral("Install to drive and directory"));
  auto* targets = Place(new DropDownComboBox(this), QStringLiteral("TargetComboBox1"), 382, 82, 126, 24);
  TargetComboBox1 = targets;
  TargetComboBox1->addItem(QStringLiteral("Browse drives..."));
  targets->setCaption(QStringLiteral("Browse drives..."));
  TargetComboBox1->setMaxVisibleItems(9);
  // Without a name of its own the box would be announced by its first item only.
  NameForAssistiveTechnology(TargetComboBox1, QStringLiteral("Choose install directory"));
  TargetComboBox1->setAccessibleDescription(QStringLiteral("Proposed folders, and a way to browse for another"));
  connect(targets, &DropDownComboBox::dropDown, this, &TSetupMainForm::TargetComboBox1DropDown);
  connect(targets, &QComboBox::activated, this, &TSetupMainForm::TargetComboBox1Click);
  AskOverwriteCheckBox1 = Place(new QCheckBox(QStringLiteral("Ask Overwrite"), this),
                                QStringLiteral("AskOverwriteCheckBox1"), 126, 110, 250, 20);
  GroupLabel1 = Place(new QLabel(QStringLiteral("&Group name to create or use"), this), QStringLiteral("GroupLabel1"),
                      126, 136, 250, 18);
  GroupEdit1 = Place(new QLineEdit(QStringLiteral("?"), this), QStringLiteral("GroupEdit1"), 126, 154, 250, 24);
  GroupLabel1->setBuddy(GroupEdit1);
  GroupEdit1->setAccessibleName(QStringLiteral("Group name to create or use"));
  PathLabel1->installEventFilter(this);
  GroupLabel1->installEventFilter(this);
  auto* groups = Place(new DropDownComboBox(this), QStringLiteral("GroupsComboBox1"), 382, 154, 126, 24);
  GroupsComboBox1 = groups;
  GroupsComboBox1->addItem(QStringLiteral("Existing groups"));
  groups->setCaption(QStringLiteral("Existing groups"));
  NameForAssistiveTechnology(GroupsComboBox1, QStringLiteral("Choose an existing group"));
  connect(groups, &DropDownComboBox::dropDown, this, &TSetupMainForm::GroupsComboBox1DropDown);
  connect(groups, &QComboBox::activated, this, &TSetupMainForm::GroupsComboBox1Click);
  SkipGroupCheckBox1 = Place(new QCheckBox(QStringLiteral("Skip Group"), this), QStringLiteral("SkipGroupCheckBox1"),
                             126, 182, 250, 20);
  MsgLabel1 = Place(new QLabel(QStringLiteral("-------------"), this), QStringLiteral("MsgLabel1"), 126, 206, 382, 18);
  ProgressBar1 = Place(new QProgressBar(this), QStringLiteral("ProgressBar1"), 126, 226, 382, 18);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(50);
  ProgressBar1->setAccessibleName(QStringLiteral("Installation progress"));
  RunProgCheckBox1 = Place(new QCheckBox(QStringLiteral("Run Program"), this), QStringLiteral("RunProgCheckBox1"), 126,
                           250, 250, 20);
  CprtLabel1 = Place(new FittedLabel(this), QStringLiteral("CprtLabel1"), 126, 274, 382, 18);
  CprtLabel1->setTextFormat(Qt::PlainText);
  CprtLabel1->setAutoFillBackground(true);
  CprtLabel1->installEventFilter(this);
  // A link only when the design names a home page; it takes the focus then (see the start-up).
  ActivateOnKeys(CprtLabel1, [this] { CprtLabel1Click(); });
  CprtLabel1->setFocusPolicy(Qt::NoFocus);
  PublisherLabel1 = Place(new FittedLabel(this), QStringLiteral("PublisherLabel1"), 8, 266, 114, 30);
  PublisherLabel1->setTextFormat(Qt::PlainText);
  PublisherLabel1->setWordWrap(true);
  PublisherLabel1->hide();

  WelcomePanel = new QFrame(this);
  WelcomePanel->setObjectName(QStringLiteral("WelcomePanel"));
  WelcomePanel->setAutoFillBackground(true);
  WelcomePanel->setAccessibleName(QStringLiteral("Welcome"));
  WelcomeLabel1 = Place(new QLabel(QStringLiteral("Please click [Start Installation] button to Install this software."),
                                   WelcomePanel),
                        QStringLiteral("WelcomeLabel1"), 12, 12, 358, 60);
  WelcomeLabel1->setWordWrap(true);
  DefaultInstallRadioButton1 = Place(new QRadioButton(QStringLiteral("Default - typical Install"), WelcomePanel),
                                     QStringLiteral("DefaultInstallRadioButton1"), 12, 84, 300, 20);
  DefaultInstallRadioButton1->setChecked(true);
  CustomInstallRadioButton1 = Place(new QRadioButton(QStringLiteral("Customized Install"), WelcomePanel),
                                    QStringLiteral("CustomInstallRadioButton1"), 12, 110, 300, 20);
  connect(CustomInstallRadioButton1, &QRadioButton::clicked, this, &TSetupMainForm::CustomInstallRadioButton1Click);
  WelcomePanel->hide();

  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  StartInstButton1 = Place(new QPushButton(QStringLiteral("&Start Installation"), ButtonPanel),
                           QStringLiteral("StartInstButton1"), 8, 6, 140, 28);
  ReadmeButton1 = Place(new QPushButton(QStringLiteral("&Read/License"), ButtonPanel), QStringLiteral("ReadmeButton1"),
                        156, 6, 110, 28);
  UninstallButton1 = Place(new QPushButton(QStringLiteral("&Uninstall"), ButtonPanel), QStringLiteral("UninstallButton1"),
                           274, 6, 110, 28);
  ExitButton1 = Place(new QPushButton(QStringLiteral("&Exit Setup"), ButtonPanel), QStringLiteral("ExitButton1"), 392, 6,
                      116, 28);
  connect(StartInstButton1, &QPushButton::clicked, this, &TSetupMainForm::StartInstButton1Click);
  connect(ReadmeButton1, &QPushButton::clicked, this, &TSetupMainForm::ReadmeButton1Click);
  connect(ExitButton1, &QPushButton::clicked, this, &TSetupMainForm::ExitButton1Click);
  connect(UninstallButton1, &QPushButton::clicked, this, [this] { UninstallButton1Click(Sender::User); });

  buildTestPanel();
  // Tab goes as the eye reads: the picture column, the welcome choice over the fields, the fields
  // top down, the caption line, the buttons, then the test panel.
  QWidget* order[] = {DesignOpenLabel1, EditDesignButton1, DefaultInstallRadioButton1, CustomInstallRadioButton1,
                      PathEdit1, TargetComboBox1, AskOverwriteCheckBox1, GroupEdit1, GroupsComboBox1,
                      SkipGroupCheckBox1, RunProgCheckBox1, CprtLabel1, StartInstButton1, ReadmeButton1,
                      UninstallButton1, ExitButton1, ReportButton1, LoadFButton1, ListGroupsButton1,
                      RegisterButton1, UnRegisterButton1, DelSrcFilesButton1, DesktopButton1, DoGroupButton1,
                      UnDoGroupButton1, NewDesignButton1};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  UseKeyboardButtons(this);
  FormCreate();
}

// Builds the test panel and leaves it hidden. Its buttons call the same handlers as the normal
// runs do, one step at a time.
void TSetupMainForm::buildTestPanel() {
  TestGroupBox1 = Place(new QGroupBox(QStringLiteral("TestGroupBox1"), this), QStringLiteral("TestGroupBox1"), 8, 298,
                        500, 80);
  QFont small = font();
  small.setPixelSize(11);
  TestGroupBox1->setFont(small);
  TestGroupBox1->setAccessibleName(QStringLiteral("Test panel"));
  TestLabel1 = Place(new QLabel(TestGroupBox1), QStringLiteral("TestLabel1"), 8, 20, 262, 22);
  auto button = [this](const QString& name, const QString& caption, int x, int y, int w) {
    return Place(new QPushButton(caption, TestGroupBox1), name, x, y, w, 24);
  };
  ReportButton1 = button(QStringLiteral("ReportButton1"), QStringLiteral("Report"), 274, 18, 68);
  LoadFButton1 = button(QStringLiteral("LoadFButton1"), QStringLiteral("LoadFiles"), 346, 18, 68);
  ListGroupsButton1 = button(QStringLiteral("ListGroupsButton1"), QStringLiteral("ListGroups"), 418, 18, 70);
  const QStringList lower[] = {{QStringLiteral("RegisterButton1"), QStringLiteral("Regist")},
                               {QStringLiteral("UnRegisterButton1"), QStringLiteral("UnRegister")},
                               {QStringLiteral("DelSrcFilesButton1"), QStringLiteral("DelSrc")},
                               {QStringLiteral("DesktopButton1"), QStringLiteral("Desktop")},
                               {QStringLiteral("DoGroupButton1"), QStringLiteral("DoGroup")},
                               {QStringLiteral("UnDoGroupButton1"), QStringLiteral("UnDoGr.")},
                               {QStringLiteral("NewDesignButton1"), QStringLiteral("NewDesign")}};
  // Addresses of the members, since the buttons do not exist yet and the loop fills them in.
  // Entries must stand in the same order as in the caption list, or a member would get another
  // button's caption.
  QPushButton** targets[] = {&RegisterButton1, &UnRegisterButton1, &DelSrcFilesButton1, &DesktopButton1,
                           &DoGroupButton1,  &UnDoGroupButton1,  &NewDesignButton1};
  // Each button is 66 wide with a gap of 3. The seventh starts at 8 + 6 * 69 = 422 and ends at
  // 488, inside the group box of 500.
  for (int i = 0; i < 7; ++i) *targets[i] = button(lower[i][0], lower[i][1], 8 + i * 69, 48, 66);
  connect(ReportButton1, &QPushButton::clicked, this, &TSetupMainForm::ReportButton1Click);
  connect(LoadFButton1, &QPushButton::clicked, this, &TSetupMainForm::LoadFButton1Click);
  connect(ListGroupsButton1, &QPushButton::clicked, this, &TSetupMainForm::ListGroupsButton1Click);
  connect(RegisterButton1, &QPushButton::clicked, this, &TSetupMainForm::RegisterButton1Click);
  connect(UnRegisterButton1, &QPushButton::clicked, this, &TSetupMainForm::UnRegisterButton1Click);
  connect(DesktopButton1, &QPushButton::clicked, this, &TSetupMainForm::DesktopButton1Click);
  connect(DoGroupButton1, &QPushButton::clicked, this, &TSetupMainForm::DoGroupButton1Click);
  connect(UnDoGroupButton1, &QPushButton::clicked, this, &TSetupMainForm::UnDoGroupButton1Click);
  connect(NewDesignButton1, &QPushButton::clicked, this, &TSetupMainForm::NewDesignButton1Click);
  connect(DelSrcFilesButton1, &QPushButton::clicked, this, &TSetupMainForm::DelSrcFilesButton1Click);
  TestGroupBox1->hide();
}

// QRect::right() is the last column inside the rectangle, hence the 1. The progress bar gives 507
// + 1 + 26 = 534.
int TSetupMainForm::layoutWidth() const { return ProgressBar1->geometry().right() + 1 + 26; }

// With the check box at y 250 the height is 342, or 420 with the test panel. That panel ends at
// 298 + 80 = 378, just above the button row, which then starts at 380.
int TSetupMainForm::layoutHeight(bool testPanel) const { return RunProgCheckBox1->y() + (testPanel ? 170 : 92); }

void TSetupMainForm::placeButtonPanel() { ButtonPanel->setGeometry(0, height() - 40, width(), 40); }

// The one place that moves the button row, so every change of height, such as by setClientHeight,
// carries it along.
void TSetupMainForm::resizeEvent(QResizeEvent* event) {
  placeButtonPanel();
  QWidget::resizeEvent(event);
}

InstallChoices TSetupMainForm::choices() const {
  InstallChoices c;
  c.target = PathEdit1->text();
  c.group = GroupEdit1->text();
  for (int i = 0; i < GroupsComboBox1->count(); ++i) c.listedGroups << GroupsComboBox1->itemText(i);
  c.skipGroup = SkipGroupCheckBox1->isChecked();
  // One check box for each run's option: the layout says which.
  c.runApplication = c.showLeftovers = RunProgCheckBox1->isChecked();
  c.askOverwrite = c.askDeleteShared = AskOverwriteCheckBox1->isChecked();
  c.askOverwriteEnabled = AskOverwriteCheckBox1->isEnabled();
  return c;
}

void TSetupMainForm::showChoices(const InstallChoices& c) {
  if (PathEdit1->text() != c.target) PathEdit1->setText(c.target);
  if (GroupEdit1->text() != c.group) GroupEdit1->setText(c.group);
  AskOverwriteCheckBox1->setChecked(c.askOverwrite);
  AskOverwriteCheckBox1->setEnabled(c.askOverwriteEnabled);
}

QColor TSetupMainForm::windowColor() const { return palette().color(QPalette::Window); }

// Changes one role in a copy of the palette and keeps the others. Child widgets inherit the colour
// unless they set that role themselves, so filled ones such as WelcomePanel follow the window.
void TSetupMainForm::setWindowColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  setPalette(p);
}

void TSetupMainForm::FormCreate() {
  // Passing this as context ends the connection with the window. The lambda's state is Qt's
  // application state and hides the member of that name.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) AppOnActivate();
  });
  setFixedSize(layoutWidth(), layoutHeight(false));
  // Needs the final size, so it follows setFixedSize.
  CentreOnScreen(this);
  DesignOpenLabel1->setToolTip(kVersionHint);
  // Covers y 55 to 245, from the path label down to the progress bar, which ends at 244. The Run
  // Program check box at y 250 stays in sight.
  WelcomePanel->setGeometry(Bevel1->x(), 55, Bevel1->width(), 190);
  setWindowColor(QApplication::palette().color(QPalette::Button));
  // This happens inside the constructor, before the window is shown.
  if (state.FirstParameter == QLatin1String("/d")) NewDesignButton1Click();
}

void TSetupMainForm::AppOnActivate() {
  // A hidden window must not be pulled to the front when the application becomes active.
  if (!isVisible()) return;
  raise();
  activateWindow();
}

// Reached from showEvent as well as from changeEvent, often for the same showing. The flag decides
// whether start-up still has to run, and it is not cleared here.
void TSetupMainForm::FormActivate() {
  if (state.FirstActivation) InitSetupWindow();
}

void TSetupMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing counts as the first activation, also where the platform reports none.
  QMetaObject::invokeMethod(this, &TSetupMainForm::FormActivate, Qt::QueuedConnection);
}

void TSetupMainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
  QWidget::changeEvent(event);
}

// Returning true swallows the event. Mouse events are acted on and then passed on; an access key
// is swallowed when the panel covers its field. The cast holds because both labels compared are
// QLabels with a buddy set in the constructor.
bool TSetupMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CprtLabel1 && event->type() == QEvent::MouseButtonRelease) CprtLabel1Click();
  if (watched == DesignOpenLabel1 && event->type() == QEvent::MouseButtonDblClick) DesignOpenLabel1DblClick();
  // An access key must not lead into a field the welcome panel hides.
  if ((watched == PathLabel1 || watched == GroupLabel1) && event->type() == QEvent::Shortcut &&
      coveredByWelcomePanel(static_cast<QLabel*>(watched)->buddy()))
    return true;
  return QWidget::eventFilter(watched, event);
}

bool TSetupMainForm::coveredByWelcomePanel(const QWidget* w) const {
  // isHidden() looks at the panel's own flag, so the answer is right even before the window is
  // shown. The panel and its contents do not count as covered.
  if (WelcomePanel->isHidden() || w == WelcomePanel || WelcomePanel->isAncestorOf(w)) return false;
  // Maps to window coordinates first, because a nested control's position counts from its parent.
  // A partial overlap is enough: PathEdit1 at y 82 is covered, RunProgCheckBox1 at y 250 is not.
  return WelcomePanel->geometry().intersects(QRect(w->mapTo(this, QPoint(0, 0)), w->size()));
}

// Without the panel Qt's own order applies. With it, the focus chain is walked from the current
// control, in either direction, to the next one that takes Tab, is enabled and can be seen.
bool TSetupMainForm::focusNextPrevChild(bool next) {
  if (WelcomePanel->isHidden()) return QWidget::focusNextPrevChild(next);
  // Tab passes over the fields the panel hides: the focus must stay where the user can see it.
  QWidget* const from = focusWidget() ? focusWidget() : this;
  for (QWidget* w = from;;) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    // The chain is a ring, so being back at the start means no other control qualifies; without
    // this test the loop would not end.
    if (w == from) return false;
    if (w != this && w->window() == this && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) &&
        w->isVisible() && w->isEnabled() && !coveredByWelcomePanel(w)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
}

void TSetupMainForm::ExitButton1Click() {
  QApplication::restoreOverrideCursor();
  if (state.InstallRunning || state.UninstallRunning) {
    QThread::yieldCurrentThread();
    state.StopRequest = true;
    SetEnabledWithReason(ExitButton1, false, QStringLiteral("The run is being stopped"));
    WarningBox(box::kStopRequested, QStringLiteral("Breaked by user."));
    return;
  }
  if (StartInstButton1->isEnabled()) {
    const int answer = AskChoice(
        question::kLeaveSetup,
        QStringLiteral("Setup is not complete.\r\n\r\nIf you quit the Setup program now, \r\nthe application will not be "
                       "installed. \r\n\r\nYou can Continue installing or Abort setup."),
        MsgKind::Confirmation, mbYes | mbAbort, {QStringLiteral("&Continue"), QStringLiteral("&Abort")});
    if (answer == mrAbort) close();
    return;
  }
  close();
}

void TSetupMainForm::closeEvent(QCloseEvent* event) {
  QApplication::restoreOverrideCursor();
  if (StartInstButton1->isEnabled()) {
    DelSrcFilesButton1Click();
    if (state.InstallRunning) {
      const int answer = MessageDlg(question::kUninstallUnfinished, windowTitle() + QStringLiteral("\r\n\r\n") +
                                                  QStringLiteral("INSTALLATION NOT COMPLETE OR WITH ERRORS !   ") +
                                                  QStringLiteral("\r\n\r\n") + QStringLiteral("Do you want to uninstall it?"),
                                              MsgKind::Error, mbYes | mbNo);
      if (answer == mrYes) {
        const QString installed = HostPath(QDir(PathEdit1->text()).filePath(QStringLiteral("setup.exe")));
        WindowHost host;
        if (IsRegularFileAt(installed)) RunProgram(installed, QStringLiteral("/u"), true, host);
      }
    }
  }
  event->accept();
  emit closed();
}

// Uncovers the fields for editing. The default choice has no such handler, so going back to it
// does not bring the panel back.
void TSetupMainForm::CustomInstallRadioButton1Click() {
  if (CustomInstallRadioButton1->isChecked()) WelcomePanel->hide();
}

void TSetupMainForm::ReportButton1Click() { ShowReport(); }

void TSetupMainForm::ReadmeButton1Click() {
  // Must precede showing: the window picks reading or editor mode from this flag, and the designer
  // may have left the text writable.
  ReadmeForm->Memo1->setReadOnly(true);
  dialogs().ShowModal(ReadmeForm);
  update();
}

void TSetupMainForm::CprtLabel1Click() {
  // The same limit as for the home page button, so caption line and button work for the same
  // hints. ReadmeForm must exist, though it need not be shown.
  if (ReadmeForm->HomePageButton1->toolTip().size() > 9) ReadmeForm->HomePageButton1Click();
}
