// Keyboard and screen-reader access to the installer's windows: every control a user can reach
// has a name and a role, labels lead to their fields, the clickable labels answer the keyboard,
// Tab follows the layout, and the focused control is plainly shown, in the windows and the dialogs
// they open.
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>

#include "base/TextFile.h"
#include "core/RunNames.h"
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

QByteArray DesignImage(const QStringList& setupLines) {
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

// The controls Tab (or Shift+Tab) visits from `first` on, until it comes back to it.
QStringList TabCycle(QWidget* first, bool forward = true) {
  first->setFocus(Qt::TabFocusReason);
  QStringList order;
  for (int i = 0; i < 100; ++i) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (i > 0 && focused == first)) break;
    order << Describe(focused);
    QTest::keyClick(focused, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
  }
  return order;
}

}  // namespace

class AccessibilityTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    state.ExecutablePath = path("Setup.exe");
  }
  TSetupMainForm& start(const QStringList& changes, const QString& param = QString()) {
    QStringList lines = BuiltInSetupLines();
    WriteKey(lines, "ApplicName", "Demo");
    for (const QString& c : changes) WriteKey(lines, c.section('=', 0, 0), c.section('=', 1));
    writeFile("setdata.ezz", DesignImage(lines));
    state.FirstParameter = param;
    state.HasFirstParameter = !param.isEmpty();
    state.FirstActivation = true;
    SetupMainForm->FormActivate();
    return *SetupMainForm;
  }
};

TEST_F(AccessibilityTest, EveryWindowNamesItsControls) {
  dlg.expect(box::kNothingToUninstall);
  dlg.answer(question::kUninstallApplication, mrYes);  // the installed copy starts its uninstall
  struct Case {
    const char* what;
    std::function<QWidget*()> open;
    // Access keys that clash for good: both captions are the program's own.
    QStringList clashes = {};
  };
  std::unique_ptr<StandardMessageDialog> message;
  std::unique_ptr<QDialog> dialog;
  auto hold = [&](auto built) {
    dialog = std::move(built);
    return dialog.get();
  };
  const FileDialogRequest file{"Open design list", path(), "setdata.lst", "Design list (*.lst)|*.lst|All|*.*", 1,
                               true, true};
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
      {"designer", [&] { return DesignForm; }},
      {"designer in test mode",
       [&] {
         DesignForm->DesignTestGroupBox1->show();
         return DesignForm;
       },
       {"EditLogoPictureButton1: mnemonic taken by LoadButton1"}},
      {"message box", [&] { return hold(MakeMessageBox("Delete it?", "Demo", BoxIcon::Question, BoxButtons::YesNo)); }},
      {"input query", [&] { return hold(MakeInputDialog("Caption line", "Text of the caption line:", "Demo 1.0")); }},
      {"open file dialog", [&] { return hold(MakeFileDialog(file, false)); }},
      {"save file dialog", [&] { return hold(MakeFileDialog(file, true)); }},
      {"folder chooser", [&] { return hold(MakeFolderDialog("Choose the application folder", path(), true)); }},
      {"folder chooser without a new folder",
       [&] { return hold(MakeFolderDialog("Choose the application folder", path(), false)); }},
      {"colour dialog", [&] { return hold(MakeColorDialog(Qt::darkCyan, DesignCustomColors())); }},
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
    EXPECT_EQ(BuddyProblems(window), c.clashes);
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
  dlg.expect(box::kNothingToUninstall);
  dlg.answer(question::kUninstallApplication, mrYes);  // the installed copy starts its uninstall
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

TEST_F(AccessibilityTest, WelcomePanelKeepsTabOffTheFieldsItHides) {
  TSetupMainForm& w = start({"SpaceNeed=2048", "WelcomePanel=1", "Homepage=http://example.org"});
  ShowActive(w);
  ASSERT_FALSE(w.WelcomePanel->isHidden());
  // Tab enters the pair of choices at the chosen one; the arrow keys move between them.
  const QStringList whilePanel{"DesignOpenLabel1", "DefaultInstallRadioButton1",
                               "RunProgCheckBox1", "CprtLabel1", "StartInstButton1", "ReadmeButton1", "ExitButton1"};
  EXPECT_EQ(TabCycle(w.DesignOpenLabel1), whilePanel);
  QStringList backwards = whilePanel.mid(1);
  std::reverse(backwards.begin(), backwards.end());
  backwards.prepend(whilePanel.first());
  EXPECT_EQ(TabCycle(w.DesignOpenLabel1, false), backwards);
  // Nor do the labels' access keys lead behind the panel.
  for (QLabel* label : {w.PathLabel1, w.GroupLabel1}) {
    w.ExitButton1->setFocus();
    QTest::keyClick(&w, QKeySequence::mnemonic(label->text())[0].key(), Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.ExitButton1) << qPrintable(Describe(label));
  }

  // Choosing the customised install takes the panel away: Tab reaches every field again.
  w.CustomInstallRadioButton1->click();
  ASSERT_TRUE(w.WelcomePanel->isHidden());
  EXPECT_EQ(TabCycle(w.DesignOpenLabel1),
            QStringList({"DesignOpenLabel1", "PathEdit1", "TargetComboBox1", "AskOverwriteCheckBox1", "GroupEdit1",
                         "GroupsComboBox1", "SkipGroupCheckBox1", "RunProgCheckBox1", "CprtLabel1",
                         "StartInstButton1", "ReadmeButton1", "ExitButton1"}));
}

TEST_F(AccessibilityTest, DesignerTabFollowsTheLayout) {
  state.FullScreenMode = 2;
  DesignForm->DesignTestGroupBox1->show();
  ShowActive(*DesignForm);
  // The left column top down, then the right: the memo, the do-what items, the output list, the
  // buttons row by row, the edit line, then the test panel row by row.
  // Tab enters the do-what items at the chosen one (the first while none is); the arrow keys move
  // between them.
  QAbstractButton* chosen = DesignForm->RadioButtons1->checkedButton();
  QStringList expected{"DirectoryListBox1", "FileListBox1", "IniMemo1",
                       Describe(chosen ? chosen : DesignForm->RadioButtons1->button(0))};
  expected << "MonListBox1" << "SaveAllButton1" << "AutoMakeButton1" << "CreateZIPButton1" << "Zip2ExeButton1"
           << "ReplaceButton1" << "AddButton1" << "DelButton1" << "CloseButton1" << "Edit1" << "LoadButton1"
           << "SaveAsButton1" << "ClearAllButton1" << "CheckSizeButton1" << "OrderButton" << "MakeDisksButton"
           << "ImportButton1" << "EditLogoPictureButton1" << "EditReadmeButton1" << "LoadFromButton1" << "ListBox1";
  EXPECT_EQ(TabCycle(DesignForm->DirectoryListBox1), expected);
  // The arrow keys lead from item to item.
  QAbstractButton* first = DesignForm->RadioButtons1->button(0);
  first->setFocus(Qt::TabFocusReason);
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), DesignForm->RadioButtons1->button(1));
  DesignForm->hide();
}

TEST_F(AccessibilityTest, DesignerMenusKeepTheirAccessKeysAndFunctionKeys) {
  ShowActive(*DesignForm);
  // Every menu of the menu bar opens with Alt and its own letter.
  std::map<int, QString> keys;
  for (QAction* entry : DesignForm->MainMenu1->actions()) {
    SCOPED_TRACE(qPrintable(entry->text()));
    const QKeySequence key = QKeySequence::mnemonic(entry->text());
    ASSERT_FALSE(key.isEmpty());
    EXPECT_TRUE(keys.emplace(key[0].toCombined(), entry->text()).second);
  }
  // Within each menu no two items share a letter.
  for (QMenu* menu : DesignForm->MainMenu1->findChildren<QMenu*>()) {
    SCOPED_TRACE(qPrintable(menu->title()));
    std::map<int, QString> items;
    for (QAction* a : menu->actions()) {
      const QKeySequence key = QKeySequence::mnemonic(a->text());
      if (!key.isEmpty()) {
        EXPECT_TRUE(items.emplace(key[0].toCombined(), a->text()).second) << qPrintable(a->text());
      }
    }
  }
  // F1 and F4 work wherever the focus is in the window.
  struct Case {
    QAction* action;
    Qt::Key key;
  } cases[] = {{DesignForm->mHelp1, Qt::Key_F1}, {DesignForm->mCheckSize1, Qt::Key_F4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.action->objectName()));
    EXPECT_EQ(c.action->shortcut(), QKeySequence(c.key));
    for (QWidget* field : std::initializer_list<QWidget*>{DesignForm->Edit1, DesignForm->MonListBox1}) {
      QSignalSpy triggered(c.action, &QAction::triggered);
      field->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), field);
      QTest::keyClick(field, c.key);
      EXPECT_EQ(triggered.count(), 1) << qPrintable(Describe(field));
    }
  }
  DesignForm->hide();
}

// Whether the window plainly shows that `control` has the focus: along the control's edges (a few
// pixels in and out, clear of a text cursor) the picture changes when the focus comes to it from
// nowhere, over at least half the length of its outline.
bool ShowsFocusPlainly(QWidget* window, QWidget* control) {
  constexpr int kBand = 4;
  const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size())
                         .adjusted(-kBand, -kBand, kBand, kBand)
                         .intersected(window->rect());
  // What a Tab press sets: the styles draw focus marks only after the keyboard moved the focus.
  window->setAttribute(Qt::WA_KeyboardFocusChange);
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QApplication::processEvents();
  const QImage without = window->grab(area).toImage();
  control->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  const QImage with = window->grab(area).toImage();
  const QRect inner = QRect(QPoint(0, 0), area.size()).adjusted(2 * kBand, 2 * kBand, -2 * kBand, -2 * kBand);
  int changed = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (!inner.contains(x, y) && with.pixel(x, y) != without.pixel(x, y)) ++changed;
  return changed >= (control->width() + control->height()) / 2;
}

TEST_F(AccessibilityTest, TheFocusedControlIsPlainlyShown) {
  struct Case {
    const char* what;
    std::function<QWidget*()> open;
  };
  std::unique_ptr<QDialog> dialog;
  auto hold = [&](auto built) {
    dialog = std::move(built);
    return dialog.get();
  };
  const FileDialogRequest file{"Save design list", path(), "setdata.lst", "Design list (*.lst)|*.lst", 1, false, true};
  const Case cases[] = {
      {"installer",
       [&] {
         TSetupMainForm& w = start({"SpaceNeed=2048", "WelcomePanel=1"});
         w.WelcomePanel->hide();
         return &w;
       }},
      {"installer with the welcome panel",
       [&] {
         newMainWindow();
         return &start({"SpaceNeed=2048", "WelcomePanel=1"});
       }},
      {"designer made taller to show its test panel",
       [&] {
         DesignForm->DesignTestGroupBox1->show();
         DesignForm->resize(DesignForm->width(), DesignForm->height() + 200);
         return DesignForm;
       }},
      {"message dialog",
       [&] { return hold(std::make_unique<StandardMessageDialog>("Go on?", MsgKind::Confirmation, mbYes | mbNo)); }},
      {"message box", [&] { return hold(MakeMessageBox("Delete it?", "Demo", BoxIcon::Question, BoxButtons::YesNo)); }},
      {"input query", [&] { return hold(MakeInputDialog("Caption line", "Text of the caption line:", "Demo 1.0")); }},
      {"save file dialog", [&] { return hold(MakeFileDialog(file, true)); }},
      {"folder chooser", [&] { return hold(MakeFolderDialog("Choose the application folder", path(), true)); }},
      {"colour dialog", [&] { return hold(MakeColorDialog(Qt::darkCyan, DesignCustomColors())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* window = c.open();
    ShowActive(*window);
    QStringList faint;
    for (QWidget* control : window->findChildren<QWidget*>()) {
      if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus) ||
          control->focusProxy() || control->window() != window)
        continue;
      // Out of sight (behind a panel) no mark can show.
      QWidget* seen = window->childAt(control->mapTo(window, control->rect().center()));
      if (seen != control && !control->isAncestorOf(seen)) continue;
      if (!ShowsFocusPlainly(window, control)) faint << Describe(control);
    }
    EXPECT_EQ(faint, QStringList());
    window->hide();
  }
}

TEST_F(AccessibilityTest, EnterInAQtDialogsFieldStillAccepts) {
  // The keyboard buttons turn auto-default off; Enter in the field must still accept, and Enter on
  // the focused Cancel must cancel.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<QDialog>()> build;
  } cases[] = {
      {"input query", [] { return MakeInputDialog("Caption line", "Text:", "Demo"); }},
      {"save file dialog",
       [this] {
         return MakeFileDialog({"Save design list", path(), "new.lst", "Design list (*.lst)|*.lst", 1, false, true},
                               true);
       }},
  };
  for (const Case& c : cases) {
    for (bool cancelFocused : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (cancelFocused ? ", Cancel focused" : ", field focused"));
      const std::unique_ptr<QDialog> dialog = c.build();
      ShowActive(*dialog);
      QWidget* target = dialog->findChild<QLineEdit*>();
      ASSERT_NE(target, nullptr);
      if (cancelFocused)
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
          if (b->text().remove('&') == "Cancel") target = b;
      target->setFocus(Qt::TabFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), target);
      QTest::keyClick(target, Qt::Key_Return);
      EXPECT_EQ(dialog->result(), cancelFocused ? QDialog::Rejected : QDialog::Accepted);
      EXPECT_FALSE(dialog->isVisible());
    }
  }
  // The folder chooser takes the folder it shows, whatever its name.
  const QString folder = path("-a \"b\" $c [d] 100% \\e");
  ASSERT_TRUE(QDir().mkpath(folder));
  const std::unique_ptr<QFileDialog> chooser = MakeFolderDialog("Choose", folder, false);
  ShowActive(*chooser);
  QWidget* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setFocus(Qt::TabFocusReason);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(chooser->result(), QDialog::Accepted);
  EXPECT_EQ(chooser->selectedUrls().value(0).toLocalFile(), folder);
}

TEST_F(AccessibilityTest, DesignerCaptionIsAnnouncedWithTheMemo) {
  EXPECT_TRUE(LabelsOf(DesignForm->IniMemo1).contains(DesignForm->SetDataLabel1->text()));
}

// The designer's status line is read by what it says. A label tells assistive technology of each
// new text only while it has no fixed name of its own (the accessibility bus itself is checked by
// scripts/atspi-check.sh).
TEST_F(AccessibilityTest, DesignerStatusLineIsReadByItsText) {
  QLabel* status = DesignForm->DoWhatLabel1;
  EXPECT_TRUE(status->accessibleName().isEmpty());
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(status);
  ASSERT_TRUE(iface);
  EXPECT_EQ(iface->role(), QAccessible::StaticText);
  writeFile("a.txt", "x");
  writeFile("Setup.exe", "x");
  DesignForm->design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-a.txt"});
  DesignForm->SaveAllButton1->click();
  EXPECT_EQ(iface->text(QAccessible::Name), "Saved lines: 3");
  DesignForm->mCheckSize1Click();
  EXPECT_TRUE(iface->text(QAccessible::Name).startsWith(" kByte: ")) << qPrintable(iface->text(QAccessible::Name));
}
