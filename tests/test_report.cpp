// The report window following the report log, and the real message dialog.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "core/ReportLog.h"
#include "support/InstallerWindows.h"
#include "widgets/AboutCommForm.h"
#include "widgets/QtDialogs.h"

class ReportTest : public InstallerWindowsTest {};

// Showing shows the window, clearing also hides its information panel; the old command letters in
// any form are lines.
TEST_F(ReportTest, TypedCallsReachTheWindow) {
  for (const char* line : {"first", "S", "C", "s ", "s", "c"}) Report(line);
  EXPECT_FALSE(AboutCommForm->isVisible());

  ShowReport();
  EXPECT_TRUE(AboutCommForm->isVisible());
  EXPECT_EQ(AboutCommForm->TestMemo1->toPlainText(), "first\nS\nC\ns \ns\nc");

  AboutCommForm->Panel1->show();
  AboutCommForm->resize(300, 200);
  ClearReport();
  EXPECT_TRUE(ReportLines().isEmpty());
  EXPECT_TRUE(AboutCommForm->Panel1->isHidden());
  EXPECT_EQ(AboutCommForm->size(), QSize(600, 400));
}

// A modal window (the designer runs as one) blocks every other window. The report shown while one
// is open still takes the user's keys, whether it was already up or not, and is not modal itself.
TEST_F(ReportTest, ShownReportTakesKeysWhileAModalWindowIsOpen) {
  for (int i = 0; i < 60; ++i) Report(QStringLiteral("line %1").arg(i));
  const QString shownText = AboutCommForm->TestMemo1->toPlainText();
  // Ctrl+A through the window system's path, where a blocked window drops it.
  const auto selectsAll = [] {
    QPlainTextEdit* memo = AboutCommForm->TestMemo1;
    memo->moveCursor(QTextCursor::Start);
    memo->setFocus();
    QTest::keyClick(AboutCommForm->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    return memo->textCursor().selectedText().size() == memo->toPlainText().size();
  };
  for (const bool upBefore : {false, true}) {
    SCOPED_TRACE(upBefore);
    AboutCommForm->hide();
    if (upBefore) ShowReport();
    {
      QDialog modal;
      modal.setWindowModality(Qt::ApplicationModal);
      modal.show();
      ASSERT_EQ(QApplication::activeModalWidget(), &modal);

      ShowReport();
      ASSERT_TRUE(AboutCommForm->isVisible());
      EXPECT_TRUE(selectsAll());
      EXPECT_EQ(AboutCommForm->windowModality(), Qt::NonModal);
      EXPECT_EQ(QApplication::activeModalWidget(), &modal);
      EXPECT_EQ(AboutCommForm->TestMemo1->toPlainText(), shownText);
    }
    // The modal window is gone; the report stays and still works.
    EXPECT_TRUE(AboutCommForm->isVisible());
    EXPECT_TRUE(selectsAll());
    ShowReport();
    EXPECT_TRUE(selectsAll());
  }
}

// The report and the message boxes open over the window that opened them: their transient
// parent, and the report centred over it (the box is centred by its own dialog code).
TEST_F(ReportTest, ReportAndMessagesOpenOverTheirWindow) {
  QWidget owner;
  owner.setGeometry(40, 60, 900, 700);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  ShowReport();
  ASSERT_TRUE(AboutCommForm->isVisible());
  EXPECT_EQ(AboutCommForm->windowHandle()->transientParent(), owner.windowHandle());
  const QPoint offCentre = AboutCommForm->frameGeometry().center() - owner.frameGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
  AboutCommForm->hide();

  QtDialogs dialogs;
  QWindow* boxParent = nullptr;
  QWindow* dlgParent = nullptr;
  const auto closeFront = [](QWindow** parent) {
    QTimer::singleShot(0, [parent] {
      QWidget* front = QApplication::activeModalWidget();
      ASSERT_TRUE(front);
      *parent = front->windowHandle()->transientParent();
      front->close();
    });
  };
  closeFront(&boxParent);
  dialogs.MessageBox("text", "caption", BoxIcon::Question, BoxButtons::YesNo);
  EXPECT_EQ(boxParent, owner.windowHandle());
  closeFront(&dlgParent);
  dialogs.MessageDlg("text", MsgKind::Confirmation, mbYes | mbNo, {});
  EXPECT_EQ(dlgParent, owner.windowHandle());
}

// The real dialog: button order, relabelling, keys and the close box.
TEST(StandardMessageDialogTest, KeysCloseBoxAndButtons) {
  auto run = [](MsgButtons buttons, const std::function<void(StandardMessageDialog&)>& act) {
    StandardMessageDialog d(QStringLiteral("text"), MsgKind::Confirmation, buttons);
    d.relabel({"&Continue"});
    QTimer::singleShot(0, &d, [&] { act(d); });
    return d.exec();
  };
  auto key = [](StandardMessageDialog& d, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&d, &press);
  };
  EXPECT_EQ(run(mbYes | mbAbort, [&](StandardMessageDialog& d) {
              EXPECT_EQ(d.pushButtons().size(), 2);
              EXPECT_EQ(d.pushButtons()[0]->text(), "&Continue");
              EXPECT_EQ(d.pushButtons()[1]->text(), "&Abort");
              key(d, Qt::Key_Escape);  // nothing happens
              EXPECT_TRUE(d.isVisible());
              d.pushButtons()[1]->click();
            }),
            mrAbort);
  EXPECT_EQ(run(mbYes | mbAbort, [](StandardMessageDialog& d) { d.close(); }), mrCancel);
  EXPECT_EQ(run(mbYes | mbNo, [&](StandardMessageDialog& d) { key(d, Qt::Key_Escape); }), mrNo);
  EXPECT_EQ(run(mbYes | mbNo, [&](StandardMessageDialog& d) { key(d, Qt::Key_Return); }), mrYes);
  EXPECT_EQ(run(mbOK | mbCancel, [&](StandardMessageDialog& d) { key(d, Qt::Key_Return); }), mrOk);
}


namespace {

// Lets the platform make the shown window active, as it is when a user types into it.
void WaitUntilActive(QWidget& window) {
  window.activateWindow();
  for (int i = 0; i < 200 && !window.isActiveWindow(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

// The keyboard as a user drives the dialog: keys go to the focused widget. Enter and Space press
// the focused button; Enter presses the default button only while no other button has the focus.
TEST(StandardMessageDialogTest, EnterAndSpacePressTheFocusedButton) {
  auto type = [](int k) {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? " " : "");
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, k == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(target, &press);
    if (QApplication::focusWidget() == target) QApplication::sendEvent(target, &release);
  };
  struct Case {
    const char* name;
    MsgButtons buttons;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {"Enter at once", mbYes | mbAbort, {Qt::Key_Return}, mrYes},
      {"Tab, Enter", mbYes | mbAbort, {Qt::Key_Tab, Qt::Key_Return}, mrAbort},
      {"Tab, keypad Enter", mbYes | mbAbort, {Qt::Key_Tab, Qt::Key_Enter}, mrAbort},
      {"Tab, Space", mbYes | mbAbort, {Qt::Key_Tab, Qt::Key_Space}, mrAbort},
      {"Tab twice, Enter", mbYes | mbNo | mbCancel, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, mrCancel},
      {"Space at once", mbOK | mbCancel, {Qt::Key_Space}, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandardMessageDialog d(QStringLiteral("text"), MsgKind::Confirmation, c.buttons);
    d.relabel({"&Continue", "&Abort"});
    QTimer::singleShot(0, &d, [&] {
      WaitUntilActive(d);
      for (int k : c.keys) type(k);
      if (d.isVisible()) d.done(-1);
    });
    EXPECT_EQ(d.exec(), c.result);
  }
}

// The focused button wears a frame around it, and the default look moves with the focus.
TEST(StandardMessageDialogTest, FocusedButtonIsFramed) {
  StandardMessageDialog d(QStringLiteral("text"), MsgKind::Confirmation, mbYes | mbAbort);
  QTimer::singleShot(0, &d, [&] {
    WaitUntilActive(d);
    QPushButton* yes = d.pushButtons()[0];
    QPushButton* abort = d.pushButtons()[1];
    auto* frame = d.findChild<QWidget*>("ButtonFocusFrame");
    EXPECT_TRUE(yes->hasFocus());
    if (!frame) {
      ADD_FAILURE() << "no focus frame";
      d.done(0);
      return;
    }
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->geometry().contains(yes->geometry()));
    EXPECT_GT(frame->width(), yes->width());
    abort->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(frame->geometry().contains(abort->geometry()));
    EXPECT_GT(frame->width(), abort->width());
    EXPECT_TRUE(abort->isDefault());
    EXPECT_FALSE(yes->isDefault());
    // The ring is drawn in the highlight colour just outside the button.
    const QImage image = d.grab().toImage();
    const QPoint outside = abort->geometry().topLeft() + QPoint(abort->width() / 2, -1);
    EXPECT_EQ(image.pixelColor(outside), d.palette().color(QPalette::Active, QPalette::Highlight));
    d.done(0);
  });
  d.exec();
}

// The system box: Enter takes the default button, closing the box never answers yes.
TEST(SystemMessageBoxTest, DefaultButtonAndClosing) {
  auto run = [](BoxButtons buttons, const std::function<void(QWidget*)>& act) {
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
    QtDialogs dialogs;
    return dialogs.MessageBox("text", "Korvex", BoxIcon::Question, buttons);
  };
  const auto enter = [](QWidget* box) {
    ASSERT_NE(box, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  };
  const auto closeBox = [](QWidget* box) {
    ASSERT_NE(box, nullptr);
    box->close();
  };
  EXPECT_EQ(run(BoxButtons::YesNo, enter), mrYes);
  EXPECT_EQ(run(BoxButtons::YesNoDefaultNo, enter), mrNo);
  EXPECT_EQ(run(BoxButtons::YesNo, closeBox), mrNo);
  EXPECT_EQ(run(BoxButtons::YesNoCancel, closeBox), mrCancel);
  EXPECT_EQ(run(BoxButtons::Ok, closeBox), mrOk);
}
