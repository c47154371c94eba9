// The installer window's start-up routine: reads the design of the program's own folder, sets up
// the window and chooses between installing, uninstalling and the way into the designer.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "widgets/MessageBoxes.h"
#include "core/ReportLog.h"
#include "core/StartFolder.h"
#include "core/StoredCaptions.h"
#include "core/RunNames.h"
#include "engine/JournalUndo.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "installer/StartupSettings.h"
#include "installer/WindowRunHost.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Paints `w`'s background; a transparent control only takes the colour.
void SetBackground(QWidget* w, const QColor& color, bool opaque = true) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  w->setAutoFillBackground(opaque);
}

// Why ReadFileBytes refused `path`, in words for the user.
QString ReadFailureReason(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  if (file.size() > kMaxTextFileBytes)
    return QStringLiteral("The file is larger than %1 MB.").arg(kMaxTextFileBytes / (1024 * 1024));
  return file.errorString();
}

}  // namespace

QString TSetupMainForm::loadLogo() {
  QString problem;
  const QString logo = HostPath(QDir(state.SourceDir).filePath(QStringLiteral("setlogo.bmp")));
  if (IsRegularFileAt(logo)) {
    QImageReader reader(logo);
    reader.setAllocationLimit(64);  // MB: a logo, not a poster
    const QImage image = reader.read();
    if (!image.isNull())
      Image1->setPixmap(QPixmap::fromImage(image));
    else
      problem = QStringLiteral("Unable to load picture: ") + logo + QStringLiteral(" (") + reader.errorString() +
                QLatin1Char(')');
  }
  // A narrow picture is stretched over the image box, a wide one is shown centred.
  Image1->setScaledContents(Image1->pixmap().width() < 100);
  return problem;
}

void TSetupMainForm::applySettings(const DesignSettings& s) {
  PathEdit1->setText(s.defPath);
  GroupEdit1->setText(s.defGroup);
  TitleLabel1->setText(s.headText);
  MsgLabel1->setText(QStringLiteral("Disk space needed kB: ") + QString::number(state.SpaceNeedKB));
  ReadmeForm->ApplicSText1->setText(state.AppName);
  setWindowTitle(state.AppName);
  ReadmeForm->HomePageButton1->setToolTip(s.homePage);
  const bool homePageLink = s.homePage.size() >= 10;
  if (homePageLink) {
    CprtLabel1->setCursor(Qt::PointingHandCursor);
    CprtLabel1->setToolTip(s.homePage);
  }
  CprtLabel1->setFocusPolicy(homePageLink ? Qt::StrongFocus : Qt::NoFocus);
  CprtLabel1->setAccessibleDescription(homePageLink ? QStringLiteral("Opens the home page ") + s.homePage : QString());
  ReadmeForm->VersionSText1->setText(s.ver);
  ReadmeForm->ProducerSText1->setText(s.producer);
  if (s.formColor && GetColorDepth() > 8) setWindowColor(ColorFromValue(*s.formColor, QApplication::palette().color(QPalette::Button)));
  AskOverwriteCheckBox1->setChecked(state.AskOverwriteMode > 0);
  RunProgCheckBox1->setChecked(s.runProgram);
  if (state.FirstParameter == QLatin1String("/t")) state.FullScreenMode = 2;
  if (state.FullScreenMode == 2) {
    state.FileDelay = 0;
    EditDesignButton1->show();
  }
  WelcomePanel->setVisible(s.welcomePanel);
  // A locked design keeps the way into the designer hidden; its title says so with a full stop.
  if (s.locked) setWindowTitle(windowTitle() + QLatin1Char('.'));
  DesignOpenLabel1->setVisible(!s.locked);
}

void TSetupMainForm::useUninstallLayout() {
  RunProgCheckBox1->setText(QStringLiteral("Show Report"));
  RunProgCheckBox1->setChecked(state.UninstallReport);
  AskOverwriteCheckBox1->setText(QStringLiteral("Ask Delete"));
  AskOverwriteCheckBox1->setChecked(state.AskDeleteShared);
  SkipGroupCheckBox1->hide();
  ProgressBar1->setAccessibleName(QStringLiteral("Uninstall progress"));
  setWindowColor(QApplication::palette().color(QPalette::Button));
}

void TSetupMainForm::InitSetupWindow() {
  state.InstallRunning = state.UninstallRunning = false;
  state.SpaceNeedKB = 9999;
  state.FullScreenMode = 0;

  TargetComboBox1->view()->setMinimumWidth(300);
  GroupsComboBox1->view()->setMinimumWidth(PathEdit1->width());
  TargetComboBox1->setCurrentIndex(0);
  GroupsComboBox1->setCurrentIndex(0);
  WelcomePanel->hide();
  TestLabel1->setText(StoredCaptionA());

  // The folder started as /s and the builder start it: the design in memory is the one the runs
  // take, its settings are the ones shown.
  started_ = StartFolder(state, design, QFileInfo(state.ExecutablePath).absolutePath());
  const QString logoProblem = loadLogo();
  const QString& setupFile = started_.setupFile;
  QString setupProblem;
  if (started_.load == DesignLoad::Unreadable && IsRegularFileAt(setupFile))
    setupProblem = QStringLiteral("Unable to read file: ") + setupFile + QStringLiteral("\r\n\r\n") +
                   ReadFailureReason(setupFile);
  if (started_.load == DesignLoad::Loaded || started_.load == DesignLoad::Bad) {
    // A file that is no design gives the defaults: nothing can be installed or removed from it.
    if (started_.load == DesignLoad::Bad) ApplyDesignSettings(started_.settings, state);
    applySettings(started_.settings);
  } else {
    // Without readable setup data nothing can be installed or removed: the way into the designer.
    EditDesignButton1->show();
    state.AskLicense = state.CheckDiskFree = state.UninstallOldVer = state.AskDirOverwrite = false;
    state.AskOverwriteMode = 0;
    state.UseRegRunOnce = 0;
  }

  state.DocumentsDir = GetDocumentsDir(state.AllUsersMode);
  const bool testMode = state.FullScreenMode == 2;
  TestGroupBox1->setVisible(testMode);
  if (hooks.ShowDesignTestPanel) hooks.ShowDesignTestPanel(testMode);
  setClientHeight(layoutHeight(testMode));
  if (state.FirstActivation) CentreOnScreen(this);

  if (state.FirstParameter == QLatin1String("/u")) state.SpaceNeedKB = -qAbs(state.SpaceNeedKB);
  if (setupProblem.isEmpty()) {
    // After a crash the unfinished installation is undone first, and the copy a killed run left
    // in its target never installs (also when the run was killed before it wrote the setup data).
    WindowRunHost host(*this);
    const RecoveryOutcome recovered =
        RecoverUnfinishedInstallations(state, started_.outputList, host, [&host](const QString& text) {
          return host.Ask({question::kUndoUnfinished, text, MsgKind::Confirmation, mbYes | mbNo}) == mrYes;
        });
    // Nothing more to do from a folder whose killed uninstall was just finished.
    if (recovered.ownFolderUnfinished || recovered.ownFolderUninstalled) state.SpaceNeedKB = 0;
  }
  SetEnabledWithReason(StartInstButton1, OffersInstall(state.SpaceNeedKB, PathEdit1->text()),
                       state.SpaceNeedKB <= 0 ? QStringLiteral("This folder holds an installed application")
                                              : QStringLiteral("This folder holds no setup data to install"));
  if (StartInstButton1->isEnabled())
    SetBackground(DesignOpenLabel1, windowColor(), false);
  else
    useUninstallLayout();
  SetBackground(WelcomePanel, windowColor());
  SetEnabledWithReason(UninstallButton1, OffersUninstall(state.SpaceNeedKB, windowTitle()),
                       QStringLiteral("Nothing has been installed from this folder"));

  SetBackground(CprtLabel1, windowColor());
  CprtLabel1->show();
  switch (CaptionLineFor(started_.settings.verDat)) {
    case CaptionLineKind::StoredA: CprtLabel1->setText(StoredCaptionA()); break;
    case CaptionLineKind::StoredB: CprtLabel1->setText(StoredCaptionB()); break;
    case CaptionLineKind::Hidden: CprtLabel1->hide(); break;
    case CaptionLineKind::Custom:
      CprtLabel1->setText(CustomCaptionLine(started_.settings.verDat));
      SetBackground(CprtLabel1, Qt::white);
      break;
  }
  ProgressBar1->setValue(state.SpaceNeedKB > 0 ? 0 : 100);
  PathEdit1->setText(ExpandFolderTags(PathEdit1->text().trimmed(), state.AllUsersMode));

  ClearReport();
  Report(PathsReport(state));
  // Shown where an installation is offered (the log keeps the paths report alone); the key's
  // fingerprint on a line of its own.
  state.Publisher = FindDistributionPublisher(state.SourceDir);
  PublisherLabel1->setText(state.Publisher.isSigned() ? QStringLiteral("Publisher key:\n") + state.Publisher.keyId
                                                      : QStringLiteral("Unsigned\ndistribution"));
  PublisherLabel1->setAccessibleName(PublisherLine(state.Publisher));
  PublisherLabel1->setVisible(StartInstButton1->isEnabled());
  // Told only now: clearing the log above would have taken them away.
  if (!logoProblem.isEmpty()) Report(QStringLiteral("** ") + logoProblem);
  if (!setupProblem.isEmpty()) WindowRunHost(*this).Tell({box::kSetupDataUnreadable, TellKind::Warning, setupProblem});
  // Damage found in the machine's store goes into the log from here on; what the reads above
  // found is held by the store until then.
  SetRegistryWarningSink([](const QString& message) { Report(QStringLiteral("** ") + message); });

  if (BackgroundForm) {
    BackgroundForm->HelloLabel1->setText(state.AppName);
    BackgroundForm->HelloLabel1->adjustSize();
  }
  update();
  if (BackgroundForm) {
    if (state.FullScreenMode == 1 && StartInstButton1->isEnabled())
      BackgroundForm->showMaximized();
    else
      BackgroundForm->close();
  }
  if (isVisible()) {
    raise();
    activateWindow();
  }

  // Cleared before the mode starts a run: the run's dialogs activate the window again, which must
  // not start the routine a second time.
  state.FirstActivation = false;
  switch (ChooseStartMode(state.SpaceNeedKB, state.HasFirstParameter, state.FirstParameter)) {
    case StartMode::UninstallWithQuestion: UninstallButton1Click(Sender::Code); break;
    case StartMode::UninstallQuietly: UninstallButton1Click(Sender::ExitButton); break;
    case StartMode::ShowDesignButton:
      if (BackgroundForm) BackgroundForm->close();
      EditDesignButton1->show();
      AppOnActivate();
      break;
    case StartMode::Wait: break;
  }
}
