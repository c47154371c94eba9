#include "distrib/ZipDistribution.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>

#include "base/ControlText.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/FileHelpers.h"
#include "core/OutputLine.h"
#include "core/RunNames.h"
#include "core/Programs.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "distrib/Runtime.h"
#include "distrib/ZipReproducible.h"
#include "platform/DeferredDelete.h"
#include "platform/PlaceFiles.h"

namespace {

bool IsExistingFile(const QString& path) { return IsRegularFileAt(path); }

QString InFolder(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// The working files go whichever way the command ends once it has begun writing them.
class WorkingFiles {
 public:
  explicit WorkingFiles(QString sourceDir) : sourceDir_(std::move(sourceDir)) {}
  ~WorkingFiles() {
    SetCurrentFolder(sourceDir_);
    for (const QString& name : {kZipListFile, kZipScriptFile, kZipReportFile, kZipRuntimeListFile})
      RemoveFileAt(InFolder(sourceDir_, name));
  }
  WorkingFiles(const WorkingFiles&) = delete;
  WorkingFiles& operator=(const WorkingFiles&) = delete;

 private:
  QString sourceDir_;
};

// The design folder as the current directory, or the error box naming it.
bool EnterDesignFolder(const QString& sourceDir, RunHost& host) {
  if (SetCurrentFolder(sourceDir)) return true;
  host.Tell({box::kFolderNotOpened, TellKind::Error, QStringLiteral("Unable to open folder: ") + sourceDir});
  return false;
}

}  // namespace

QString ProposedZipName(const QString& appName, const QString& version) {
  QString head = appName.left(5);
  qsizetype from = 0, to = head.size();
  while (from < to && head[from] == QLatin1Char(' ')) ++from;
  while (to > from && head[to - 1] == QLatin1Char(' ')) --to;
  QString ver = version;
  ver.replace(QLatin1Char('.'), QLatin1Char('_'));
  // Both parts come from the design file: a "/" in them would point the archive elsewhere.
  QString name = head.mid(from, to - from) + ver + QStringLiteral(".zip");
  return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString ZipListName(const QString& sourceDir, const QString& line, bool* found) {
  if (found) *found = false;
  const QString base = HostPath(sourceDir);
  // A path below the design folder, in the letter case it has there: zip reads names exactly.
  QString rel;
  const auto holds = [&](const QString& stored) {
    const QString resolved = HostPath(InFolder(base, ToHostSeparators(stored)));
    // Anything but a folder is the line's file (zip itself passes over a special file).
    struct stat st {};
    if (::stat(EncodeText(resolved).constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    rel = resolved.startsWith(base + QLatin1Char('/')) ? resolved.mid(base.size() + 1) : ToHostSeparators(stored);
    rel = QDir::cleanPath(rel);
    while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
    return true;
  };
  const LineSource source = SourceOf(ParseOutputLine(line), holds);
  if (source.refused()) return {};
  if (found) *found = source.found();
  // Not there: the name as the line gives it, for the zip program to name in its warning.
  return source.found() ? rel : QFileInfo(ToHostSeparators(source.name)).fileName();
}

QString FindZipProgram(const QString& sourceDir, const QString& winDir) {
  for (const QString& folder : {sourceDir, winDir}) {
    if (folder.isEmpty()) continue;
    const QString candidate = HostPath(InFolder(folder, kZipProgramName));
    if (IsExistingFile(candidate)) return candidate;
  }
  if (!QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) return QStringLiteral("zip");
  return {};
}

QString ZipCommandLine(const QString& zipProgram, bool withSubdirs, const QString& archive) {
  // The program's warnings (names not found) go to its error output: they belong in the report.
  return ShellQuote(zipProgram) + (withSubdirs ? QStringLiteral(" -o -X ") : QStringLiteral(" -j -o -X ")) +
         QLatin1Char(' ') + ShellQuote(archive) + QStringLiteral("  ") + QStringLiteral(" -@ < ") +
         ShellQuote(kZipListFile) + QStringLiteral(" >") + ShellQuote(kZipReportFile) + QStringLiteral(" 2>&1");
}

QString ZipScriptLine(const QString& zipProgram, bool withSubdirs, const QString& archive, bool withRuntime) {
  const QString part = archive + QStringLiteral(".part");
  QString line = ZipCommandLine(zipProgram, withSubdirs, part);
  if (!withSubdirs && withRuntime)
    line += QStringLiteral(" && ") + ShellQuote(zipProgram) + QStringLiteral(" -o -X ") + ShellQuote(part) +
            QStringLiteral(" -@ < ") + ShellQuote(kZipRuntimeListFile) + QStringLiteral(" >>") + ShellQuote(kZipReportFile) +
            QStringLiteral(" 2>&1");
  return line + QStringLiteral(" && mv -f -- ") + ShellQuote(part) + QLatin1Char(' ') + ShellQuote(archive);
}

QString ZipScriptText(const QString& zipProgram, bool withSubdirs, const QString& archive, bool withRuntime) {
  return QStringLiteral("TZ=UTC0; export TZ\n") + ZipScriptLine(zipProgram, withSubdirs, archive, withRuntime) +
         QLatin1Char('\n');
}

namespace {

// What identifies the file at `path` (device, inode, size, modification time); all zero when there
// is none. The archive is complete when this changes: the earlier one stays until then.
std::array<qint64, 5> FileStamp(const QString& path) {
  struct stat st {};
  if (::stat(EncodeText(HostPath(path)).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

// Why no archive came: the zip program's last messages, or that it left none.
QString ZipFailureText(const QString& sourceDir) {
  QStringList lines;
  ReadTextFileLines(InFolder(sourceDir, kZipReportFile), lines);
  lines.removeAll(QString());
  if (lines.isEmpty()) return QStringLiteral("The zip program did not finish or left no archive; the earlier archive is kept.");
  return QStringLiteral("The zip program did not make it; the earlier archive is kept:\r\n") +
         lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join(QStringLiteral("\r\n"));
}

}  // namespace

ZipResult RunZipDistribution(DistributionHost& host, InstallerState& state, const Design& design, bool withSubdirs,
                              const std::optional<QString>& zipProgramGiven) {
  ZipResult result;
  const QString sourceDir = state.SourceDir;
  host.ClearReport();
  if (!EnterDesignFolder(sourceDir, host)) return {ZipOutcome::IoError, {}};
  RemoveFileAt(InFolder(sourceDir, kZipReportFile));

  // The name the designer shows (a design loaded without one shows the default it was given).
  state.AppName = design.Key(setup_key::kApplicName);
  const QString outFolder = DistributionFolder(state.AppName);
  MakeTargetDir(outFolder, false, host);  // a failure has shown its box; the dialog still opens

  FileDialogRequest request;
  request.dir = outFolder;
  request.filter = kZipFilter;
  request.filterIndex = 1;
  request.fileName = ProposedZipName(state.AppName, design.Key(setup_key::kVer));
  request.mustExist = true;
  request.confirmOverwrite = false;
  result.archive = host.SaveFileName(request);
  if (result.archive.isEmpty()) return result;

  const QString zipProgram = zipProgramGiven ? *zipProgramGiven : FindZipProgram(sourceDir, state.WinDir);
  if (zipProgram.isEmpty()) {
    host.Tell({box::kNoZipProgram, TellKind::Warning, kZipProgramName});
    result.outcome = ZipOutcome::NoZipProgram;
    return result;
  }
  // The archive is made beside the earlier one and renamed over it when complete: a failed run
  // keeps the earlier archive, which is never reported as created.
  RemoveFileAt(HostPath(result.archive + QStringLiteral(".part")));
  const auto earlier = FileStamp(result.archive);

  // Setup.exe travels with its runtime, laid out fresh beside it from this machine.
  if (!LayOutRuntimeIn(sourceDir, host)) {
    result.outcome = ZipOutcome::NoRuntime;
    return result;
  }
  const QStringList runtimeNames = RuntimeFilePaths(sourceDir);

  const WorkingFiles cleanup(sourceDir);
  if (!EnterDesignFolder(sourceDir, host)) {
    result.outcome = ZipOutcome::IoError;
    return result;
  }
  QStringList names;
  QString missing;
  for (const QString& line : design.OutputList()) {
    const OutputLine parsed = ParseOutputLine(line);
    if (!parsed.copies()) continue;
    bool found = false;
    const QString name = ZipListName(sourceDir, line, &found);
    if (name.isEmpty()) {
      // Asked about as missing, never handed to zip: it could pack a file from outside the folder.
      missing += parsed.name + QStringLiteral("\r\n");
      continue;
    }
    if (!found) missing += name + QStringLiteral("\r\n");
    names << name;
  }
  const bool runtimeApart = !withSubdirs && !runtimeNames.isEmpty();
  if (!runtimeApart) names << runtimeNames;
  const QString listPath = InFolder(sourceDir, kZipListFile);
  const QString runtimeListPath = InFolder(sourceDir, kZipRuntimeListFile);
  QString error;
  for (const auto& [path, list] : {std::pair{listPath, names}, std::pair{runtimeListPath, runtimeNames}}) {
    if (path == runtimeListPath && !runtimeApart) continue;
    if (!WriteFileAtomic(path, JoinTextLines(list), &error)) {
      host.Tell({box::kFileNotWritten, TellKind::Error, QStringLiteral("Unable to write file: ") + path});
      result.outcome = ZipOutcome::IoError;
      return result;
    }
  }
  host.Wait(200);
  SetCurrentFolder(sourceDir);

  if (!missing.isEmpty() &&
      host.Ask(RunQuestion(question::kZipMissingFiles, QStringLiteral("Continue? File(s) not found: \r\n\r\n") + missing,
                           MsgKind::Confirmation, mbYes | mbCancel)) != mrYes) {
    result.outcome = ZipOutcome::MissingDeclined;
    return result;
  }

  const QString scriptPath = InFolder(sourceDir, kZipScriptFile);
  // A shell script ends its line with a line feed alone: a carriage return would end a word.
  const QByteArray script =
      EncodeText(ZipScriptText(zipProgram, withSubdirs, result.archive, !runtimeNames.isEmpty()));
  if (!WriteFileAtomic(scriptPath, script)) {
    host.Tell({box::kFileNotWritten, TellKind::Error, QStringLiteral("Unable to write file: ") + scriptPath});
    result.outcome = ZipOutcome::IoError;
    return result;
  }
  host.Wait(200);

  host.SetBusy(true);
  RunProgram(scriptPath, QString(), false, host);
  // zip writes the archive under its final name only when it is complete. Looking more often
  // than between the questions ends the wait sooner; the questions come at the same moments.
  constexpr int kSlices = 14;
  const auto archiveThere = [&result, &earlier] {
    const auto now = FileStamp(result.archive);
    return now != decltype(now){} && now != earlier;
  };
  for (;;) {
    bool there = false;
    for (int i = 0; i < kSlices && !(there = archiveThere()); ++i) host.Wait(kZipWaitMs / kSlices);
    if (there || archiveThere()) break;
    if (host.Ask(RunQuestion(question::kZipNotFinished, QStringLiteral("ZIP not yet finished. Continue? "),
                             MsgKind::Confirmation, mbYes | mbCancel)) != mrYes)
      break;
  }
  host.SetBusy(false);

  if (!archiveThere()) {
    QFile::remove(HostPath(result.archive + QStringLiteral(".part")));
    host.Tell({box::kZipNotMade, TellKind::Warning, result.archive + QStringLiteral("\r\n\r\n") + ZipFailureText(sourceDir)});
    result.outcome = ZipOutcome::NotCreated;
    return result;
  }
  // The same files give the same archive, wherever and whenever it is made.
  if (NormaliseZipArchive(result.archive, SourceDateEpoch()) == ZipNormalised::WriteFailed) {
    QFile::remove(result.archive);
    host.Tell({box::kFileNotWritten, TellKind::Error, QStringLiteral("Unable to write file: ") + result.archive});
    result.outcome = ZipOutcome::IoError;
    return result;
  }
  result.outcome = ZipOutcome::Created;
  if (host.Ask(RunQuestion(question::kZipCreated,
                           QStringLiteral("CREATED!\r\n\r\nOpen /Test archive: \r\n\r\n") + result.archive,
                           MsgKind::Confirmation, mbYes | mbNo)) == mrYes) {
    OpenDocument(result.archive, false, host);
    host.ReplaceReportWith(InFolder(sourceDir, kZipReportFile));
    host.ShowReport();
  }
  return result;
}
