// The report log as a model, the message boxes over Dialogs and Pause: all without a window.
#include <QFile>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

#include "core/RunHost.h"
#include "core/Pause.h"
#include "core/ReportLog.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

class ReportLogTest : public SandboxTest {};

TEST_F(ReportLogTest, TypedCallsAndPlainLines) {
  Report(QStringLiteral("first"));
  Report(QStringLiteral("S"));
  Report(QStringLiteral("C"));
  Report(QStringLiteral("s "));
  Report(QString());
  Report(QStringLiteral("a\r\n\r\nb"));
  EXPECT_EQ(ReportLines(), (QStringList{"first", "S", "C", "s ", "", "a", "", "b"}));
  // No report window: showing changes nothing and the log is kept.
  ShowReport();
  EXPECT_EQ(ReportLines().size(), 8);
  ClearReport();
  EXPECT_TRUE(ReportLines().isEmpty());
}

// What used to be the log's commands is text like any other, whoever writes it: a run's line, a
// line of a program's output, a file's line. Nothing is shown, cleared or read in its place.
TEST_F(ReportLogTest, CommandLikeTextsAreLines) {
  writeFile(QStringLiteral("secret.txt"), "secret\n");
  struct Observed : ReportLogObserver {
    int shown = 0, cleared = 0, replaced = 0;
    QStringList added;
    void ReportLinesAdded(const QStringList& lines) override { added += lines; }
    void ReportCleared() override { ++cleared; }
    void ReportReplaced(const QStringList&) override { ++replaced; }
    void ReportShowRequested() override { ++shown; }
  } observed;
  reportLog().setObserver(&observed);
  DialogsRunHost host;
  const QStringList texts{"kept", "s", "c", "f=secret.txt", "f=" + path("secret.txt"), "f="};
  const std::function<void(const QString&)> writers[] = {
      [](const QString& t) { Report(t); },
      [&host](const QString& t) { host.ReportLine(t); },
      [](const QString& t) { reportLog().Add(t); },
  };
  for (const auto& write : writers) {
    ClearReport();
    observed = {};
    for (const QString& t : texts) write(t);
    EXPECT_EQ(ReportLines(), texts);
    EXPECT_EQ(observed.added, texts);
    EXPECT_EQ(observed.shown + observed.cleared + observed.replaced, 0);
  }
  // A file whose lines read like commands is loaded as text too.
  writeFile(QStringLiteral("zip-output.txt"), "c\ns\nf=secret.txt\n");
  host.ReplaceReportWith(path("zip-output.txt"));
  EXPECT_EQ(ReportLines(), (QStringList{"c", "s", "f=secret.txt"}));
  EXPECT_EQ(observed.replaced, 1);
  EXPECT_EQ(observed.cleared + observed.shown, 0);
  reportLog().setObserver(nullptr);
}

// An empty line is a line also at the start of the log, where the memo cannot show it yet.
TEST_F(ReportLogTest, EmptyLinesAtTheStartOfTheLogCount) {
  writeFile(QStringLiteral("one-empty-line.txt"), "\r\n");
  const struct {
    std::function<void()> write;
    QStringList lines;
  } cases[] = {
      {[] { Report(""); }, {""}},
      {[] { Report(""); Report("x"); }, {"", "x"}},
      {[] { Report(""); Report(""); Report("x"); }, {"", "", "x"}},
      {[] { Report(""); Report("\r\nx"); }, {"", "", "x"}},
      {[] { Report(""); ClearReport(); }, {}},
      {[] { ReplaceReportWith("one-empty-line.txt"); Report("x"); }, {"", "x"}},
  };
  for (const auto& c : cases) {
    ClearReport();
    c.write();
    EXPECT_EQ(ReportLines(), c.lines) << qPrintable(c.lines.join('|'));
  }
}

TEST_F(ReportLogTest, LoadsAFileOrLeavesTheLog) {
  Report(QStringLiteral("kept"));
  ReplaceReportWith(path(QStringLiteral("missing.txt")));
  EXPECT_EQ(ReportLines(), QStringList{"kept"});

  writeFile(QStringLiteral("out.txt"), "one\r\ntwo\nthree");
  ReplaceReportWith(QStringLiteral("out.txt"));
  EXPECT_EQ(ReportLines(), (QStringList{"one", "two", "three"}));

  // Only a regular file is loaded: a FIFO would block the report for ever.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("zip.log"))).constData(), 0600), 0);
  ReplaceReportWith(QStringLiteral("zip.log"));
  EXPECT_EQ(ReportLines(), (QStringList{"one", "two", "three"}));
}

// A run's boxes: the standard captions, the text with two blanks, a warning's log line before its
// box and an error's after it, and the errors counted by the host.
TEST_F(ReportLogTest, MessageBoxesAndTheirLogLines) {
  DialogsRunHost host;
  const auto tell = [&host](TellKind kind, const QString& text) { host.Tell({box::kInstallationDone, kind, text}); };
  dlg.answer(mrOk);
  tell(TellKind::Information, QStringLiteral("hello"));
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().caption, "SETUP Info");
  EXPECT_EQ(dlg.last().text, "hello  ");
  EXPECT_TRUE(ReportLines().isEmpty());

  dlg.answer(mrOk);
  tell(TellKind::Warning, QString());
  EXPECT_EQ(dlg.last().caption, "SETUP Warning");
  EXPECT_EQ(dlg.last().text, "Error !  ");
  EXPECT_TRUE(ReportLines().isEmpty());

  QStringList logWhileShown;
  dlg.onShow = [&](const ShownDialog&) { logWhileShown = ReportLines(); };
  dlg.answer(mrOk);
  tell(TellKind::Warning, QStringLiteral("x"));
  EXPECT_EQ(logWhileShown, QStringList{"** x"});
  EXPECT_EQ(ReportLines(), QStringList{"** x"});
  EXPECT_EQ(host.ErrorsTold(), 0);
  EXPECT_EQ(host.WarningsTold(), 2);

  // The error line is written only after the box has been closed.
  dlg.answer(mrOk);
  tell(TellKind::Error, QStringLiteral("bad"));
  EXPECT_EQ(logWhileShown, QStringList{"** x"});
  EXPECT_EQ(host.ErrorsTold(), 1);
  EXPECT_EQ(dlg.last().caption, "SETUP Error");
  EXPECT_EQ(dlg.last().text, "bad  ");
  EXPECT_EQ(ReportLines(), (QStringList{"** x", "** bad"}));

  dlg.answer(mrOk);
  tell(TellKind::Error, QString());
  EXPECT_EQ(dlg.last().text, "  ");
  EXPECT_EQ(ReportLines().last(), "** ");

  // A box of its own caption shows its text as it is.
  dlg.answer(mrOk);
  host.Tell({box::kInstallationDone, TellKind::Information, QStringLiteral("Done !   "), QStringLiteral("SETUP")});
  EXPECT_EQ(dlg.last().caption, "SETUP");
  EXPECT_EQ(dlg.last().text, "Done !   ");
}

TEST_F(ReportLogTest, AskChoiceRelabelsButtonsAndKeepsTheirResults) {
  const MsgButtons yesAbort = mbYes | mbAbort;
  const QStringList captions{"&Continue", "&Abort"};
  dlg.answer(mrYes);
  EXPECT_EQ(dialogs().MessageDlg("go on?", MsgKind::Confirmation, yesAbort, captions), mrYes);
  EXPECT_EQ(dlg.last().buttons, captions);

  // Esc does nothing without Cancel, No or OK; the close box gives Cancel.
  dlg.answer(Answer::Escape());
  dlg.answer(Answer::CloseBox());
  EXPECT_EQ(dialogs().MessageDlg("go on?", MsgKind::Confirmation, yesAbort, captions), mrCancel);

  dlg.answer(Answer::Enter());
  EXPECT_EQ(dialogs().MessageDlg("?", MsgKind::Confirmation, mbYes | mbNo | mbCancel, {"&Old Dir.", "&New Dir."}), mrYes);
  EXPECT_EQ(dlg.last().buttons, (QStringList{"&Old Dir.", "&New Dir.", "Cancel"}));
}

TEST(MessageDialogRules, DefaultAndEscapeButtons) {
  struct Case {
    MsgButtons buttons;
    int enter;
    int escape;
  } cases[] = {
      {mbYes | mbNo, mrYes, mrNo},
      {mbOK | mbCancel, mrOk, mrCancel},
      {mbYes | mbNo | mbCancel, mrYes, mrCancel},
      {mbYes | mbAbort, mrYes, mrNone},
      {mbAbort | mbRetry | mbIgnore, mrRetry, mrNone},
      {mbOK, mrOk, mrOk},
      {mbIgnore, mrNone, mrNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageDlgDefaultResult(c.buttons), c.enter) << c.buttons;
    EXPECT_EQ(MessageDlgEscapeResult(c.buttons), c.escape) << c.buttons;
  }
}

// Nobody to answer: each box takes its safest button, the standard dialog what Esc gives (Cancel
// when Esc does nothing), the rest is cancelled; every text is told with its caption and icon.
TEST(UnansweredDialogRules, SafestAnswers) {
  struct Told {
    QString caption, text;
    BoxIcon icon;
  };
  struct Recording : UnansweredDialogs {
    std::vector<Told> told;
    void Write(const QString& caption, const QString& text, BoxIcon icon) override { told.push_back({caption, text, icon}); }
  } d;

  const struct {
    BoxButtons buttons;
    int result;
  } boxes[] = {
      {BoxButtons::Ok, mrOk},           {BoxButtons::OkCancel, mrCancel},    {BoxButtons::YesNo, mrNo},
      {BoxButtons::YesNoDefaultNo, mrNo}, {BoxButtons::YesNoCancel, mrCancel}, {BoxButtons::RetryCancel, mrCancel},
      {BoxButtons::AbortRetryIgnore, mrAbort},
  };
  for (const auto& c : boxes) {
    EXPECT_EQ(d.MessageBox("text", "Caption", BoxIcon::Warning, c.buttons), c.result) << int(c.buttons);
    EXPECT_EQ(d.told.back().caption, "Caption");
    EXPECT_EQ(d.told.back().icon, BoxIcon::Warning);
  }

  const struct {
    MsgKind kind;
    MsgButtons buttons;
    int result;
    BoxIcon icon;
  } messages[] = {
      {MsgKind::Warning, mbYes | mbNo, mrNo, BoxIcon::Warning},
      {MsgKind::Error, mbOK, mrOk, BoxIcon::Error},
      {MsgKind::Information, mbOK | mbCancel, mrCancel, BoxIcon::Information},
      {MsgKind::Confirmation, mbYes | mbAbort, mrCancel, BoxIcon::Question},
      {MsgKind::Custom, mbAbort | mbRetry | mbIgnore, mrCancel, BoxIcon::None},
  };
  for (const auto& c : messages) {
    EXPECT_EQ(d.MessageDlg("a\r\nb", c.kind, c.buttons, {"&Go"}), c.result) << c.buttons;
    EXPECT_EQ(d.told.back().caption, MsgKindCaption(c.kind));
    EXPECT_EQ(d.told.back().text, "a\r\nb");
    EXPECT_EQ(d.told.back().icon, c.icon);
  }

  QString value = "kept";
  EXPECT_FALSE(d.InputQuery("c", "p", value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(d.OpenFileName({}), "");
  EXPECT_EQ(d.SaveFileName({}), "");
  EXPECT_EQ(d.BrowseFolder("c", "/", true), "");
  EXPECT_FALSE(d.PickColor(Qt::red, {}).isValid());
  EXPECT_EQ(d.ShowModal(nullptr), mrCancel);
}

class PauseTest : public SandboxTest {};

TEST_F(PauseTest, SleepsInSixteenSlicesFrom64ms) {
  struct Case {
    int ms;
    std::vector<int> expected;
  } cases[] = {
      {0, {0}},
      {63, {63}},
      {64, std::vector<int>(16, 4)},
      {100, std::vector<int>(16, 6)},
      {150, std::vector<int>(16, 9)},
      {2800, std::vector<int>(16, 175)},
  };
  for (const Case& c : cases) {
    sleeps.clear();
    Pause(c.ms);
    EXPECT_EQ(sleeps, c.expected) << c.ms;
  }
}

TEST_F(PauseTest, HandlesPendingEventsWhileWaiting) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  Pause(10);
  EXPECT_TRUE(ran);
}
