#include "engine/UninstallRun.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/OutputLine.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "engine/DesktopShortcut.h"
#include "engine/InstallView.h"
#include "engine/JournalUndo.h"
#include "engine/ProgramGroups.h"
#include "engine/Registration.h"
#include "engine/InstallRules.h"
#include "engine/UninstallRules.h"
#include "platform/DeferredDelete.h"
#include "platform/TargetRecords.h"

namespace {

const QString kBreak = QStringLiteral("\r\n\r\n");

// Whether `path` is the file `program` names: the running uninstaller, which goes only after the
// program has ended.
bool IsRunningProgram(const QString& path, const QString& program) {
  struct stat a {}, b {};
  return !program.isEmpty() && ::stat(EncodeText(HostPath(path)).constData(), &a) == 0 &&
         ::stat(EncodeText(program).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class UninstallRun {
 public:
  UninstallRun(InstallerState& state, Design& design, InstallView& view) : s(state), d(design), v(view) {}
  UninstallResult run(bool ask);

 private:
  void filePass();
  void directoryPass();
  void scheduleDeletion();
  UninstallResult ended(UninstallOutcome outcome) {
    // An early end leaves nothing running: the exit button exits again, the run can be repeated.
    s.UninstallRunning = false;
    v.SetBusy(false);
    return {outcome, errors()};
  }
  bool errors() const { return v.ErrorsTold() > errorsBefore; }

  InstallerState& s;
  Design& d;
  InstallView& v;
  QString target;
  LinePlaces places;  // where the lines lie, taken once the design is loaded
  QStringList lines;
  SharedFileMode sharedMode = SharedFileMode::Ask;
  int removed = 0;
  int errorsBefore = 0;
  UniqueFd targetLock;  // held to the end of the run
  // What the installations into the target made; without it (older installations) the design's
  // lines alone say what goes.
  MadeList made;
};

void UninstallRun::filePass() {
  const qsizetype count = lines.size();
  // Looked at once for the whole pass: the places' roots, the running program, the design file.
  QHash<QString, QString> rootsOnDisk;
  const auto placeOf = [&rootsOnDisk](const LineDestination& destination, bool* placed) {
    auto root = rootsOnDisk.constFind(destination.root);
    if (root == rootsOnDisk.cend()) root = rootsOnDisk.insert(destination.root, PlaceRootOf(destination.root));
    return SplitPlacePath(*root, HostPath(destination.path), placed);
  };
  struct stat program {};
  const bool programKnown =
      !s.ExecutablePath.isEmpty() && ::stat(EncodeText(s.ExecutablePath).constData(), &program) == 0;
  const auto isRunningProgram = [&](const PlacePath& place) {
    struct stat st {};
    return programKnown && ::stat(EncodeText(place.full()).constData(), &st) == 0 &&
           st.st_dev == program.st_dev && st.st_ino == program.st_ino;
  };
  const QString targetOnDisk = HostPath(target);
  const QString ownDesign = HostPath(target + QLatin1Char('/') + kSetupFileName);
  // The folder of the last file, open: the lines of one folder mostly come together.
  PlacePath openFolder;
  PlaceFolder open;
  for (qsizetype i = count - 1; i >= 0 && !v.StopRequested(); --i) {
    const QString& line = lines[i];
    const OutputLine parsed = ParseOutputLine(line);
    if (parsed.desktop) MakeDesktopLink(line, false);
    if (!parsed.namesFile()) {
      v.KeepAlive();
      continue;
    }
    const LineDestination destination = DestinationOf(parsed, places);
    const QString& file = destination.path;
    bool placed = false;
    const PlacePath place = placeOf(destination, &placed);
    if (parsed.code == QLatin1Char('=') || parsed.code == QLatin1Char('~')) {
      int answer = mrYes;
      if (sharedMode == SharedFileMode::Ask)
        answer = v.Ask({question::kRemoveSharedFile,
                        QStringLiteral("Remove possibly shared file ?\r\n(Cancel = Remove None)") + kBreak + file,
                        MsgKind::Warning, mbYes | mbNo | mbCancel | mbAll});
      const SharedFileStep step = DecideSharedFile(sharedMode, answer);
      sharedMode = step.next;
      if (!step.remove) {
        v.ReportLine(QStringLiteral("-- ") + file);
        v.KeepAlive();
        continue;
      }
    }
    if (placed ? isRunningProgram(place) : IsRunningProgram(file, s.ExecutablePath)) {
      // Kept for the deletion after the program has ended, or for the user with the leftovers.
      v.ReportLine(QStringLiteral("-- ") + file);
      v.KeepAlive();
      continue;
    }
    // Only what an installation made, and only while it is still that file: an edited design
    // cannot widen the uninstall, and a file the user changed is theirs.
    const auto madeFile = made.files.constFind(place.full());
    if (!placed || (made.present && madeFile == made.files.cend())) {
      v.ReportLine(QStringLiteral("-- ") + file);
      v.KeepAlive();
      continue;
    }
    // A link planted in the target goes itself; elsewhere links are the user's or the system's.
    // The installed design is the uninstaller's own file, settings changed in it or not.
    const bool inTarget = place.root == targetOnDisk;
    if (const PlacePath folder = place.folder(); !open.fd.ok() || folder.root != openFolder.root || folder.parts != openFolder.parts) {
      openFolder = folder;
      open = OpenPlaceFolder(folder);
    }
    const RemovalOutcome outcome =
        RemoveInFolder(open, place, made.present && place.full() != ownDesign ? &*madeFile : nullptr, false, inTarget);
    // A link on the way was taken away: the next file of that folder looks again.
    if (!outcome.link.isEmpty()) open = PlaceFolder();
    if (!outcome.link.isEmpty() && inTarget) v.ReportLine(QStringLiteral("rf ") + outcome.link);
    if (outcome.changed) {
      v.ReportLine(QStringLiteral("-- ") + file);
      v.KeepAlive();
      continue;
    }
    if (outcome.removed) {
      ++removed;
      v.Wait(s.FileDelayHalf);
    } else {
      v.KeepAlive();
    }
    v.ReportLine(QStringLiteral("rf ") + file);
    v.SetStatus(QString::number(i));
    v.SetProgress(int(i * 100 / count));
  }
}

void UninstallRun::directoryPass() {
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const std::optional<LineDestination> dir = UninstallDirectory(ParseOutputLine(lines[i]), places);
    if (!dir) continue;
    bool placed = false;
    const PlacePath place = PlaceBelow(dir->root, dir->path, &placed);
    // Only an empty folder goes; one that still holds anything stays. With the list of what was
    // made, only a folder an installation made.
    if (placed && (!made.present || made.madeFolder(place.full()))) RemoveInPlace(place, nullptr, true);
    v.ReportLine(QStringLiteral("RD ") + dir->path);
    v.SetStatus(QString::number(i));
    v.Wait(50);
  }
  // The other folders the installations made (for files in sub-folders), deepest first, when empty.
  for (auto it = made.folders.crbegin(); it != made.folders.crend(); ++it)
    if (RemoveInPlace(*it, nullptr, true).removed) v.ReportLine(QStringLiteral("RD ") + it->full());
}

void UninstallRun::scheduleDeletion() {
  const QString installer = target + QStringLiteral("/setup.exe");
  // The installer's runtime goes with it, by name, after the installer has ended.
  const QString installerFiles = DeleteFileCommand(installer) + RuntimeDeleteCommands(target);
  DeleteBatchOptions batch;
  batch.testMode = s.testMode();
  batch.delaySeconds = DeferredDeleteDelay();
  switch (s.UseRegRunOnce) {
    case 0:
    case 2: RunDeleteBatch(QLatin1Char('a'), installerFiles + RemoveDirCommand(target), batch); break;
    case 1:
    case 3: {
      const RunOnceOptions options{target, batch};
      SetRunOnceValue(QStringLiteral("Korv_Del01"), installerFiles, true, options);
      SetRunOnceValue(QStringLiteral("Korv_Del02"), RemoveDirCommand(target), true, options);
      break;
    }
    default: break;
  }
}

UninstallResult UninstallRun::run(bool ask) {
  v.HideWelcomeChoices();
  if (s.UninstallRunning) return {UninstallOutcome::NotStarted, false};
  v.SetApplicationTitle(QStringLiteral("Uninstall"));
  if (ask && v.Ask({question::kUninstallApplication,
                    s.AppName + kBreak + QStringLiteral("Do you want to UNINSTALL this application ?   "),
                    MsgKind::Confirmation, mbYes | mbNo}) != mrYes)
    return {UninstallOutcome::NotStarted, false};

  s.UninstallRunning = true;
  v.Repaint();
  s.StopRequest = false;
  errorsBefore = v.ErrorsTold();
  v.ClearReport();

  const bool showLeftovers = v.ShowLeftoversChecked();
  sharedMode = v.AskDeleteSharedChecked() ? SharedFileMode::Ask : SharedFileMode::RemoveAll;
  target = v.TargetText().trimmed();
  if (!IsRegularFileAt(HostPath(QDir(s.SourceDir).filePath(kSetupFileName))) || !DirExists(target)) {
    v.Tell({box::kNothingToUninstall, TellKind::Warning, QStringLiteral("Nothing to uninstall !")});
    return ended(UninstallOutcome::NothingToUninstall);
  }
  bool busy = false;
  targetLock = LockTarget(target, &busy);
  if (busy) {
    v.Tell({box::kTargetBusy, TellKind::Error, QStringLiteral("Another installation into ") + target + QStringLiteral(" is running.")});
    return ended(UninstallOutcome::Busy);
  }
  ReloadDesign(d, s, v);
  lines = d.OutputList();
  made = ReadMadeList(target);
  if (s.AppName == QLatin1String("?") || lines.isEmpty()) return ended(UninstallOutcome::NoDesign);
  // Such lines are not acted on: an edited design must not reach outside the places.
  if (const QString climbing = ClimbingLinesText(lines); !climbing.isEmpty()) {
    v.Tell({box::kClimbingLines, TellKind::Warning, QStringLiteral("Line(s) with \"..\" not allowed, left alone:") + climbing});
    lines.erase(std::remove_if(lines.begin(), lines.end(), OutputLineClimbs), lines.end());
  }

  places = PlacesOf(target, s);
  v.SetBusy(true);
  filePass();
  if (v.StopRequested()) return ended(UninstallOutcome::Stopped);

  // Out of the folders about to be removed.
  SetCurrentFolder(QStringLiteral("/"));
  v.Wait(100);
  directoryPass();
  v.SetProgress(0);
  v.Wait(1000);
  SetCurrentFolder(s.SourceDir);

  v.HideWelcomePanel();
  v.SetStatus(QStringLiteral("REMOVED FILES: ") + QString::number(removed));
  v.Repaint();
  RemoveProgramGroup({lines, v.TargetText(), v.GroupText(), s}, v);
  v.SetBusy(false);
  UnregisterUninstallEntry(s.AppName);
  ForgetMadeList(target);

  v.Wait(1500);
  v.Minimise();
  v.KeepAlive();
  const QString leftover = LeftoverNames(target);
  v.Tell({box::kUninstallDone, TellKind::Information, QStringLiteral("Uninstall finished OK.")});
  v.Repaint();

  UninstallOutcome outcome = UninstallOutcome::Removed;
  if (!leftover.isEmpty() && showLeftovers) {
    outcome = UninstallOutcome::LeftOver;
    if (v.Ask({question::kRemoveLeftoversManually,
               QStringLiteral("Some user created files are not removed:") + kBreak + leftover + kBreak +
                   QStringLiteral("Remove manually?"),
               MsgKind::Confirmation, mbYes | mbNo}) == mrYes)
      OpenDocument(target, false, v);
    v.Wait(100);
  } else {
    scheduleDeletion();
  }

  s.UninstallRunning = false;
  if (s.testMode())
    v.ShowReport();
  else
    v.Close();
  return {outcome, errors()};
}

}  // namespace

int DeferredDeleteDelay() {
  bool ok = false;
  const int seconds = qEnvironmentVariable("KORVEX_DELETE_DELAY").trimmed().toInt(&ok);
  return ok && seconds >= 0 && seconds <= 60 ? seconds : 4;
}

UninstallResult RunUninstall(InstallerState& state, Design& design, InstallView& view, bool ask) {
  return UninstallRun(state, design, view).run(ask);
}
