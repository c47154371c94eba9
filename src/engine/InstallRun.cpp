#include "engine/InstallRun.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "base/HostPath.h"
#include "core/Design.h"
#include "core/DiskHuge.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "engine/DesktopShortcut.h"
#include "engine/InstallRules.h"
#include "engine/InstallView.h"
#include "engine/ProgramGroups.h"
#include "engine/Registration.h"
#include "platform/DeferredDelete.h"
#include "platform/IniProfile.h"
#include "platform/LzExpand.h"

namespace {

const QString kBreak = QStringLiteral("\r\n\r\n");
// The result code after the user cancelled at a disk change: the run ends at once.
constexpr int kDiskCancelled = -1000000;

bool Exists(const QString& path) { return QFileInfo::exists(HostPath(path)); }

class InstallRun {
 public:
  InstallRun(InstallerState& state, Design& design, InstallView& view) : s(state), d(design), v(view) {}
  InstallResult run();

 private:
  int ask(const QString& name, const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions = {}) {
    return v.Ask({name, text, kind, buttons, captions});
  }
  void tell(const QString& name, TellKind kind, const QString& text) { v.Tell({name, kind, text}); }
  void makeTargetDir(const QString& dir) { code = MakeTargetDir(dir, s.AskDirOverwrite, v); }
  // An error box told since the run began, or a copy that failed.
  bool errors() const { return v.ErrorsTold() > errorsBefore || copyFailed; }
  bool checks();                  // everything asked and checked before the target is touched
  bool earlierVersionQuestions(const QString& oldCommand);
  bool directoryPass();
  bool copyPass();                // false when the user cancelled at a disk change
  bool copyLine(qsizetype index); // false: the line is to be handled again (retry)
  InstallResult afterPass();
  void finish();
  QString installerSource() const;

  InstallerState& s;
  Design& d;
  InstallView& v;
  QString target;
  QString autoRunFile;
  QStringList lines;
  int fileCounter = 0;
  int code = 0;
  QString sourceFolder;
  int multiDisk = 0;
  bool diskFolderNaming = false;
  int diskNumber = 1;
  QHash<qsizetype, QString> diskNames;  // line index -> its file's place below a disk folder
  qint64 copiedBytes = 0;
  // What the progress bar counts against: SpaceNeedKB without the installer's runtime, which is
  // copied after the pass.
  int progressKB = 1;
  QString lastFolder;  // the destination folder of the last copy, known to exist
  bool waited = false; // the line ended with a pause, which already let the front end catch up
  int errorsBefore = 0;
  bool copyFailed = false;
};

bool InstallRun::earlierVersionQuestions(const QString& oldCommand) {
  const QString oldFolder = oldCommand.left(std::max<qsizetype>(oldCommand.lastIndexOf(QLatin1Char('/')), 0));
  if (s.UninstallOldVer) {
    RunQuestion uninstall{question::kUninstallOldVersion,
                          s.AppName + QStringLiteral(" is already installed in:") + kBreak + QStringLiteral("    ") +
                              oldFolder + kBreak + QStringLiteral("Do you want to UNINSTALL old version before install ?   "),
                          MsgKind::Confirmation, mbYes | mbNo};
    uninstall.systemBox = true;
    uninstall.caption = QStringLiteral("Korvex");
    uninstall.icon = BoxIcon::Question;
    uninstall.boxButtons = BoxButtons::YesNoDefaultNo;
    if (v.Ask(uninstall) == mrYes) RunProgram(oldCommand, QStringLiteral("/u"), true, v);
  }
  int answer;
  if (v.TargetText() != oldFolder) {
    answer = ask(question::kOldOrNewFolder,
                 QStringLiteral("Do you want to INSTALL NEW version in OLD directory:   ") + kBreak + QStringLiteral("    ") +
                     oldFolder + QLatin1Char('/') + kBreak + QStringLiteral("Or in the NEW directory:") + kBreak +
                     QStringLiteral("    ") + v.TargetText(),
                 MsgKind::Confirmation, mbYes | mbNo | mbCancel,
                 {QStringLiteral("&Old Dir."), QStringLiteral("&New Dir."), QStringLiteral("&Cancel")});
  } else {
    answer = ask(question::kInstallUpdate, s.AppName + kBreak + QStringLiteral("Do you want to INSTALL UPDATE now ?   "),
                 MsgKind::Confirmation, mbYes | mbCancel);
  }
  if (answer == mrYes)
    v.SetTargetText(oldFolder);
  else if (answer != mrNo)
    return false;
  if (s.UninstallOldVer) v.Wait(2000);
  return true;
}

bool InstallRun::checks() {
  if (s.AskLicense) {
    if (!v.AcceptLicence()) return false;
    v.Repaint();
  }
  v.SetProgress(2);

  const QString oldCommand = ReadUninstallEntry(s.AppName);
  if (oldCommand != QLatin1String("?") && QFileInfo(HostPath(oldCommand)).isFile()) {
    if (!earlierVersionQuestions(oldCommand)) return false;
  } else {
    if (ask(question::kInstallApplication, s.AppName + kBreak + QStringLiteral("Do you want to INSTALL this application ?   "),
            MsgKind::Confirmation, mbYes | mbCancel) != mrYes)
      return false;
    const QString group = v.GroupText();
    if (IsListedGroup(v.ListedGroups(), group) &&
        ask(question::kUseExistingGroup, group + kBreak + QStringLiteral("Do you want to use existing group ?   "),
            MsgKind::Confirmation, mbYes | mbCancel) != mrYes)
      return false;
  }

  if (s.AllUsersMode == 2)
    s.AllUsersMode = ask(question::kInstallForAllUsers, QStringLiteral("Do you want to INSTALL for all users ?   "),
                         MsgKind::Confirmation, mbYes | mbNo) == mrYes
                         ? 1
                         : 0;
  s.DocumentsDir = GetDocumentsDir(s.AllUsersMode);
  v.Repaint();

  if (!ReloadDesign(d, s, v)) return false;

  errorsBefore = v.ErrorsTold();
  copyFailed = false;
  v.ClearReport();
  autoRunFile.clear();
  fileCounter = 0;

  target = v.TargetText().trimmed();
  if (target.size() < 4) {
    tell(box::kWrongTarget, TellKind::Warning, QStringLiteral("Wrong drive and directory !"));
    return false;
  }
  // Compared as folders, so a trailing separator or a "." step cannot slip the source folder past.
  if (QDir::cleanPath(target).toUpper() == QDir::cleanPath(s.SourceDir).toUpper()) {
    tell(box::kAlreadyInstalled, TellKind::Warning, QStringLiteral("Already installed to: ") + target);
    return false;
  }
  lines = d.OutputList();

  const double freeBytes = DiskFreeBytes(target);
  if (freeBytes < 0) {
    tell(box::kTargetDriveNotReady, TellKind::Error, QStringLiteral("Target drive not in function"));
  } else if (s.CheckDiskFree && double(s.SpaceNeedKB) + s.DiskReserveKB > freeBytes / 1024) {
    // The drive letter of the message is the target here: a host path has no drive.
    if (ask(question::kLowDiskSpace,
            QStringLiteral("It appears that there is not enough disk space on: ") + target + QStringLiteral(":  ") + kBreak +
                QStringLiteral("Try to install anyway ?"),
            MsgKind::Confirmation, mbYes | mbCancel) != mrYes)
      return false;
  }
  if (errors() || lines.isEmpty()) return false;

  s.InstallRunning = true;
  v.SetExitCaption(QStringLiteral("&ABORT Setup"));
  makeTargetDir(target);
  if (code != 0) return false;
  v.Repaint();
  return true;
}

bool InstallRun::directoryPass() {
  for (qsizetype i = 0; i < lines.size() && code == 0 && !v.StopRequested(); ++i) {
    const QString& line = lines[i];
    if (line.isEmpty()) continue;
    const QChar what = line.front();
    const QString rest = line.mid(1);
    if (what == QLatin1Char('>')) {
      autoRunFile = rest;
    } else if (what == QLatin1Char('!')) {
      QFile::remove(HostPath(target + QLatin1Char('/') + ToHostSeparators(rest)));
    } else if (what == QLatin1Char('\\')) {
      // Only the folder part is output list text; a launcher's name after the comma is kept as typed.
      const qsizetype comma = rest.indexOf(QLatin1Char(','));
      QString dir = DirectoryLineFolder(comma < 0 ? rest : rest.left(comma), target, s.DocumentsDir) +
                    (comma < 0 ? QString() : rest.mid(comma));
      if (dir.endsWith(QLatin1Char('^'))) {
        MakeDesktopLink(dir, true);
        CutAtComma(dir);
      }
      makeTargetDir(dir);
      v.ReportLine(QStringLiteral("MD ") + dir);
      v.Wait(50);
      v.SetStatus(QFileInfo(dir).fileName());
      if (!DirExists(dir)) code = 100;
    }
  }
  if (code != 0 || v.StopRequested()) return false;
  v.Wait(100);
  return true;
}

bool InstallRun::copyLine(qsizetype index) {
  QString line = lines[index];
  QString name = line;
  QString destination = ResolveTargetPath(name, target, s);
  CutAtComma(name);
  const auto source = [&] { return sourceFolder + QLatin1Char('/') + ToHostSeparators(name); };
  // The files may lie flat in the source folder; on disks a file whose name met another's there
  // is kept apart in a folder of the disk, which the first disk's setup lines name: only that is
  // its file.
  if (const auto stored = diskNames.constFind(index); stored != diskNames.cend())
    name = *stored;
  else if (!Exists(source()))
    name = StoredFileName(name);

  if (multiDisk > 0) {
    while (FileSizeOf(source()) == -1) {
      ++diskNumber;
      sourceFolder = DiskFolder(s.SourceDir, diskNumber, diskFolderNaming);
      if (ask(question::kNextDisk, QStringLiteral("Prepare next disk in ") + kBreak + sourceFolder, MsgKind::Information,
              mbOK | mbCancel) != mrOk) {
        code = kDiskCancelled;
        return true;
      }
      if (FileSizeOf(source()) == -1) {
        tell(box::kFileNotOnDisk, TellKind::Warning, QStringLiteral("File not found on this disk!") + name);
        --diskNumber;
      }
    }
  }
  const QString from = source();

  if (v.AskOverwriteChecked() && PathExists(destination) && PathExists(from)) {
    int answer = mrYes;
    const qint64 difference = PackedFileAge(from) - PackedFileAge(destination);
    if (v.AskOverwriteEnabled()) {
      switch (DecideOverwrite(difference, s.AskOverwriteMode, true)) {
        case OverwriteStep::Overwrite: break;
        case OverwriteStep::Skip: answer = mrNo; break;
        case OverwriteStep::AskOlder:
          answer = ask(question::kOverwriteOlder,
                       QStringLiteral("OVERWRITE existing file (existing is older)?  ") + kBreak + destination,
                       MsgKind::Confirmation, mbYes | mbNo | mbAll);
          break;
        case OverwriteStep::AskNewer:
          answer = ask(question::kOverwriteNewer,
                       QStringLiteral("OVERWRITE existing file (existing file is NEWER !)?  \r\n(Cancel = Overwrite none Newer)") +
                           kBreak + destination,
                       MsgKind::Warning, mbYes | mbNo | mbCancel | mbAll);
          break;
      }
    }
    if (answer == mrAll) v.SetAskOverwriteChecked(false);
    if (answer == mrCancel) v.SetAskOverwriteEnabled(false);
    if (answer == mrNo || (!v.AskOverwriteEnabled() && DestinationIsNewer(difference))) {
      v.ReportLine(QStringLiteral("-- ") + from + QStringLiteral(" --> ") + destination);
      return true;
    }
  }

  const QString folder = QFileInfo(destination).path();
  // Consecutive lines mostly share their folder: it is looked at once.
  if (folder != lastFolder && !DirExists(folder)) QDir().mkpath(HostPath(folder));
  lastFolder = folder;
  v.ReportLine(QStringLiteral("cp ") + from + QStringLiteral(" --> ") + destination);
  qint64 copied = 0;
  if (name.endsWith(QLatin1Char('_'))) {
    code = ExpandLzFile(from, destination);
    line = LineWithExpandedName(line, destination);
    lines[index] = line;
    d.SetOutputLine(index, line);
  } else {
    CopyFileBlocks(from, destination, code);
    copied = code;
  }

  if (code < 0) {
    lastFolder.clear();  // whatever failed, the folder is looked at again
    QString text;
    if (code == kCopyReadError)
      text = QStringLiteral("ERROR file read:  ") + kBreak + from;
    else if (code == kCopyCreateError || code == kCopyWriteError)
      text = QStringLiteral("ERROR file write: ") + kBreak + from + kBreak + destination + kBreak +
             QStringLiteral("Target drive might be full or no write privilege!  ");
    else
      text = QStringLiteral("ERROR file copy:  ") + kBreak + from + QStringLiteral("-->") + kBreak + destination;
    const int answer = ask(question::kCopyError, text, MsgKind::Error, mbAbort | mbRetry | mbIgnore);
    if (answer == mrRetry) {
      code = 0;
      return false;
    }
    copyFailed = true;
    // Ignore goes on with the next line; abort (or closing the box) ends the pass.
    if (answer == mrIgnore) code = 0;
  }
  if (code >= 0) {
    ++fileCounter;
    copiedBytes += copied;
    v.SetStatus(QString::number(fileCounter) + QStringLiteral(" - ") + StoredFileName(name).toLower());
    if (line.endsWith(QLatin1Char('^')))
      MakeDesktopLink(destination + QLatin1Char(',') + line.mid(line.indexOf(QLatin1Char(',')) + 1), true);
  }
  v.SetProgress(CopyProgress(copiedBytes, progressKB));
  v.Wait(s.FileDelay);
  waited = true;
  return true;
}

bool InstallRun::copyPass() {
  // Read as the disk command reads it, so "$5A0" counts here too.
  multiDisk = IniTextToInt(d.Key(setup_key::kSourceSize).trimmed(), 0);
  diskFolderNaming = multiDisk > 0 && IsFirstDiskFolder(s.SourceDir);
  // Disks of the default size (Source_Size 0) need no disk change but may still carry the names.
  diskNames = ReadDiskNames(d.SetupLines());
  sourceFolder = s.SourceDir;
  v.SetBusy(true);

  v.SetAskOverwriteEnabled(true);
  if (v.AskOverwriteChecked() && s.AskOverwriteMode == 0) s.AskOverwriteMode = 1;
  if (!v.AskOverwriteChecked()) s.AskOverwriteMode = 0;
  code = 0;
  diskNumber = 1;
  s.StopRequest = false;
  copiedBytes = 0;
  progressKB = int(std::max<qint64>(1, s.SpaceNeedKB - RuntimeBytes(s.SourceDir) / 1024));

  for (qsizetype i = 0; i < lines.size() && code >= 0 && !v.StopRequested();) {
    const QString& line = lines[i];
    waited = false;
    if (IsCopyLine(line)) {
      if (!copyLine(i)) continue;  // retry: the same line from the start
      if (code == kDiskCancelled) {
        v.SetBusy(false);
        return false;
      }
    }
    ++i;
    if (!waited) v.KeepAlive();
  }
  return true;
}

QString InstallRun::installerSource() const {
  // After a multi-disk run the source folder is the last disk, which holds no installer: take
  // the one of the folder the program runs from first.
  for (const QString& folder : {s.SourceDir, sourceFolder}) {
    const QString candidate = folder + QStringLiteral("/setup.exe");
    if (QFileInfo(HostPath(candidate)).isFile()) return candidate;
  }
  return s.ExecutablePath;
}

InstallResult InstallRun::afterPass() {
  int ignored = 0;
  const QString installer = installerSource();
  CopyFileBlocks(installer, target + QStringLiteral("/setup.exe"), ignored);
  // The copy left as the uninstaller starts on a desktop without Qt only with its runtime.
  const QString runtimeFailure = CopyRuntime(QFileInfo(installer).absolutePath(), target);
  if (!runtimeFailure.isEmpty()) tell(box::kRuntimeNotCopied, TellKind::Error, runtimeFailure);
  v.SetBusy(false);
  if (v.SkipGroupChecked()) v.SetGroupText(QString());

  s.SaveDir = target + QLatin1Char('/');
  SaveDesign(d, s, v);
  s.SaveDir.clear();

  const IniProfile installed(target + QLatin1Char('/') + kSetupFileName);
  const QString main = QStringLiteral("main");
  installed.writeString(main, QStringLiteral("SpaceNeed"), QString::number(-s.SpaceNeedKB));
  installed.writeString(main, QStringLiteral("Def_Path"), target);
  installed.writeString(main, QStringLiteral("All_Users"), QString::number(s.AllUsersMode));
  const QString designGroup = installed.readString(main, QStringLiteral("Def_Group"), QStringLiteral("?"));
  const QString group = InstalledDefGroup(designGroup, v.GroupText());
  if (group != designGroup) installed.writeString(main, QStringLiteral("Def_Group"), group);

  if (v.StopRequested()) return {InstallOutcome::Ended, errors()};
  v.Wait(500);
  if (code < 0) return {InstallOutcome::Ended, errors()};
  finish();
  return {InstallOutcome::Installed, errors()};
}

void InstallRun::finish() {
  v.SetStatus(QStringLiteral("FILE COPY DONE (") + QString::number(fileCounter) + QStringLiteral(" files, ") +
              QString::number(copiedBytes / 1024) + QStringLiteral(" kB)"));
  v.Repaint();
  if (!errors()) s.InstallRunning = false;

  const ProductFacts product = d.Product();
  RegisterUninstallEntry({s.AppName, product.version, product.publisher, product.homePage, target});
  v.SetBusy(true);
  CreateProgramGroup({d.OutputList(), v.TargetText(), v.GroupText(), s}, v);
  v.SetBusy(false);

  v.Wait(500);
  v.Minimise();
  v.KeepAlive();
  v.Wait(500);
  v.Tell({box::kInstallationDone, TellKind::Information, QStringLiteral("Installation done !   "), QStringLiteral("SETUP")});
  v.Repaint();
  CopyFileDate(sourceFolder + QLatin1Char('/') + kSetupFileName, target + QLatin1Char('/') + kSetupFileName);

  if (!autoRunFile.isEmpty() && v.RunApplicationChecked() && !errors() &&
      ask(question::kRunApplication,
          QStringLiteral("Run this application ?   ") + kBreak + s.AppName + kBreak + autoRunFile, MsgKind::Confirmation,
          mbYes | mbNo) == mrYes)
    OpenDocument(target + QLatin1Char('/') + ToHostSeparators(autoRunFile), false, v);
  v.Repaint();
  v.SetBusy(false);

  if (s.UseRegRunOnce == 1 || s.UseRegRunOnce == 3) {
    SetRunOnceValue(QStringLiteral("Korv_Del01"), QString(), false);
    SetRunOnceValue(QStringLiteral("Korv_Del02"), QString(), false);
  }
  if (s.testMode())
    v.ShowReport();
  else
    v.Close();
}

InstallResult InstallRun::run() {
  if (s.InstallRunning) return {InstallOutcome::NotStarted, false};
  if (!checks() || !directoryPass() || !copyPass()) return {InstallOutcome::Ended, errors()};
  return afterPass();
}

}  // namespace

InstallResult RunInstallation(InstallerState& state, Design& design, InstallView& view) {
  return InstallRun(state, design, view).run();
}
