// The bundled example installed through the real windows: the start button, the licence, the
// questions, and what the target, the menu, the desktop and the store hold afterwards.
#include <algorithm>

#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "DesktopChecks.h"
#include "base/TextFile.h"
#include "core/RunNames.h"
#include "core/Pause.h"
#include "core/SetupData.h"
#include "core/ReportLog.h"
#include "engine/Registration.h"
#include "designer/DesignForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "platform/IniProfile.h"
#include "platform/Process.h"
#include "platform/Progman.h"
#include "platform/SpecialFolders.h"
#include "support/InstallerWindows.h"

using namespace desktop_checks;

class InstallWindowTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    SetMachineWideOverride(false);
    layOutExample();
    writeFile("dist/Setup.exe", "#!/bin/sh\necho installer\n");
    QFile::setPermissions(path("dist/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    state.ExecutablePath = path("dist/Setup.exe");
    state.FileDelay = 0;
    SetupMainForm->FormActivate();
    state.FileDelay = 0;
  }
};

TEST_F(InstallWindowTest, StartButtonInstallsTheExample) {
  TSetupMainForm& w = *SetupMainForm;
  ASSERT_TRUE(w.StartInstButton1->isEnabled());
  const QString target = w.PathEdit1->text();
  ASSERT_TRUE(target.endsWith("/DemoNotes")) << qPrintable(target);

  dlg.answer(Answer::Window([](QWidget* readme) {
    // The licence is shown for acceptance.
    EXPECT_EQ(readme->objectName(), "ReadmeForm");
    return int(mrOk);
  }));
  dlg.answer(mrYes);  // install this application
  dlg.answer(mrOk);   // "Installation done !"
  dlg.answer(mrYes);  // run the application
  // The run ends with the window minimised; a screen reader still names it.
  QString nameAtTheEnd;
  dlg.onShow = [&](const ShownDialog& d) {
    if (d.text.startsWith("Installation done")) nameAtTheEnd = QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Name);
  };
  w.StartInstButton1->click();
  EXPECT_EQ(nameAtTheEnd, "Demo Notes");

  QStringList kinds;
  for (const ShownDialog& d : dlg.shown) kinds << d.kind + ":" + d.text.left(20);
  ASSERT_EQ(dlg.shown.size(), 4u) << qPrintable(kinds.join('\n'));
  EXPECT_TRUE(dlg.shown[1].text.endsWith("Do you want to INSTALL this application ?   "));
  EXPECT_EQ(dlg.shown[2].text, "Installation done !   ");
  EXPECT_TRUE(dlg.shown[3].text.startsWith("Run this application ?   "));

  // Every file with its permission bits, the installer and the marked design.
  for (const char* rel : {"Setup.exe", "notes.sh", "data/tips.txt", "data/colors.ini", "Readme.txt", "License.txt",
                          "setdata.ezz", "help.txt"})
    EXPECT_TRUE(QFileInfo(target + "/" + rel).isFile()) << rel;
  EXPECT_TRUE(QFileInfo(target + "/notes.sh").isExecutable());
  EXPECT_TRUE(QFileInfo(target + "/Setup.exe").isExecutable());
  const IniProfile installed(target + "/setdata.ezz");
  EXPECT_EQ(installed.readString("main", "SpaceNeed", "?"), "-2048");
  EXPECT_EQ(installed.readString("main", "Def_Path", "?"), target);
  EXPECT_EQ(installed.readString("main", "Def_Group", "?"), "Demo Notes");
  // The compressed help file is expanded under its real name, and the installed design says so.
  EXPECT_FALSE(QFileInfo::exists(target + "/help.txt_"));
  EXPECT_TRUE(design.OutputList().contains("+help.txt,Demo Help^"));
  QStringList fileLines;
  ASSERT_TRUE(ReadTextFileLines(target + "/setdata.ezz", fileLines));
  EXPECT_TRUE(ParseSetupLines(fileLines).outputList.contains("+help.txt,Demo Help^"));

  // The menu group, the desktop launcher and the uninstall entry, as the desktop reads them.
  const MenuPlaces places = CurrentMenuPlaces();
  const QStringList items = QDir(places.applications).entryList({"korvex-*.desktop"}, QDir::Files);
  EXPECT_EQ(items.size(), 4) << qPrintable(items.join(' '));
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const QString& item) {
    return ParseExec(RawValue(ReadAll(places.applications + "/" + item), "Exec")).value_or(QStringList()).join(" ").contains("/help.txt");
  }));
  for (const QString& item : items) EXPECT_TRUE(PassesDesktopFileValidate(places.applications + "/" + item));
  const QString launcher = DesktopDir() + "/Demo Notes.desktop";
  EXPECT_TRUE(PassesDesktopFileValidate(launcher));
  EXPECT_EQ(ParseExec(RawValue(ReadAll(launcher), "Exec")), QStringList{target + "/notes.sh"});
  EXPECT_TRUE(PassesDesktopFileValidate(DesktopDir() + "/Demo Help.desktop"));
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), target + "/Setup.exe");

  EXPECT_FALSE(state.InstallRunning);
  EXPECT_EQ(w.ExitButton1->text(), "&ABORT Setup");
  ASSERT_EQ(launches.size(), 1u);  // the program offered at the end
  EXPECT_EQ(launches[0].argv, QStringList{target + "/notes.sh"});
  EXPECT_TRUE(ReportLines().contains("MD " + target + "/data"));
}

// The window's run takes the design its start loaded, whatever the file holds by then.
TEST_F(InstallWindowTest, TheRunTakesTheDesignTheWindowStartedWith) {
  TSetupMainForm& w = *SetupMainForm;
  const QString target = w.PathEdit1->text();
  writeFile("dist/setdata.ezz", "not a design any more");
  dlg.answer(mrOk);   // licence
  dlg.answer(mrYes);  // install
  dlg.answer(mrOk);   // "Installation done !"
  dlg.answer(mrNo);   // run the application
  w.StartInstButton1->click();
  EXPECT_TRUE(QFileInfo(target + "/notes.sh").isFile());
  EXPECT_TRUE(QFileInfo(target + "/help.txt").isFile());
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), target + "/Setup.exe");
  EXPECT_EQ(IniProfile(target + "/setdata.ezz").readString("main", "SpaceNeed", "?"), "-2048");
}

// The run takes its choices from the window's fields and check boxes, and what it changes comes
// back: a target typed in, "Skip Group" (the group field emptied, no menu group), and "Ask
// Overwrite" switched off for the rest of the run by Cancel at the newer-file question.
TEST_F(InstallWindowTest, TheWindowsFieldsAreTheRunsChoices) {
  TSetupMainForm& w = *SetupMainForm;
  const QString target = path("typed/Notes");
  writeFile("typed/Notes/Readme.txt", "the user's newer readme");
  const QDateTime later = QDateTime::currentDateTime().addDays(2);
  QFile readme(target + "/Readme.txt");
  ASSERT_TRUE(readme.open(QIODevice::ReadWrite));
  ASSERT_TRUE(readme.setFileTime(later, QFileDevice::FileModificationTime));
  readme.close();
  w.PathEdit1->setText(target);
  w.SkipGroupCheckBox1->setChecked(true);
  w.AskOverwriteCheckBox1->setChecked(true);
  w.RunProgCheckBox1->setChecked(false);
  dlg.answer(mrOk);      // licence
  dlg.answer(mrYes);     // install
  dlg.answer(mrCancel);  // the existing file is newer: overwrite none newer
  dlg.answer(mrOk);      // "Installation done !"
  w.StartInstButton1->click();

  QStringList texts;
  for (const ShownDialog& d : dlg.shown) texts << d.text.left(40);
  ASSERT_EQ(dlg.shown.size(), 4u) << qPrintable(texts.join('\n'));
  EXPECT_TRUE(dlg.shown[2].text.startsWith("OVERWRITE existing file (existing file is NEWER !)?"));
  EXPECT_EQ(readFile("typed/Notes/Readme.txt"), "the user's newer readme");
  EXPECT_TRUE(QFileInfo(target + "/notes.sh").isFile());
  EXPECT_EQ(w.PathEdit1->text(), target);
  EXPECT_EQ(w.GroupEdit1->text(), "");
  EXPECT_TRUE(w.AskOverwriteCheckBox1->isChecked());
  EXPECT_FALSE(w.AskOverwriteCheckBox1->isEnabled());
  EXPECT_TRUE(QDir(CurrentMenuPlaces().applications).entryList({"korvex-*.desktop"}, QDir::Files).isEmpty());
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), target + "/Setup.exe");
  EXPECT_TRUE(launches.empty());  // "Run Program" unticked: not offered
}

// The exit button during the run asks for a stop, which the run honours between lines and undoes.
TEST_F(InstallWindowTest, ExitButtonStopsTheRun) {
  dlg.expect(box::kInstallationUndone);
  TSetupMainForm& w = *SetupMainForm;
  const QString target = w.PathEdit1->text();
  dlg.answer(mrOk);   // licence
  dlg.answer(mrYes);  // install
  dlg.answer(mrOk);   // "Breaked by user."
  bool pressed = false;
  dlg.onShow = [&](const ShownDialog& d) {
    if (d.text.startsWith("Breaked by user.")) pressed = true;
  };
  // The first copied file's status line is the moment the user presses the button.
  SetPauseSleeper([&](int) {
    if (!pressed && state.InstallRunning && w.MsgLabel1->text().startsWith("1 - ")) w.ExitButton1->click();
  });
  w.StartInstButton1->click();
  EXPECT_TRUE(pressed);
  // The stopped run is undone at once: nothing is left to uninstall.
  EXPECT_FALSE(state.InstallRunning);
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_TRUE(dlg.last().text.startsWith("The installation did not finish and has been undone."));
  EXPECT_EQ(ReadUninstallEntry("Demo Notes"), "?");
}
