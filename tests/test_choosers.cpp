// The installer window's target and group choosers, driven through their lists as a user opens
// and picks from them.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

#include "core/InstallerState.h"
#include "installer/BrowseDirectory.h"
#include "installer/SetupMainForm.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "support/InstallerWindows.h"
#include "widgets/QtDialogs.h"

namespace {

// Opens the drop-down list as a click on the box does, then closes it again.
void OpenList(QComboBox* box) {
  // The entries are filled in by the opening itself, so the popup really has to be shown; hiding
  // it at once leaves the new entries in the box.
  box->showPopup();
  box->hidePopup();
}

// Picks entry `index` as a user does from the open list.
void Pick(QComboBox* box, int index) {
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // emitted by hand. The index is set first so that a handler reading the box already finds the
  // new entry current.
  box->setCurrentIndex(index);
  emit box->activated(index);
}

}  // namespace

// Fixture for the tests below: it points ProgramFiles into the test's own folder and borrows the
// window through the global SetupMainForm, which it does not delete.
class ChoosersTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because the lines after it use its helpers and read the window
    // pointer.
    InstallerWindowsTest::SetUp();
    SetMachineWideOverride(false);
    setEnv("ProgramFiles", path("progs"));
    w = SetupMainForm;
  }
  TSetupMainForm* w = nullptr;
};

TEST_F(ChoosersTest, TargetListIsRebuiltOnEveryOpening) {
  QComboBox* box = w->TargetComboBox1;
  // Before the first opening the box holds a single entry that serves as its caption.
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->currentText(), "Browse drives...");
  // A value set before the opening and compared after it shows that filling the list leaves the
  // mode as it was.
  state.AllUsersMode = 2;
  OpenList(box);
  ASSERT_EQ(box->count(), 9);
  EXPECT_EQ(box->itemText(0), path("progs"));
  EXPECT_EQ(box->itemText(4), systemRoot() + "/usr/local/share/doc");
  EXPECT_EQ(box->itemText(8), "*** BROWSE ALL DRIVES >>>");
  EXPECT_EQ(state.AllUsersMode, 2);

  // Changing the variable between two openings tells a rebuild from an append: the count stays at
  // 9 while entry 0 follows the new value.
  setEnv("ProgramFiles", path("other"));
  OpenList(box);
  EXPECT_EQ(box->count(), 9);
  EXPECT_EQ(box->itemText(0), path("other"));
}

// The last part of the typed path is kept and put under the chosen entry: "/opt/My Tool" with
// entry 3 gives the home folder plus "/My Tool". PROGS and HOME in the table are placeholders,
// replaced before the comparison.
TEST_F(ChoosersTest, ChoosingAnEntryKeepsTheFolderName) {
  struct Case {
    QString target;
    int entry;
    QString result;
  } cases[] = {
      {"/opt/Tool", 0, "PROGS/Tool"},
      {"/opt/My Tool", 3, "HOME/My Tool"},
      {"Tool", 0, "PROGS/Tool"},  // no separator: the whole text is kept
  };
  QComboBox* box = w->TargetComboBox1;
  for (const Case& c : cases) {
    w->PathEdit1->setText(c.target);
    OpenList(box);
    Pick(box, c.entry);
    QString expected = c.result;
    expected.replace("PROGS", path("progs")).replace("HOME", home());
    EXPECT_EQ(w->PathEdit1->text(), expected) << qPrintable(c.target);
    // After a choice the box goes back to its browse entry, though the picked folder was another
    // one.
    EXPECT_EQ(box->currentText(), "*** BROWSE ALL DRIVES >>>");
  }
  EXPECT_TRUE(dlg.shown.empty());
}

// The dialog should start in the typed path cut after its last separator, so "/opt/Tool" starts at
// "/opt/" and a bare "Tool" at an empty string. A cancelled or unusable answer leaves the field
// untouched.
TEST_F(ChoosersTest, BrowsingMovesTheFolderNameUnderTheChosenFolder) {
  QComboBox* box = w->TargetComboBox1;
  struct Case {
    QString target;
    Answer answer;
    QString start, result;
  } cases[] = {
      {"/opt/Tool", Answer::Text("/"), "/opt/", "/Tool"},  // a root loses its separator
      {"/opt/Tool", Answer::Text("/data"), "/opt/", "/data/Tool"},
      {"/opt/Tool", Answer::Cancel(), "/opt/", "/opt/Tool"},
      {"/opt/Tool", Answer::Text("?"), "/opt/", "/opt/Tool"},  // not a file system folder
      {"Tool", Answer::Text("/data/"), "", "/data/Tool"},     // nothing preselected
  };
  for (Case& c : cases) {
    // The first time only the initial entry is there, later the list is open first.
    if (box->count() > 1) OpenList(box);
    w->PathEdit1->setText(c.target);
    // The working directory is moved away first; otherwise the later comparison with SourceDir
    // could pass without the chooser having set it.
    QDir::setCurrent(home());
    dlg.answer(c.answer);
    // The browse entry is the last one in both states of the list: index 0 while it is alone,
    // index 8 once the list is filled.
    Pick(box, box->count() - 1);
    ASSERT_FALSE(dlg.shown.empty());
    EXPECT_EQ(dlg.last().kind, "BrowseFolder");
    EXPECT_EQ(dlg.last().caption, "Choose Install directory");
    EXPECT_EQ(dlg.last().text, c.start) << qPrintable(c.target);
    EXPECT_FALSE(dlg.last().buttons.contains("Make New Folder"));
    EXPECT_EQ(w->PathEdit1->text(), c.result) << qPrintable(c.target);
    EXPECT_EQ(QDir::currentPath(), state.SourceDir);
    EXPECT_EQ(box->currentIndex(), box->count() - 1);
    OpenList(box);
  }
}

TEST_F(ChoosersTest, GroupListIsFetchedOnceAndChoosingReplacesTheGroup) {
  // The group is made before the first opening, so the one fetch must already contain it.
  ASSERT_TRUE(Progman().Execute("[CreateGroup(Alpha Tools)]"));
  QComboBox* box = w->GroupsComboBox1;
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->currentText(), "Existing groups");
  OpenList(box);
  ASSERT_GE(box->findText("Alpha Tools"), 0);
  const int fetched = box->count();
  EXPECT_GT(fetched, 1);

  // A group made since is not seen: the list is not asked for again.
  ASSERT_TRUE(Progman().Execute("[CreateGroup(Beta Tools)]"));
  OpenList(box);
  EXPECT_EQ(box->count(), fetched);
  EXPECT_EQ(box->findText("Beta Tools"), -1);

  // The old text has 30 characters and the new name 11, so a replacement that left a tail behind
  // would show.
  w->GroupEdit1->setText("Some other name that is longer");
  Pick(box, box->findText("Alpha Tools"));
  EXPECT_EQ(w->GroupEdit1->text(), "Alpha Tools");
}

// The desktop's menus by the names the desktop shows; the one chosen is that menu.
TEST_F(ChoosersTest, GroupListShowsTheMenusAsTheDesktopNamesThem) {
  // Utility has a French name and AudioVideo only an unlocalised one, so under a French locale the
  // list must show "Accessoires" for the first and fall back to "Sound & Video" for the second.
  writeFile("sys/usr/share/desktop-directories/Utility.directory",
            "[Desktop Entry]\nType=Directory\nName=Accessories\nName[fr]=Accessoires\n");
  writeFile("sys/usr/share/desktop-directories/AudioVideo.directory",
            "[Desktop Entry]\nType=Directory\nName=Sound & Video\n");
  // The language is set before the list is opened, since the names are fetched at that moment.
  setEnv("LANGUAGE", "fr");
  setEnv("LANG", "fr_FR.UTF-8");
  QComboBox* box = w->GroupsComboBox1;
  OpenList(box);
  for (const char* shown : {"Accessoires", "Sound & Video", "Office"}) EXPECT_GE(box->findText(shown), 0) << shown;
  for (const char* raw : {"Utility", "AudioVideo"}) EXPECT_EQ(box->findText(raw), -1) << raw;

  Pick(box, box->findText("Accessoires"));
  EXPECT_EQ(w->GroupEdit1->text(), "Accessoires");
  const QString tool = writeFile("apps/tool", "#!/bin/sh\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(Progman().Execute("[CreateGroup(" + w->GroupEdit1->text() + ")][AddItem(\"" + tool + "\",Tool)]"));
  const QString item = GroupItemFile(CurrentMenuPlaces(), "Accessoires", "Tool");
  QFile entry(item);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // The translated name must lead back to the menu it came from: the item filed under
  // "Accessoires" carries the category Utility, and no folder for merged menus appears.
  EXPECT_TRUE(entry.readAll().contains("\nCategories=Utility;\n"));
  EXPECT_FALSE(QDir(CurrentMenuPlaces().mergedMenus).exists());
}

TEST_F(ChoosersTest, LoneGroupIsAskedForAgain) {
  QComboBox* box = w->GroupsComboBox1;
  // One entry is also what the box holds before its first fetch, so a list of one counts as not
  // fetched yet: opening it asks again and replaces the entry.
  box->clear();
  box->addItem("Only one");
  ASSERT_TRUE(Progman().Execute("[CreateGroup(Alpha Tools)]"));
  OpenList(box);
  EXPECT_EQ(box->findText("Only one"), -1);
  EXPECT_GE(box->findText("Alpha Tools"), 0);
}

TEST_F(ChoosersTest, QtFolderBrowserOffersANewFolderOnlyWhenAsked) {
  QDir().mkpath(path("start"));
  for (bool allowed : {false, true}) {
    // Empty means the button was never found, which is kept apart from a button found but
    // disabled.
    std::optional<bool> offered;
    QString openedAt;
    // BrowseFolder does not return until its dialog closes, so a timer started beforehand has to
    // inspect the dialog and reject it from inside that wait. Rejecting makes the call return an
    // empty string.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (!dialog || !dialog->isVisible()) continue;
        if (auto* button = dialog->findChild<QToolButton*>("newFolderButton")) offered = button->isEnabled();
        openedAt = dialog->directory().absolutePath();
        dialog->reject();
      }
    });
    poll.start(10);
    EXPECT_EQ(QtDialogs().BrowseFolder("Choose Install directory", path("start"), allowed), "");
    poll.stop();
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(*offered, allowed);
    EXPECT_EQ(openedAt, path("start"));
  }
}

// A list left with Escape shows the chooser's caption again, not the entry that was highlighted
// or that came first in the list just fetched; a choice still shows what was chosen.
TEST_F(ChoosersTest, AListLeftWithEscapeShowsItsCaption) {
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  for (QComboBox* box : {w->GroupsComboBox1, w->TargetComboBox1}) {
    // The caption is read before the opening, which replaces the entry it comes from.
    const QString caption = box->currentText();
    SCOPED_TRACE(qPrintable(caption));
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box->view()->window()));
    ASSERT_GT(box->count(), 1);
    // Down moves the highlight without choosing, so Escape has a highlighted entry to discard.
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    // The reset may come after the popup closes, so the test waits up to 100 times 10 ms, about a
    // second. With index -1 the box shows its placeholder text.
    for (int i = 0; i < 100 && box->currentIndex() != -1; ++i) QTest::qWait(10);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->placeholderText(), caption);
  }
  // Chosen, the group stays in the box and in the field.
  QComboBox* groups = w->GroupsComboBox1;
  groups->showPopup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(groups->view()->window()));
  const QString first = groups->itemText(0);
  QTest::keyClick(groups->view(), Qt::Key_Home);
  QTest::keyClick(groups->view(), Qt::Key_Return);
  // The pause gives a late reset to the caption time to happen, so a choice undone by it would
  // fail the checks below.
  QTest::qWait(50);
  EXPECT_EQ(groups->currentText(), first);
  EXPECT_EQ(w->GroupEdit1->text(), first);
}

// The folder browser the target chooser and the new-design command ask with.
TEST_F(ChoosersTest, BrowserAsksWithTitleStartAndNewFolderSwitch) {
  dlg.answer(Answer::Text(path("chosen")));
  EXPECT_EQ(BrowseDirectory("Choose Install directory", "/opt/", false), path("chosen"));
  // The start folder stays readable in BrowseStartDir after the call, also when the dialog is
  // cancelled, as the second half shows.
  EXPECT_EQ(BrowseStartDir, "/opt/");
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().kind, "BrowseFolder");
  EXPECT_EQ(dlg.last().caption, "Choose Install directory");
  EXPECT_EQ(dlg.last().text, "/opt/");
  EXPECT_FALSE(dlg.last().buttons.contains("Make New Folder"));

  dlg.answer(Answer::Cancel());
  EXPECT_EQ(BrowseDirectory("Browse to the directory with files you want to setup", "/", true), "");
  EXPECT_EQ(BrowseStartDir, "/");
  EXPECT_TRUE(dlg.last().buttons.contains("Make New Folder"));
}
