// The readme and licence window, the background screen's gradient and the report window's faces.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "core/Dialogs.h"
#include "core/ReportLog.h"
#include "core/StoredCaptions.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "support/Sandbox.h"
#include "widgets/AboutCommForm.h"
#include "widgets/WidgetHelpers.h"

// Runs the readme and licence window, the background screen and the report window as real widgets
// and compares what they show, return and write. Most window tests go through showModal(), which
// queues a lambda and then enters exec(); the lambda checks the visible window and has to close
// it, or exec() would not return. Memo1's read-only flag and the window title, both set before the
// window is shown, choose between viewer, licence question ("Ask") and editor. Files written to
// the sandbox beforehand supply the texts. The remaining tests call the line-fitting and gradient
// functions directly and follow the shared report log.
class ReadmeFormTest : public SandboxTest {
 protected:
  // The base set-up has to come first, because the form is built from `state` and the sandbox must
  // be ready by then.
  void SetUp() override {
    SandboxTest::SetUp();
    form = std::make_unique<TReadmeForm>(state);
  }
  void TearDown() override {
    // The form goes before the sandbox it was built on, so its destructor still finds that
    // surroundings intact.
    form.reset();
    SandboxTest::TearDown();
  }
  // Shows the window modally and runs `act` inside its event loop; returns the modal result.
  int showModal(const std::function<void()>& act) {
    // A zero timer fires once exec() runs the event loop, so `act` meets a window that is already
    // shown. Passing the form as context drops the call if the form is destroyed first.
    QTimer::singleShot(0, form.get(), act);
    return form->exec();
  }
  std::unique_ptr<TReadmeForm> form;
};

TEST_F(ReadmeFormTest, ViewerSwitchesBetweenTheTwoFiles) {
  writeFile("Readme.txt", "About the demo\r\nline 2\r\n");
  // The name is written in capitals while the window speaks of License.txt, so this also proves
  // that the file is found whatever its case.
  writeFile("LICENSE.TXT", "You may\r\n");
  form->Memo1->setReadOnly(true);
  const int result = showModal([&] {
    EXPECT_EQ(form->windowTitle(), "Readme.txt");
    // The file's CRLF pairs arrive as single line feeds, and the final line break does not add an
    // empty line to the memo.
    EXPECT_EQ(form->Memo1->toPlainText(), "About the demo\nline 2");
    EXPECT_EQ(form->ReadLicenseButton1->text(), "Read License.txt");
    EXPECT_TRUE(form->ReadLicenseButton1->isEnabled());
    EXPECT_EQ(form->AcceptButton1->text(), "&Accept and Continue");
    form->ReadLicenseButton1->click();
    EXPECT_EQ(form->windowTitle(), "License.txt");
    EXPECT_EQ(form->Memo1->toPlainText(), "You may");
    EXPECT_EQ(form->ReadLicenseButton1->text(), "Read Readme.txt");
    form->ReadLicenseButton1->click();
    EXPECT_EQ(form->windowTitle(), "Readme.txt");
    EXPECT_EQ(form->ReadLicenseButton1->text(), "Read License.txt");
    form->CloseButton1->click();
  });
  EXPECT_EQ(result, mrAbort);
}

TEST_F(ReadmeFormTest, ViewerWithoutFiles) {
  form->Memo1->setReadOnly(true);
  showModal([&] {
    // With neither file present the viewer explains what is missing, and the button for the other
    // file is disabled because there is nothing to switch to.
    EXPECT_EQ(form->Memo1->toPlainText(), "\n There is no information available: Readme.txt");
    EXPECT_FALSE(form->ReadLicenseButton1->isEnabled());
    form->close();
  });
}

TEST_F(ReadmeFormTest, LicenceQuestionAnswers) {
  writeFile("Readme.txt", "readme");
  writeFile("License.txt", "licence");
  // The key goes to the form itself and not to the focused child, so Escape is answered by the
  // window whichever control has the focus.
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &press);
  };
  // Escape has to count as the Quit button does (mrAbort), while the close box gives a different
  // answer (mrCancel); callers can tell the two apart.
  struct Case {
    const char* name;
    std::function<void()> answer;
    int result;
  } cases[] = {
      {"accept", [&] { form->AcceptButton1->click(); }, mrOk},
      {"quit", [&] { form->CloseButton1->click(); }, mrAbort},
      {"escape", [&] { key(Qt::Key_Escape); }, mrAbort},
      {"close box", [&] { form->close(); }, mrCancel},
  };
  for (const Case& c : cases) {
    // The same form is shown four times, and each showing replaces the title with a file name.
    // Without setting "Ask" again, the second round would open as a plain viewer on the readme.
    form->Memo1->setReadOnly(true);
    form->setWindowTitle("Ask");
    const int result = showModal([&] {
      EXPECT_EQ(form->windowTitle(), "License.txt") << c.name;
      EXPECT_EQ(form->Memo1->toPlainText(), "licence") << c.name;
      EXPECT_EQ(form->ReadLicenseButton1->text(), "Read Readme.txt") << c.name;
      c.answer();
    });
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST_F(ReadmeFormTest, LicenceQuestionWithoutLicenceCanBeAccepted) {
  form->Memo1->setReadOnly(true);
  form->setWindowTitle("Ask");
  // A missing licence leaves its name between two line breaks as the text, and the question can
  // still be answered with mrOk, so an absent file does not block the caller.
  EXPECT_EQ(showModal([&] {
              EXPECT_EQ(form->Memo1->toPlainText(), "\nLicense.txt\n");
              form->AcceptButton1->click();
            }),
            mrOk);
}

TEST_F(ReadmeFormTest, HomePageButtonNeedsTenCharacters) {
  for (const auto& [address, shown] : {std::pair<QString, bool>{"http://ab", false}, {"http://abc", true}}) {
    // The address reaches the form through the button's tooltip, and it is set before exec()
    // because visibility is decided when the window is shown.
    form->HomePageButton1->setToolTip(address);
    showModal([&] {
      EXPECT_EQ(form->HomePageButton1->isVisible(), shown) << qPrintable(address);
      form->close();
    });
  }
}

TEST_F(ReadmeFormTest, EditorSavesTheShownFile) {
  // A writable memo turns the same window into an editor, in which the accept button saves.
  form->Memo1->setReadOnly(false);
  showModal([&] {
    EXPECT_EQ(form->AcceptButton1->text(), "&Save");
    EXPECT_EQ(form->Memo1->toPlainText(), "\nReadme.txt\n");
    form->Memo1->setPlainText("New readme\nsecond");
    form->AcceptButton1->click();
    // Saving leaves the window open, unlike accepting in the viewer, so both files can be edited
    // in one showing.
    EXPECT_TRUE(form->isVisible());
    // Switching changes which file the next save writes: the second click on the save button must
    // go to License.txt and leave the readme as saved.
    form->ReadLicenseButton1->click();
    form->Memo1->setPlainText("Licence text");
    form->AcceptButton1->click();
    form->CloseButton1->click();
  });
  // Saving turns line feeds into CRLF and ends the last line too: "New readme\nsecond" becomes
  // "New readme\r\nsecond\r\n".
  EXPECT_EQ(readFile("Readme.txt"), "New readme\r\nsecond\r\n");
  EXPECT_EQ(readFile("License.txt"), "Licence text\r\n");
}

// Enter and Space press the focused button; Enter in the text presses nothing, since the window
// has no default button.
TEST_F(ReadmeFormTest, KeyboardPressesTheFocusedButton) {
  writeFile("Readme.txt", "readme");
  writeFile("License.txt", "licence");
  auto type = [](int key) {
    // Keys are sent to the widget that has the focus, as the window system would do; without one
    // there is nothing to press.
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    // Qt's buttons click on Space when the key is released, so the release is needed. It is left
    // out when the press has already closed the window or moved the focus.
    if (QApplication::focusWidget() == target) QApplication::sendEvent(target, &release);
  };
  struct Case {
    const char* name;
    std::vector<QWidget* TReadmeForm::*> focus;  // focused one after another, each then Enter
    int key;
    // A result of -1 means that no key closed the window and the test ended it through done(-1).
    int result;
    QString title;  // the caption when the window is left
  } cases[] = {
      {"Enter on Accept", {(QWidget * TReadmeForm::*)&TReadmeForm::AcceptButton1}, Qt::Key_Return, mrOk, "Readme.txt"},
      {"Space on Accept", {(QWidget * TReadmeForm::*)&TReadmeForm::AcceptButton1}, Qt::Key_Space, mrOk, "Readme.txt"},
      {"Enter on Quit", {(QWidget * TReadmeForm::*)&TReadmeForm::CloseButton1}, Qt::Key_Return, mrAbort, "Readme.txt"},
      {"Enter on the licence button, then in the text",
       {(QWidget * TReadmeForm::*)&TReadmeForm::ReadLicenseButton1, (QWidget * TReadmeForm::*)&TReadmeForm::Memo1},
       Qt::Key_Return, -1, "License.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->Memo1->setReadOnly(true);
    const int result = showModal([&] {
      form->activateWindow();
      // Activation arrives through the event loop, and hasFocus() is false in an inactive window.
      // The loop gives up after 200 rounds so that a missing window manager cannot hang the test.
      for (int i = 0; i < 200 && !form->isActiveWindow(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
      for (QWidget* TReadmeForm::*member : c.focus) {
        QWidget* target = form.get()->*member;
        target->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(target->hasFocus());
        type(c.key);
      }
      EXPECT_EQ(form->windowTitle(), c.title);
      // exec() would wait forever if the keys left the window open, as the last case expects them
      // to.
      if (form->isVisible()) form->done(-1);
    });
    EXPECT_EQ(result, c.result);
  }
}

// Long names wrap in their boxes and are cut with "…" only where two lines cannot hold them; the
// boxes keep one size, and their texts stay whole for the registration.
TEST_F(ReadmeFormTest, InformationBoxesWrapAndElide) {
  const QString product = "Demo Notes Professional Extended Edition";
  const QString producer =
      "Korvex examples and a publisher with an extraordinarily long corporate name Incorporated Worldwide";
  form->ApplicSText1->setText(product);
  form->VersionSText1->setText("1.0");
  form->ProducerSText1->setText(producer);
  form->Memo1->setReadOnly(true);
  showModal([&] {
    // The box with the short "1.0" is the yardstick: a long text must not stretch its own box.
    EXPECT_EQ(form->ApplicSText1->size(), form->VersionSText1->size());
    EXPECT_EQ(form->ProducerSText1->size(), form->VersionSText1->size());
    EXPECT_EQ(form->ApplicSText1->shownLines().size(), 2);
    // Joining the lines with a space gives back the whole name, so wrapping lost nothing but the
    // space at the break.
    EXPECT_EQ(form->ApplicSText1->shownLines().join(" "), product);
    EXPECT_FALSE(form->ApplicSText1->isElided());
    EXPECT_EQ(form->VersionSText1->shownLines(), QStringList{"1.0"});
    const QStringList lines = form->ProducerSText1->shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The added space shows that the first line ends at a word's end and not inside a word.
    EXPECT_TRUE(producer.startsWith(lines[0] + " "));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("\u2026")));
    EXPECT_EQ(form->ProducerSText1->effectiveToolTip(), producer);
    EXPECT_EQ(form->ProducerSText1->text(), producer);
    form->close();
  });
}

TEST(FitTextLines, WrapsAtWordsAndElidesWhatDoesNotFit) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  // The width holds "alpha beta gamma" with 2 pixels to spare, so a further " delta" does not fit.
  // Measuring with the same font keeps the cases independent of exact glyph sizes.
  const int width = metrics.horizontalAdvance("alpha beta gamma") + 2;
  const QString ellipsis = QString::fromUtf8("\u2026");
  struct Case {
    const char* name;
    QString text;
    // A limit of 0 is treated as 1: the "no room" case still expects one line, cut with an
    // ellipsis.
    int maxLines;
    // Without wrapping there is one line even if the limit allows 3.
    bool wrap;
    QStringList lines;  // an entry ending in "…" is checked for its start only
  } cases[] = {
      {"fits", "alpha beta", 2, true, {"alpha beta"}},
      {"wraps at a word", "alpha beta gamma delta", 2, true, {"alpha beta gamma", "delta"}},
      {"elides the last line", "alpha beta gamma delta epsilon zeta eta theta iota", 2, true,
       {"alpha beta gamma", "delta epsilon" + ellipsis}},
      {"one line without wrap", "alpha beta gamma delta", 3, false, {"alpha beta gamma" + ellipsis}},
      {"a word longer than the line", "alphabetagammadeltaepsilon zeta", 2, true, {"alphabetagamma" + ellipsis}},
      {"no room still shows a line", "alpha beta gamma delta", 0, true, {"alpha beta gamma" + ellipsis}},
      {"empty", "", 2, true, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList lines = FitTextLines(c.text, font, width, c.maxLines, c.wrap);
    // The sizes must agree before the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << qPrintable(lines.join("|"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      EXPECT_LE(metrics.horizontalAdvance(lines[i]), width);
      if (c.lines[i].endsWith(ellipsis)) {
        EXPECT_TRUE(lines[i].endsWith(ellipsis)) << qPrintable(lines[i]);
        // chopped(1) takes off the ellipsis and left(5) keeps five characters, so "delta epsilon…"
        // asks only for a line starting with "delta". Where exactly the cut falls depends on the
        // font.
        EXPECT_TRUE(lines[i].startsWith(c.lines[i].chopped(1).left(5))) << qPrintable(lines[i]);
      } else {
        EXPECT_EQ(lines[i], c.lines[i]);
      }
    }
  }
}

TEST(BackgroundGradient, BandsAndBlues) {
  // The counts agree with h / 5 + 1 in whole numbers: 4 gives 0 + 1, 5 gives 1 + 1 and 1000 gives
  // 200 + 1.
  EXPECT_EQ(GradientBandCount(4), 1);
  EXPECT_EQ(GradientBandCount(5), 2);
  EXPECT_EQ(GradientBandCount(1000), 201);
  EXPECT_EQ(GradientBandBlue(0, 1000), 255);
  EXPECT_EQ(GradientBandBlue(199, 1000), 2);
  EXPECT_EQ(GradientBandBlue(200, 1000), 0);
  // Heights smaller than one band and heights that are no multiple of five are included, since
  // rounding there could push the blue outside 0 to 255.
  for (int h : {1, 4, 5, 7, 480, 1081})
    for (int i = 0; i < GradientBandCount(h); ++i) {
      EXPECT_GE(GradientBandBlue(i, h), 0);
      EXPECT_LE(GradientBandBlue(i, h), 255);
    }
  // A height of zero must give full blue and not a division by zero.
  EXPECT_EQ(GradientBandBlue(0, 0), 255);
}

TEST(BackgroundForm, PaintsBlueToBlackAndClosesOnClicks) {
  TBackgroundForm form;
  // Without a maximised or full-screen state the form keeps the 200 by 100 size set next, on which
  // the pixel checks depend.
  form.setWindowState(Qt::WindowNoState);
  form.resize(200, 100);
  const QImage image = form.grab().toImage();
  // Bands are 5 rows high, so the bottom row 99 belongs to band 99 / 5 = 19.
  EXPECT_EQ(image.pixelColor(10, 99), QColor(0, 0, GradientBandBlue(19, 100)));
  EXPECT_EQ(image.pixelColor(199, 2), QColor(0, 0, 255));
  for (auto button : {Qt::RightButton}) {
    form.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    QApplication::sendEvent(&form, &press);
    EXPECT_FALSE(form.isVisible());
  }
  form.show();
  // The left button is answered on its release, the right one above on its press. The form is
  // shown again first because the earlier click hid it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&form, &release);
  EXPECT_FALSE(form.isVisible());
}

class ReportWindowTest : public SandboxTest {};

TEST_F(ReportWindowTest, InformationPanelAndLogFaces) {
  TAboutCommForm form;
  EXPECT_EQ(form.height(), 175);  // at first only the information panel
  form.show();
  EXPECT_EQ(form.ProgLabel->text(), "Korvex, ver. 5.17.0");
  EXPECT_EQ(form.CprtLabel->text(), StoredCaptionA());
  EXPECT_EQ(StoredCaptionA().size(), 45);
  EXPECT_EQ(StoredCaptionB().size(), 18);

  ClearReport();
  // No form is passed: ShowReport() finds the existing window, hides its information panel and
  // gives the space to the log.
  ShowReport();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Panel1->isHidden());
  EXPECT_EQ(form.size(), QSize(600, 400));
  EXPECT_GT(form.TestMemo1->height(), 300);
}

// The memo shows the log as it stands: lines written before the window existed, lines added
// later, a replaced log; and the log lives on without the window.
TEST_F(ReportWindowTest, MemoFollowsTheLog) {
  Report("");
  Report("before");
  auto form = std::make_unique<TAboutCommForm>();
  EXPECT_EQ(form->TestMemo1->toPlainText(), "\nbefore");
  // One call may carry several lines; the text is split at its CRLF.
  Report("a\r\nb");
  EXPECT_EQ(form->TestMemo1->toPlainText(), "\nbefore\na\nb");
  ClearReport();
  // An empty first line after clearing must still count as a line, so the memo reads "\nx" and not
  // "x".
  Report("");
  Report("x");
  EXPECT_EQ(form->TestMemo1->toPlainText(), "\nx");
  writeFile("log.txt", "one\r\ntwo");
  ReplaceReportWith("log.txt");
  EXPECT_EQ(form->TestMemo1->toPlainText(), "one\ntwo");
  form.reset();
  // With the window destroyed, the line must go to the log without touching the memo that is gone.
  Report("after");
  EXPECT_EQ(ReportLines(), (QStringList{"one", "two", "after"}));
}
