// The installer window's start-up routine: reads the design of the program's own folder, sets up
// the window and chooses between installing, uninstalling and the way into the designer.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "common/AppState.h"
#include "common/FileHelpers.h"
#include "common/FolderTags.h"
#include "common/ReportLog.h"
#include "common/SetupData.h"
#include "common/StoredCaptions.h"
#include "common/TextFile.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/InstallerState.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "installer/StartupSettings.h"
#include "platform/HostPath.h"
#include "platform/SpecialFolders.h"

namespace {

// Paints `w`'s background; a transparent control only takes the colour.
void SetBackground(QWidget* w, const QColor& color, bool opaque = true) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  w->setAutoFillBackground(opaque);
}

}  // namespace

void TSetupMainForm::loadLogo() {
  const QString logo = HostPath(QDir(SourceDir).filePath(QStringLiteral("setlogo.bmp")));
  if (QFileInfo(logo).isFile()) {
    QImageReader reader(logo);
    reader.setAllocationLimit(64);  // MB: a logo, not a poster
    const QImage image = reader.read();
    if (!image.isNull()) Image1->setPixmap(QPixmap::fromImage(image));
  }
  // A narrow picture is stretched over the image box, a wide one is shown centred.
  Image1->setScaledContents(Image1->pixmap().width() < 100);
}

void TSetupMainForm::applySettings(const StartupSettings& s) {
  PathEdit1->setText(s.defPath);
  GroupEdit1->setText(s.defGroup);
  TitleLabel1->setText(s.headText);
  SpaceNeedKB = s.spaceNeed;
  MsgLabel1->setText(QStringLiteral("Disk space needed kB: ") + QString::number(SpaceNeedKB));
  if (s.fileDla != -1) {
    FileDelay = s.fileDla;
    FileDelayHalf = s.fileDla / 2;
  }
  AppName = s.applicName;
  ReadmeForm->ApplicSText1->setText(AppName);
  setWindowTitle(AppName);
  QApplication::setApplicationDisplayName(AppName);
  ReadmeForm->HomePageButton1->setToolTip(s.homePage);
  if (s.homePage.size() >= 10) {
    CprtLabel1->setCursor(Qt::PointingHandCursor);
    CprtLabel1->setToolTip(s.homePage);
  }
  ReadmeForm->VersionSText1->setText(s.ver);
  ReadmeForm->ProducerSText1->setText(s.producer);
  if (s.formColor) setWindowColor(ColorFromValue(*s.formColor, QApplication::palette().color(QPalette::Button)));
  AskLicense = s.askLicense;
  UninstallOldVer = s.uninstallOldVer;
  AskOverwriteMode = s.askOverwrite;
  AskOverwriteCheckBox1->setChecked(AskOverwriteMode > 0);
  AskDirOverwrite = s.askDirOverwrite;
  RunProgCheckBox1->setChecked(s.runProgram);
  CheckDiskFree = s.checkDiskFree;
  UseRegRunOnce = s.useRegRunOnce;
  FullScreenMode = s.fullScreen;
  if (FirstParameter == QLatin1String("/t")) FullScreenMode = 2;
  if (FullScreenMode == 2) {
    FileDelay = 0;
    EditDesignButton1->show();
  }
  UninstallReport = s.uninstallReport;
  AskDeleteShared = s.askDeleteShared;
  WelcomePanel->setVisible(s.welcomePanel);
  if (s.locked) setWindowTitle(windowTitle() + QLatin1Char('.'));
  AllUsersMode = s.allUsers;
  DesignOpenLabel1->setVisible(!windowTitle().endsWith(QLatin1Char('.')));
}

void TSetupMainForm::useUninstallLayout() {
  RunProgCheckBox1->setText(QStringLiteral("Show Report"));
  RunProgCheckBox1->setChecked(UninstallReport);
  AskOverwriteCheckBox1->setText(QStringLiteral("Ask Delete"));
  AskOverwriteCheckBox1->setChecked(AskDeleteShared);
  SkipGroupCheckBox1->hide();
  setWindowColor(QApplication::palette().color(QPalette::Button));
}

void TSetupMainForm::InitSetupWindow() {
  InstallRunning = UninstallRunning = false;
  SpaceNeedKB = 9999;
  AppName = QStringLiteral("?");
  QString verDat = QStringLiteral("?");
  FullScreenMode = 0;

  TargetComboBox1->view()->setMinimumWidth(300);
  GroupsComboBox1->view()->setMinimumWidth(PathEdit1->width());
  TargetComboBox1->setCurrentIndex(0);
  GroupsComboBox1->setCurrentIndex(0);
  WelcomePanel->hide();
  TestLabel1->setText(StoredCaptionA());

  SourceDir = QFileInfo(ExecutablePath).absolutePath();
  SaveDir = SourceDir + QLatin1Char('/');
  loadLogo();
  WinSysDir = HostWinSysDir();
  WinDir = HostWinDir();

  const QString setupFile = HostPath(QDir(SourceDir).filePath(kSetupFileName));
  if (QFileInfo(setupFile).isFile()) {
    // Read afresh: the reads below see the file as it is now.
    QByteArray data;
    ReadFileBytes(setupFile, data);
    const StartupSettings settings = ReadStartupSettings(data, GetColorDepth() > 8);
    verDat = settings.verDat;
    applySettings(settings);
  } else {
    EditDesignButton1->show();
    AskLicense = CheckDiskFree = UninstallOldVer = AskDirOverwrite = false;
    AskOverwriteMode = 0;
    UseRegRunOnce = 0;
  }

  DocumentsDir = GetDocumentsDir();
  const bool testMode = FullScreenMode == 2;
  TestGroupBox1->setVisible(testMode);
  if (DesignForm) DesignForm->DesignTestGroupBox1->setVisible(testMode);
  setClientHeight(layoutHeight(testMode));

  if (FirstParameter == QLatin1String("/u")) SpaceNeedKB = -qAbs(SpaceNeedKB);
  StartInstButton1->setEnabled(SpaceNeedKB >= 1 && PathEdit1->text() != QLatin1String("?"));
  if (StartInstButton1->isEnabled())
    SetBackground(DesignOpenLabel1, windowColor(), false);
  else
    useUninstallLayout();
  SetBackground(WelcomePanel, windowColor());
  UninstallButton1->setEnabled(SpaceNeedKB <= 0 && windowTitle() != QLatin1String("?"));

  SetBackground(CprtLabel1, windowColor());
  CprtLabel1->show();
  switch (CaptionLineFor(verDat)) {
    case CaptionLineKind::StoredA: CprtLabel1->setText(StoredCaptionA()); break;
    case CaptionLineKind::StoredB: CprtLabel1->setText(StoredCaptionB()); break;
    case CaptionLineKind::Hidden: CprtLabel1->hide(); break;
    case CaptionLineKind::Custom:
      CprtLabel1->setText(CustomCaptionLine(verDat));
      SetBackground(CprtLabel1, Qt::white);
      break;
  }
  ProgressBar1->setValue(SpaceNeedKB > 0 ? 0 : 100);
  PathEdit1->setText(ExpandFolderTags(PathEdit1->text().trimmed()));

  Report(QStringLiteral("c"));
  Report(PathsReport(SourceDir, WinDir, WinSysDir));

  if (BackgroundForm) {
    BackgroundForm->HelloLabel1->setText(AppName);
    BackgroundForm->HelloLabel1->adjustSize();
  }
  update();
  if (BackgroundForm) {
    if (FullScreenMode == 1 && StartInstButton1->isEnabled())
      BackgroundForm->showMaximized();
    else
      BackgroundForm->close();
  }
  if (isVisible()) {
    raise();
    activateWindow();
  }

  switch (ChooseStartMode(SpaceNeedKB, HasFirstParameter, FirstParameter)) {
    case StartMode::UninstallWithQuestion:
    case StartMode::UninstallQuietly:
      // The uninstall run is not part of this program yet; the window shows the uninstall layout.
      break;
    case StartMode::ShowDesignButton:
      if (BackgroundForm) BackgroundForm->close();
      EditDesignButton1->show();
      AppOnActivate();
      break;
    case StartMode::Wait: break;
  }
  FirstActivation = false;
}
