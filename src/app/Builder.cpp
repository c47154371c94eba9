#include "app/Builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "app/ConsoleOutput.h"
#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/Version.h"
#include "core/Design.h"
#include "core/FileHelpers.h"
#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "design/AutoDesign.h"
#include "design/SaveAll.h"
#include "distrib/DiskRun.h"
#include "distrib/Runtime.h"
#include "distrib/SfxExe.h"
#include "distrib/ZipDistribution.h"
#include "engine/QuestionTable.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

const char* const kUsage =
    "usage: korvex build zip|exe|disks [design folder]\n"
    "       korvex build design [design folder] [--name NAME]";

void WriteOut(const QString& text) {
  const QByteArray bytes = EncodeText(text) + '\n';
  WriteAllToFd(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

// The zip program runs detached in the window, which polls for the archive. Here nothing else
// goes on meanwhile, so a started program is waited for to its end: when the run then finds no
// archive, none is coming. What the program wrote is kept for the report log.
class WaitingLauncher {
 public:
  WaitingLauncher() {
    SetLauncher([this](const LaunchRequest& r) { return launch(r); });
  }
  ~WaitingLauncher() { SetLauncher({}); }
  WaitingLauncher(const WaitingLauncher&) = delete;
  WaitingLauncher& operator=(const WaitingLauncher&) = delete;

  bool failed = false;  // a program did not start or ended with a failure

 private:
  int launch(const LaunchRequest& r) {
    if (r.argv.isEmpty()) return ENOENT;
    QByteArray output;
    int status = 0;
    if (const int error = RunToEnd(r, output, status); error != 0) {
      failed = true;
      Report(QStringLiteral("** Unable to start: ") + r.argv.join(QLatin1Char(' ')));
      return error;
    }
    for (const QString& line : ReportTextLines(DecodeText(output)))
      if (!line.isEmpty()) Report(line);
    // The zip script sends the program's messages into its report file beside it.
    const QString reportFile = QDir(QFileInfo(r.argv.back()).absolutePath()).filePath(kZipReportFile);
    QStringList lines;
    if (IsRegularFileAt(reportFile) && ReadTextFileLines(reportFile, lines))
      for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        Report(line);
        // zip goes on without a listed file and ends well: the archive would lack it.
        if (line.contains(QLatin1String("name not matched"))) failed = true;
      }
    if (status != 0) {
      failed = true;
      Report(QStringLiteral("** ") + QFileInfo(r.argv.front()).fileName() + QStringLiteral(" ended with status ") +
             QString::number(status));
    }
    return 0;
  }
};

// A build's answer to a question: the question table's safe default (a missing file or an
// archive not there after the program ended ends the build, nothing made is opened), written out.
int BuildAnswer(const RunQuestion& question, ConsoleOutput& out) {
  const QuestionRow* row = FindQuestion(question.name);
  int result = row ? SafeDefaultResult(*row) : MessageDlgEscapeResult(question.buttons);
  if (result == mrNone) result = mrCancel;
  out.line(QStringLiteral("?? ") + question.name + QStringLiteral(": ") + OneLine(question.text) + QStringLiteral(" -> ") +
           (row ? WordOfResult(*row, result) : QString::number(result) + QStringLiteral(" (no rule)")));
  return result;
}

// The distribution runs' host: the file dialogs answer the proposed paths, the questions are
// answered as a build needs them, and the waits meant for a watching user are left out (the zip
// program has ended before the run looks for its archive).
class BuilderHost : public DistributionHost {
 public:
  explicit BuilderHost(ConsoleOutput& out) : out_(out) {}
  QString archive;  // what OpenFileName answers

  QString SaveFileName(const FileDialogRequest& request) override {
    return QDir(request.dir).filePath(request.fileName);
  }
  QString OpenFileName(const FileDialogRequest&) override { return archive; }
  void Wait(int) override {}
  void KeepAlive() override {}

 protected:
  int Answer(const RunQuestion& question) override { return BuildAnswer(question, out_); }

 private:
  ConsoleOutput& out_;
};

// The disk command's host: Save All's ordering and save, the questions answered as a build needs.
class BuilderDiskHost : public DiskRunHost {
 public:
  BuilderDiskHost(InstallerState& state, Design& design, ConsoleOutput& out) : state_(state), design_(design), out_(out) {}
  void OrderOutputList() override { OrderDesign(design_, *this); }
  bool SaveDesign() override { return ::SaveDesign(design_, state_, *this); }

 protected:
  int Answer(const RunQuestion& question) override { return BuildAnswer(question, out_); }

 private:
  InstallerState& state_;
  Design& design_;
  ConsoleOutput& out_;
};

// Makes the ZIP; its path, or empty after the reason went to the report log.
QString MakeZip(BuilderHost& host, InstallerState& state, const Design& design, WaitingLauncher& launcher) {
  const ZipResult zip = RunZipDistribution(host, state, design, true);
  if (zip.outcome != ZipOutcome::Created || launcher.failed) return {};
  return zip.archive;
}

}  // namespace

BuilderArguments ParseBuilderArguments(const QStringList& words) {
  BuilderArguments a;
  if (words.isEmpty()) {
    a.error = QStringLiteral("what to build: zip, exe, disks or design");
    return a;
  }
  const QString kind = words.front();
  if (kind == QLatin1String("zip")) a.kind = BuildKind::Zip;
  else if (kind == QLatin1String("exe")) a.kind = BuildKind::Exe;
  else if (kind == QLatin1String("disks")) a.kind = BuildKind::Disks;
  else if (kind == QLatin1String("design")) a.kind = BuildKind::Design;
  else {
    a.error = QStringLiteral("unknown distribution: ") + kind;
    return a;
  }
  bool hasFolder = false, hasName = false;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString& word = words[i];
    if (a.kind == BuildKind::Design && word == QLatin1String("--name") && !hasName) {
      if (i + 1 == words.size()) {
        a.error = QStringLiteral("--name needs the application's name");
        return a;
      }
      a.name = words[++i];
      hasName = true;
      if (a.name.trimmed().isEmpty()) {
        a.error = QStringLiteral("an empty application name");
        return a;
      }
      continue;
    }
    if (hasFolder) {
      a.error = QStringLiteral("unexpected argument: ") + word;
      return a;
    }
    a.folder = word;
    hasFolder = true;
    if (a.folder.isEmpty()) {
      a.error = QStringLiteral("an empty design folder name");
      return a;
    }
  }
  return a;
}

bool IsBuildStart(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "build") == 0; }

int RunBuilder(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
  std::signal(SIGPIPE, SIG_IGN);

  const BuilderArguments arguments = ParseBuilderArguments(DecodeArguments(argc, argv, 2));
  if (!arguments.error.isEmpty()) {
    WriteConsoleError("korvex build", arguments.error + QLatin1Char('\n') + QLatin1String(kUsage));
    return kBuildBadInput;
  }
  const QString folder = QFileInfo(arguments.folder.isEmpty() ? CurrentFolderPath() : arguments.folder).absoluteFilePath();
  if (!IsFolderAt(folder)) {
    WriteConsoleError("korvex build", QStringLiteral("no such folder: ") + folder);
    return kBuildBadInput;
  }

  InstallerState state;
  state.ExecutablePath = RunningProgramPath();
  state.SourceDir = QDir::cleanPath(folder);
  state.SaveDir = state.SourceDir + QLatin1Char('/');
  state.WinSysDir = HostWinSysDir();
  state.WinDir = HostWinDir();

  const QString setupFile = DesignFileIn(state.SourceDir);
  // A design build starts a folder without setup data from the built-in design; setup data that is
  // there but cannot be read is never written over.
  const bool newDesign = arguments.kind == BuildKind::Design && !ExistsAt(setupFile) &&
                         !IsLinkAt(setupFile);
  Design design;
  if (!newDesign && (!IsRegularFileAt(setupFile) || design.Load(setupFile) != DesignLoad::Loaded)) {
    WriteConsoleError("korvex build", QStringLiteral("no valid setup data: ") + setupFile);
    return kBuildBadInput;
  }
  state.AppName = design.AppName();

  ConsoleOutput out;
  ConsoleDialogs consoleDialogs(out);
  SetDialogs(&consoleDialogs);
  reportLog().setObserver(&out);
  // Every line goes out as it comes (the zip program's, one a file); nobody shows them again.
  reportLog().setKeepLines(false);
  const auto finish = [&](int status, const QString& made = {}) {
    // A warning such as "double use?" leaves a usable distribution; an error box does not.
    if (status == kBuildDone && consoleDialogs.errorShown) status = kBuildFailed;
    Report(QStringLiteral("exit status ") + QString::number(status));
    if (status == kBuildDone) out.line(made);
    reportLog().setObserver(nullptr);
    reportLog().setKeepLines(true);
    SetDialogs(nullptr);
    return status;
  };
  static const char* const kNames[] = {"zip", "exe", "disks", "design"};
  Report(QStringLiteral("Korvex ") + kKorvexVersion + QStringLiteral(" build ") +
         QLatin1String(kNames[int(arguments.kind)]) + QStringLiteral(": ") + state.SourceDir);

  BuilderHost host(out);
  if (arguments.kind == BuildKind::Design) {
    // The program itself goes into a folder that lacks it, as "korvex /d" puts it there.
    if (!ExistsAt(HostPath(QDir(state.SourceDir).filePath(QStringLiteral("Setup.exe"))))) {
      int code = 0;
      RecordSfxStubOf(state.ExecutablePath);
      CopyFileBlocks(state.ExecutablePath, QDir(state.SourceDir).filePath(QStringLiteral("SETUP.EXE")), code);
      if (code < 0) Report(QStringLiteral("** Unable to copy the program into the design folder as Setup.exe"));
    }
  }
  // Setup.exe's runtime first: the size check counts it, and the automatic design leaves it out.
  const std::optional<RuntimeManifest> runtime = LayOutRuntimeIn(state.SourceDir, host);
  if (!runtime) return finish(kBuildFailed);
  if (!runtime->files.isEmpty()) host.ReportLine(RuntimeSummary(state.SourceDir, *runtime));

  int designFiles = 0;
  if (arguments.kind == BuildKind::Design) {
    // The automatic design as "Auto Make" makes it with the wizard's proposals (sub-folders included).
    const AutoMakeLists lists = AutoMakeListsFrom(design.SetupLines());
    const QString name = arguments.name.isEmpty() ? state.AppName : arguments.name;
    // A named application gets a group (and with it a target folder) of its own name.
    const QString group = arguments.name.isEmpty() ? design.Key(QStringLiteral("Def_Group")) : name;
    design.SetSetupLines(AutoDesignSetupLines(BuiltInSetupLines(), name, group, lists));
    // A new design folder gets its setup data file first, as the designer writes it on opening such
    // a folder, so that the list names it and the size check finds it.
    if (newDesign && !SaveDesign(design, state, host)) return finish(kBuildFailed);
    const ScanResult scan = ScanFolder(state.SourceDir, true, lists);
    for (const QString& problem : scan.problems) Report(QStringLiteral("** ") + problem);
    design.SetOutputList(scan.lines);
    designFiles = scan.files;
  }

  // Save All: ordered, every file there, SpaceNeed up to date, saved. A missing file or a line no
  // distribution may take ends the build before the design is touched.
  const SaveAllResult saved = SaveAll(design, state, host, true);
  if (!saved.saved) return finish(kBuildFailed);
  Report(SizeCheckStatus(saved.sizes));
  if (arguments.kind == BuildKind::Design)
    return finish(kBuildDone, QStringLiteral("Files= ") + QString::number(designFiles) + QStringLiteral(", Out.lines: ") +
                                  QString::number(design.OutputList().size()));

  if (arguments.kind == BuildKind::Disks) {
    BuilderDiskHost diskHost(state, design, out);
    DiskRunOptions options;
    // A build is repeated: the disk folders of the last one go, as far as they hold our files.
    options.removeOldDisks = true;
    const DiskRunResult disks = MakeDistributionDisks(state, design, diskHost, options);
    if (disks.outcome != DiskRunOutcome::Created) return finish(kBuildFailed);
    return finish(kBuildDone, DistributionFolder(state.AppName));
  }

  WaitingLauncher launcher;
  // The EXE always carries a ZIP made now: an archive left from an earlier build may hold other
  // files than the design names today.
  const QString archive = MakeZip(host, state, design, launcher);
  if (archive.isEmpty()) return finish(kBuildFailed);
  if (arguments.kind == BuildKind::Zip) return finish(kBuildDone, archive);

  host.archive = archive;
  const SfxResult exe = RunSfxExe(host, state);
  if (exe.outcome != SfxOutcome::Created) return finish(kBuildFailed);
  return finish(kBuildDone, exe.exe);
}

int PrintCommandLineHelp() {
  WriteOut(QStringLiteral(
      "usage: korvex [/d | /t | /u | /x]\n"
      "       korvex /s [answer file] [/log=FILE]\n"
      "       korvex build zip|exe|disks [design folder]\n"
      "       korvex build design [design folder] [--name NAME]\n"
      "  (none)  install, uninstall or design, as the setup data beside the program says\n"
      "  /d      the designer on a new design\n"
      "  /t      the installer with its test panel\n"
      "  /u      uninstall without asking first\n"
      "  /x      show the way into the designer instead of starting a run\n"
      "  /s      install or uninstall without a window (answers from the answer file)\n"
      "  build   make a ZIP, a self-extracting EXE or disk folders of the design in the folder\n"
      "          (default: the current one) below $HOME/SET_OUT, without a window; \"design\"\n"
      "          makes and saves the folder's automatic design instead\n"
      "  --help, --version"));
  return 0;
}

int PrintVersion() {
  WriteOut(QStringLiteral("korvex ") + kKorvexVersion);
  return 0;
}
