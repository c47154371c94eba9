// The windows on the platform the session gives: offscreen in the test run, at scale factors 1.5
// and 2 in its other runs, and on Wayland under a compositor in the test command. Every window
// maps, shows every control whole, takes keys, and the example installs by keys alone. With
// $KORVEX_SCREENSHOTS set, what each window shows is saved there (grabbed by the program itself,
// which works where no screenshot tool can reach the screen).
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "platform/SpecialFolders.h"
#include "support/InstallerWindows.h"
#include "widgets/AboutCommForm.h"
#include "widgets/QtDialogs.h"

namespace {

// The text a control shows, without its mnemonic marker.
QString Shown(QString text) { return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&'); }

// The controls of `window` that are not shown whole: outside their parent, or too narrow or too
// low for their one-line text.
QStringList ClippedControls(QWidget* window) {
  QStringList clipped;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->isWindow()) continue;
    // What scrolls is not cut off, only out of view.
    bool scrolled = false;
    for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
      if (qobject_cast<QAbstractScrollArea*>(up)) scrolled = true;
    if (scrolled) continue;
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (!w->parentWidget()->rect().contains(w->geometry()))
      clipped << name + QStringLiteral(" lies outside its parent");
    const QFontMetrics metrics = w->fontMetrics();
    QString text;
    int room = 0;
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull() &&
                                                 label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text())) {
      text = Shown(label->text());
      room = label->contentsRect().width() - 2 * label->margin() - label->indent() * (label->indent() > 0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      // Where the style draws the text: inside the frame of a push button, beside the indicator
      // of a check box or radio button.
      text = Shown(button->text());
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QStyle::SubElement contents = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                          : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                            : QStyle::SE_PushButtonContents;
      room = w->style()->subElementRect(contents, &option, w).width();
    }
    for (const QString& line : text.split('\n'))
      if (!line.isEmpty() && metrics.horizontalAdvance(line) > room)
        clipped << name + QStringLiteral(" cuts off \"") + line + QStringLiteral("\"");
    if (!text.isEmpty() && metrics.height() * text.count('\n') + metrics.ascent() > w->height())
      clipped << name + QStringLiteral(" is too low for its text");
  }
  return clipped;
}

// Shows `w` and waits until the platform has mapped it.
bool Map(QWidget& w) {
  w.show();
  w.raise();
  w.activateWindow();
  return QTest::qWaitForWindowExposed(&w, 10000);
}

// Maps `w` and waits until it has the keyboard, which a compositor gives when it likes.
bool MapWithKeyboard(QWidget& w) {
  if (!Map(w)) return false;
  for (int i = 0; i < 1000 && !w.isActiveWindow(); ++i) QTest::qWait(10);
  return w.isActiveWindow();
}

// Presses a key in `w` as the keyboard does (through its window) until `done` holds: a compositor
// may move the keyboard away for a moment while windows come and go, as a user may find a key
// press lost. False when five presses did not do it.
bool Press(QWidget& w, Qt::Key key, Qt::KeyboardModifiers modifiers, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (int i = 0; i < 500 && !w.isActiveWindow(); ++i) QTest::qWait(10);
    QTest::keyClick(w.windowHandle(), key, modifiers);
    for (int i = 0; i < 50 && !done(); ++i) QTest::qWait(10);
    if (done()) return true;
  }
  return false;
}

void SaveScreenshot(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("KORVEX_SCREENSHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
  const QString file = dir + "/" + QGuiApplication::platformName() + "-scale" + scale + "-" + name + ".png";
  EXPECT_TRUE(w.grab().save(file)) << qPrintable(file);
}

}  // namespace

class PlatformWindowsTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    SetMachineWideOverride(false);
    layOutExample();
    writeFile("dist/Setup.exe", "#!/bin/sh\n");
    QFile::setPermissions(path("dist/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    state.ExecutablePath = path("dist/Setup.exe");
    SetupMainForm->FormActivate();
    state.FileDelay = 0;
  }
};

TEST_F(PlatformWindowsTest, EveryWindowMapsWithEveryControlWhole) {
  struct Case {
    const char* name;
    QWidget* window;
  } cases[] = {{"installer", SetupMainForm}, {"readme", ReadmeForm}, {"designer", DesignForm}, {"report", AboutCommForm}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Map(*c.window));
    EXPECT_EQ(ClippedControls(c.window), QStringList());
    SaveScreenshot(*c.window, c.name);
    // A window of fixed size keeps its contents at every scale: the logical size is the same.
    if (c.window == SetupMainForm) {
      EXPECT_EQ(c.window->minimumSize(), c.window->maximumSize());
    }
    c.window->hide();
  }
  // The uninstall layout of the installer window.
  writeFile("dist/setdata.ezz", readFile("dist/setdata.ezz").replace("SpaceNeed=2048", "SpaceNeed=-2048"));
  newMainWindow();
  state.FirstParameter = "/t";
  state.HasFirstParameter = true;
  ASSERT_TRUE(Map(*SetupMainForm));
  EXPECT_EQ(SetupMainForm->RunProgCheckBox1->text(), "Show Report");
  EXPECT_EQ(ClippedControls(SetupMainForm), QStringList());
  SaveScreenshot(*SetupMainForm, "uninstall");
}

TEST_F(PlatformWindowsTest, TheExampleInstallsByKeys) {
  TSetupMainForm& w = *SetupMainForm;
  ASSERT_TRUE(MapWithKeyboard(w)) << "the window never got the keyboard";

  // Alt+I reaches the target field, which takes typed text.
  const QString target = path("keys/Demo Notes");
  ASSERT_TRUE(Press(w, Qt::Key_I, Qt::AltModifier, [&w] { return QApplication::focusWidget() == w.PathEdit1; }));
  QTest::keyClick(w.PathEdit1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w.PathEdit1, target);
  EXPECT_EQ(w.PathEdit1->text(), target);

  dlg.answer(mrOk);   // the licence, accepted
  dlg.answer(mrYes);  // install this application
  dlg.answer(mrOk);   // "Installation done !"
  dlg.answer(mrNo);   // run the application
  // As a key from the keyboard goes: to the window, which hands it to the widget with the focus.
  // A mnemonic presses the button as a click would show it, a moment later.
  Press(w, Qt::Key_S, Qt::AltModifier, [this] { return !dlg.shown.empty(); });
  for (int i = 0; i < 500 && dlg.shown.size() < 4; ++i) QTest::qWait(10);
  QStringList shown;
  for (const ShownDialog& d : dlg.shown) shown << d.kind + ": " + d.text.left(40);
  EXPECT_EQ(dlg.shown.size(), 4u) << qPrintable(shown.join('\n'));
  for (const char* rel : {"Setup.exe", "notes.sh", "data/tips.txt", "setdata.ezz"})
    EXPECT_TRUE(QFileInfo(target + "/" + rel).isFile()) << rel;

  // The designer takes its keys too: F4 checks the space the design needs.
  DesignForm->hooks.EditReadme = [] {};
  ASSERT_TRUE(MapWithKeyboard(*DesignForm)) << "the designer never got the keyboard";
  DesignForm->DoWhatLabel1->clear();
  EXPECT_TRUE(Press(*DesignForm, Qt::Key_F4, Qt::NoModifier,
                    [] { return DesignForm->DoWhatLabel1->text().contains("kByte:"); }))
      << qPrintable(DesignForm->DoWhatLabel1->text());
  SaveScreenshot(*DesignForm, "designer-after-keys");
}

// On a compositor that leaves the title bar to the client (weston, GNOME), the installer window,
// the licence window and a question wear Qt's own decoration: the frame is larger than the
// contents, so there is a title bar to move the window by and a close button. Dialogs open over
// their window. Only on Wayland, where that is the client's work (the test command runs it under
// weston's desktop shell; its kiosk shell makes every window full-screen, without a frame).
TEST_F(PlatformWindowsTest, WindowsAndDialogsWearTheirDecorationOnWayland) {
  if (!QGuiApplication::platformName().startsWith("wayland")) GTEST_SKIP() << "not on Wayland";
  if (qEnvironmentVariable("KORVEX_WESTON_SHELL") == "kiosk") GTEST_SKIP() << "a kiosk shell shows windows full-screen";
  const auto decorated = [](QWidget& w) {
    // The decoration arrives with the compositor's first configure.
    for (int i = 0; i < 300 && w.frameGeometry().size() == w.size(); ++i) QTest::qWait(10);
    const QMargins m = w.windowHandle()->frameMargins();
    return m.top() > 0 && w.frameGeometry().height() > w.height() && w.frameGeometry().width() >= w.width();
  };
  ASSERT_TRUE(Map(*SetupMainForm));
  EXPECT_TRUE(decorated(*SetupMainForm)) << "installer";
  SaveScreenshot(*SetupMainForm, "decorated-installer");

  QtDialogs real;
  struct Seen {
    bool decorated = false;
    QWindow* over = nullptr;
  };
  // Looks at the window in front once it is up, then closes it as its close button would.
  const auto inspectFront = [&](Seen* seen, const char* name) {
    QTimer::singleShot(0, [&, seen, name] {
      QWidget* front = nullptr;
      for (int i = 0; i < 500 && !(front = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
      if (!front) return;
      if (!QTest::qWaitForWindowExposed(front, 10000)) return;
      seen->decorated = decorated(*front);
      seen->over = front->windowHandle()->transientParent();
      SaveScreenshot(*front, name);
      front->close();
    });
  };
  Seen licence, question;
  ReadmeForm->setWindowTitle("Ask");
  inspectFront(&licence, "decorated-licence");
  real.ShowModal(ReadmeForm);
  EXPECT_TRUE(licence.decorated) << "licence";
  EXPECT_EQ(licence.over, SetupMainForm->windowHandle());
  inspectFront(&question, "decorated-question");
  real.MessageDlg("Install this application?", MsgKind::Confirmation, mbYes | mbNo, {});
  EXPECT_TRUE(question.decorated) << "question";
  EXPECT_EQ(question.over, SetupMainForm->windowHandle());
}
