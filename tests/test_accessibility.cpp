// Keyboard and screen-reader access to the installer's windows: every control a user can reach
// has a name and a role, labels lead to their fields, the clickable labels answer the keyboard,
// and Tab follows the layout.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>

#include "base/TextFile.h"
#include "core/SetupData.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "platform/Process.h"
#include "support/InstallerWindows.h"
#include "widgets/AboutCommForm.h"
#include "widgets/QtDialogs.h"

namespace {

QByteArray Design(const QStringList& setupLines) {
  return JoinTextLines(BuildSetupImage(setupLines, {"+SETUP.EXE", "-SETDATA.EZZ"}));
}

void ShowActive(QWidget& w) {
  w.show();
  w.activateWindow();
  for (int i = 0; i < 200 && !w.isActiveWindow(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString Describe(QObject* o) {
  return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// The labels assistive technology finds for `field`.
QStringList LabelsOf(QWidget* field) {
  QStringList labels;
  for (const auto& [other, relation] : QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label))
    labels << other->text(QAccessible::Name);
  return labels;
}

// What a screen reader finds wrong in the tree below `root`: controls the keyboard reaches (and
// pictures and progress bars) without a name or a role, combo boxes announced by their first
// item only, disabled buttons that do not say why.
QStringList AccessProblems(QAccessibleInterface* root) {
  QStringList problems;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
    if (!iface || iface->state().invisible) return;
    auto* w = qobject_cast<QWidget*>(iface->object());
    if (w && w->isVisible()) {
      const bool reachable = (w->focusPolicy() & Qt::TabFocus) != 0;
      auto* label = qobject_cast<QLabel*>(w);
      const bool shows = qobject_cast<QProgressBar*>(w) || (label && !label->pixmap().isNull());
      const QString name = iface->text(QAccessible::Name);
      if ((reachable || shows) && name.trimmed().isEmpty()) problems << Describe(w) + ": no name";
      if ((reachable || shows) && iface->role() == QAccessible::NoRole) problems << Describe(w) + ": no role";
      // Where a combo box's name is its item (as on Linux), a label must say what it is for.
      if (auto* combo = qobject_cast<QComboBox*>(w); combo && name == combo->currentText() && LabelsOf(w).isEmpty())
        problems << Describe(w) + ": named by its item";
      if (qobject_cast<QAbstractButton*>(w) && !w->isEnabled() && iface->text(QAccessible::Description).isEmpty())
        problems << Describe(w) + ": disabled without a reason";
    }
    for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i));
  };
  walk(root);
  return problems;
}

// Labels with a buddy that is no reachable field of the same window, and mnemonics used twice.
QStringList BuddyProblems(QWidget* window) {
  QStringList problems;
  std::map<int, QString> mnemonics;
  auto mnemonic = [&](QWidget* w, const QString& text) {
    if (!w->isVisibleTo(window)) return;
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (key.isEmpty()) return;
    auto [it, fresh] = mnemonics.emplace(key[0].toCombined(), Describe(w));
    if (!fresh) problems << Describe(w) + ": mnemonic taken by " + it->second;
  };
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy()) {
      QWidget* field = label->buddy();
      if (field->window() != window) problems << Describe(label) + ": buddy in another window";
      if (!(field->focusPolicy() & Qt::TabFocus)) problems << Describe(label) + ": buddy takes no focus";
      if (!LabelsOf(field).contains(QString(label->text()).remove('&'))) problems << Describe(field) + ": not labelled by " + Describe(label);
      mnemonic(label, label->text());
    }
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) mnemonic(button, button->text());
  return problems;
}

}  // namespace

class AccessibilityTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    state.ExecutablePath = path("Setup.exe");
    SetLauncher([this](const LaunchRequest& r) {
      launches.push_back(r);
      return 0;
    });
  }
  void TearDown() override {
    SetLauncher({});
    InstallerWindowsTest::TearDown();
  }
  TSetupMainForm& start(const QStringList& changes, const QString& param = QString()) {
    QStringList lines = BuiltInSetupLines();
    WriteKey(lines, "ApplicName", "Demo");
    for (const QString& c : changes) WriteKey(lines, c.section('=', 0, 0), c.section('=', 1));
    writeFile("setdata.ezz", Design(lines));
    state.FirstParameter = param;
    state.HasFirstParameter = !param.isEmpty();
    state.FirstActivation = true;
    SetupMainForm->FormActivate();
    return *SetupMainForm;
  }
  std::vector<LaunchRequest> launches;
};

TEST_F(AccessibilityTest, EveryWindowNamesItsControls) {
  struct Case {
    const char* what;
    std::function<QWidget*()> open;
  };
  std::unique_ptr<StandardMessageDialog> message;
  const Case cases[] = {
      {"installer", [&] { return &start({"SpaceNeed=2048", "Homepage=http://example.org"}); }},
      {"installer in test mode", [&] { return &start({"SpaceNeed=2048"}, "/t"); }},
      {"installer over an installed application", [&] { return &start({"SpaceNeed=-2048"}); }},
      {"installer without setup data",
       [&] {
         QFile::remove(path("setdata.ezz"));
         state.FirstActivation = true;
         SetupMainForm->FormActivate();
         return SetupMainForm;
       }},
      {"installer with the welcome panel", [&] { return &start({"SpaceNeed=2048", "WelcomePanel=1"}); }},
      {"readme without a licence", [&] { return ReadmeForm; }},
      {"report", [&] { return AboutCommForm; }},
      {"background", [&] { return BackgroundForm; }},
      {"message dialog",
       [&] {
         message = std::make_unique<StandardMessageDialog>("Setup is not complete.", MsgKind::Confirmation,
                                                           mbYes | mbNo | mbCancel);
         return message.get();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* window = c.open();
    ShowActive(*window);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->text(QAccessible::Name).isEmpty());
    EXPECT_NE(root->role(), QAccessible::NoRole);
    EXPECT_EQ(AccessProblems(root), QStringList());
    EXPECT_EQ(BuddyProblems(window), QStringList());
    window->hide();
  }
}

TEST_F(AccessibilityTest, PicturesAndProgressSayWhatTheyShow) {
  TSetupMainForm& w = start({"SpaceNeed=2048"});
  for (QWidget* shown : std::initializer_list<QWidget*>{w.Image1, w.ProgressBar1}) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown);
    // A picture named by nothing, or a bar named by its percentage, says nothing to the listener.
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << qPrintable(Describe(shown));
    EXPECT_FALSE(iface->text(QAccessible::Name).contains('%')) << qPrintable(Describe(shown));
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.ProgressBar1)->role(), QAccessible::ProgressBar);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Image1)->role(), QAccessible::Graphic);
}

TEST_F(AccessibilityTest, AltAndTheLabelLetterReachTheField) {
  TSetupMainForm& w = start({"SpaceNeed=2048"});
  ShowActive(w);
  struct Case {
    QLabel* label;
    QWidget* field;
  } cases[] = {{w.PathLabel1, w.PathEdit1}, {w.GroupLabel1, w.GroupEdit1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(Describe(c.label)));
    ASSERT_EQ(c.label->buddy(), c.field);
    const QKeySequence key = QKeySequence::mnemonic(c.label->text());
    ASSERT_FALSE(key.isEmpty());
    w.ExitButton1->setFocus();
    QTest::keyClick(&w, key[0].key(), Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), c.field);
    // The field's own name is the label's text without the marker.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.field)->text(QAccessible::Name),
              QString(c.label->text()).remove('&'));
  }
}

TEST_F(AccessibilityTest, EnterAndSpaceOnTheDesignLabelDoWhatTheDoubleClickDoes) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    newMainWindow();
    TSetupMainForm& w = start({"SpaceNeed=2048", "WelcomePanel=1"});
    ShowActive(w);
    ASSERT_TRUE(w.EditDesignButton1->isHidden());
    ASSERT_FALSE(w.WelcomePanel->isHidden());
    EXPECT_EQ(w.DesignOpenLabel1->focusPolicy(), Qt::StrongFocus);
    w.DesignOpenLabel1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.DesignOpenLabel1);
    QTest::keyClick(w.DesignOpenLabel1, key);
    EXPECT_FALSE(w.EditDesignButton1->isHidden());
    EXPECT_TRUE(w.WelcomePanel->isHidden());
  }
}

TEST_F(AccessibilityTest, EnterAndSpaceOnTheCaptionLineOpenTheHomePage) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    newMainWindow();
    launches.clear();
    TSetupMainForm& w = start({"SpaceNeed=2048", "Homepage=http://example.org/a b"});
    ShowActive(w);
    EXPECT_EQ(w.CprtLabel1->focusPolicy(), Qt::StrongFocus);
    w.CprtLabel1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.CprtLabel1);
    QTest::keyClick(w.CprtLabel1, key);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_TRUE(launches[0].argv.contains("http://example.org/a b"));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(w.CprtLabel1)->text(QAccessible::Description).isEmpty());
  }
  // Without a home page the line is no link: Tab passes it by and keys do nothing.
  newMainWindow();
  launches.clear();
  TSetupMainForm& w = start({"SpaceNeed=2048", "Homepage=http://ab"});
  EXPECT_EQ(w.CprtLabel1->focusPolicy(), Qt::NoFocus);
  QTest::keyClick(w.CprtLabel1, Qt::Key_Return);
  EXPECT_TRUE(launches.empty());
}

TEST_F(AccessibilityTest, ReportWindowLinksAnswerTheKeyboard) {
  ShowActive(*AboutCommForm);
  for (QLabel* link : {AboutCommForm->WebLabel1, AboutCommForm->MailLabel1}) {
    SCOPED_TRACE(qPrintable(Describe(link)));
    launches.clear();
    link->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key_Space);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_TRUE(launches[0].argv.contains(link->text()));
  }
}

TEST_F(AccessibilityTest, TabFollowsTheLayout) {
  TSetupMainForm& w = start({"SpaceNeed=2048", "WelcomePanel=1", "Homepage=http://example.org"});
  ShowActive(w);
  QStringList order;
  QWidget* first = w.DesignOpenLabel1;
  QWidget* next = first;
  do {
    if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) && next->window() == &w)
      order << next->objectName();
    next = next->nextInFocusChain();
  } while (next != first);
  EXPECT_EQ(order, QStringList({"DesignOpenLabel1", "DefaultInstallRadioButton1", "CustomInstallRadioButton1",
                                "PathEdit1", "TargetComboBox1", "AskOverwriteCheckBox1", "GroupEdit1",
                                "GroupsComboBox1", "SkipGroupCheckBox1", "RunProgCheckBox1", "CprtLabel1",
                                "StartInstButton1", "ReadmeButton1", "ExitButton1"}));
}

TEST_F(AccessibilityTest, DisabledButtonsSayWhy) {
  struct Case {
    const char* what;
    QStringList changes;
    QPushButton* TSetupMainForm::*disabled;
    QPushButton* TSetupMainForm::*enabled;
  } cases[] = {
      {"installing", {"SpaceNeed=2048"}, &TSetupMainForm::UninstallButton1, &TSetupMainForm::StartInstButton1},
      {"uninstalling", {"SpaceNeed=-2048"}, &TSetupMainForm::StartInstButton1, &TSetupMainForm::UninstallButton1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newMainWindow();
    TSetupMainForm& w = start(c.changes);
    ASSERT_FALSE((w.*c.disabled)->isEnabled());
    ASSERT_TRUE((w.*c.enabled)->isEnabled());
    EXPECT_FALSE((w.*c.disabled)->accessibleDescription().isEmpty());
    // Once enabled the reason goes away.
    EXPECT_TRUE((w.*c.enabled)->accessibleDescription().isEmpty());
  }
  state.SourceDir = path();
  ReadmeForm->show();
  EXPECT_FALSE(ReadmeForm->ReadLicenseButton1->isEnabled());
  EXPECT_FALSE(ReadmeForm->ReadLicenseButton1->accessibleDescription().isEmpty());
  ReadmeForm->hide();
  writeFile("License.txt", "terms");
  ReadmeForm->show();
  EXPECT_TRUE(ReadmeForm->ReadLicenseButton1->isEnabled());
  EXPECT_TRUE(ReadmeForm->ReadLicenseButton1->accessibleDescription().isEmpty());
}

TEST_F(AccessibilityTest, ReadmeTextIsNamedAfterTheShownFile) {
  state.SourceDir = path();
  writeFile("License.txt", "terms");
  ReadmeForm->show();
  QAccessibleInterface* memo = QAccessible::queryAccessibleInterface(ReadmeForm->Memo1);
  EXPECT_EQ(memo->text(QAccessible::Name), "Readme.txt");
  ReadmeForm->ReadLicenseButton1->click();
  EXPECT_EQ(memo->text(QAccessible::Name), "License.txt");
}
