// The report window following the report log, and the real message dialog.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "core/ReportLog.h"
#include "support/InstallerWindows.h"
#include "widgets/AboutCommForm.h"
#include "widgets/QtDialogs.h"

class ReportTest : public InstallerWindowsTest {};

TEST_F(ReportTest, CommandsAndPlainLines) {
  Report(QStringLiteral("first"));
  Report(QStringLiteral("S"));
  Report(QStringLiteral("C"));
  Report(QStringLiteral("s "));
  Report(QString());
  Report(QStringLiteral("a\r\n\r\nb"));
  EXPECT_EQ(ReportLines(), (QStringList{"first", "S", "C", "s ", "", "a", "", "b"}));
  EXPECT_FALSE(AboutCommForm->isVisible());

  Report(QStringLiteral("s"));
  EXPECT_TRUE(AboutCommForm->isVisible());
  EXPECT_EQ(ReportLines().size(), 8);

  AboutCommForm->Panel1->show();
  AboutCommForm->resize(300, 200);
  Report(QStringLiteral("c"));
  EXPECT_TRUE(ReportLines().isEmpty());
  EXPECT_TRUE(AboutCommForm->Panel1->isHidden());
  EXPECT_EQ(AboutCommForm->size(), QSize(600, 400));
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

