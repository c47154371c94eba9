// The installer window's test panel on the bundled example: the program group, the desktop
// shortcut and the uninstall entry made and removed through the window's buttons, against the
// real files of the sandbox.
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "designer/DesignForm.h"
#include "engine/Registration.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "platform/SpecialFolders.h"
#include "support/InstallerWindows.h"

namespace {

// Every file below `dir`, relative to it, sorted; the distribution and the registry store left out.
QStringList FilesBelow(const QString& dir) {
  QStringList files;
  // QDir::Hidden also takes the walk into dot folders such as home/.config; without it, files
  // written there would go unnoticed.
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = QDir(dir).relativeFilePath(it.next());
    // The trailing slash limits the match to the folder itself: "dist/Setup.exe" is dropped, a
    // file named "distance.txt" would stay.
    if (!f.startsWith("dist/") && !f.startsWith("registry/")) files << f;
  }
  // QDirIterator promises no order, and the test compares two of these lists for equality.
  files.sort();
  return files;
}

}  // namespace

class TestPanelTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    layOutExample();
    // The path and the "/t" parameter are set before FormActivate, after which the test expects
    // the panel to be visible.
    state.ExecutablePath = path("dist/Setup.exe");
    state.FirstParameter = "/t";
    state.HasFirstParameter = true;
    SetupMainForm->FormActivate();
  }
};

TEST_F(TestPanelTest, GroupShortcutAndRegistrationThroughTheButtons) {
  TSetupMainForm& w = *SetupMainForm;
  ASSERT_FALSE(w.TestGroupBox1->isHidden());
  const QStringList userFilesBefore = FilesBelow(path());

  w.LoadFButton1->click();
  EXPECT_EQ(state.AppName, "Demo Notes");
  w.DoGroupButton1->click();
  const QStringList log = ReportLines();
  EXPECT_TRUE(log.contains("GI [CreateGroup(Demo Notes)]")) << qPrintable(log.join('\n'));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith("GI [AddItem(") && l.contains("Read me"); }));
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith("DDE Error: "); }));
  const QStringList added = FilesBelow(path());
  EXPECT_GT(added.size(), userFilesBefore.size());
  EXPECT_TRUE(std::any_of(added.begin(), added.end(), [](const QString& f) { return f.endsWith(".menu"); }));
  EXPECT_TRUE(std::any_of(added.begin(), added.end(), [](const QString& f) { return f.endsWith(".directory"); }));

  w.ListGroupsButton1->click();
  // findText gives -1 for a missing text, so index 0 already counts as found.
  EXPECT_GE(w.GroupsComboBox1->findText("Demo Notes"), 0);

  w.DesktopButton1->click();
  EXPECT_TRUE(QFile::exists(DesktopDir() + "/MyNotepad.desktop"));

  w.RegisterButton1->click();
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), w.PathEdit1->text() + "/SETUP.EXE");
  w.UnRegisterButton1->click();
  // "?" stands for no entry. The closing file comparison skips registry/, so a leftover there has
  // to be caught here.
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), "?");

  w.UnDoGroupButton1->click();
  QStringList left = FilesBelow(path());
  // Undoing the group need not take the separately made desktop shortcut away; removeAll accepts
  // either outcome. The path is made relative to match FilesBelow's entries.
  left.removeAll(QDir(path()).relativeFilePath(DesktopDir() + "/MyNotepad.desktop"));
  EXPECT_EQ(left, userFilesBefore);
  // The streamed dlg.last() is evaluated only on failure, when at least one box was shown.
  EXPECT_TRUE(dlg.shown.empty()) << qPrintable(dlg.last().text);
}
