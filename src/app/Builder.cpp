#include "app/Builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "app/ConsoleOutput.h"
#include "app/ReproducibleCheck.h"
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
#include "core/StartFolder.h"
#include "design/AutoDesign.h"
#include "design/SaveAll.h"
#include "distrib/DiskRun.h"
#include "distrib/Runtime.h"
#include "distrib/RuntimePack.h"
#include "distrib/SfxExe.h"
#include "distrib/Signing.h"
#include "distrib/ZipDistribution.h"
#include "engine/QuestionTable.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

// What the second build of a reproducibility check takes over from the first: its zip program and
// its key, a path as a full one, since the second build starts from another folder.
QStringList SecondBuildOptions(const BuilderArguments& a) {
  QStringList options;
  if (!a.zip.isEmpty())
    options << QStringLiteral("--zip") << (a.zip.contains(QLatin1Char('/')) ? QFileInfo(a.zip).absoluteFilePath() : a.zip);
  if (a.sign)
    options << (a.keyFile.isEmpty() ? QStringLiteral("--sign")
                                     : QStringLiteral("--sign=") + QFileInfo(a.keyFile).absoluteFilePath());
  return options;
}

const char* const kUsage =
    "usage: korvex build zip|exe|disks [design folder] [--zip PROGRAM] [--sign [KEYFILE]]\n"
    "                                    [--check-reproducible]\n"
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

  QString SaveFileName(const FileDialogRequest& request) override {
    return QDir(request.dir).filePath(request.fileName);
  }
  QString OpenFileName(const FileDialogRequest&) override { return {}; }
  void Wait(int) override {}
  void KeepAlive() override {}

 protected:
  int Answer(const RunQuestion& question) override { return BuildAnswer(question, out_); }
  void Show(const RunMessage& message) override { dialogs().Tell(message); }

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
  void Show(const RunMessage& message) override { dialogs().Tell(message); }

 private:
  InstallerState& state_;
  Design& design_;
  ConsoleOutput& out_;
};

// The zip program a build runs: the one named by --zip (a path, or a name looked up on PATH), else
// "zip" on PATH; never one that lies in the design folder unless named by its path (a program a
// contributed design brings must not run as the one building it). Empty, with `error` set, when
// there is none to run.
QString BuilderZipProgram(const QString& given, const QString& designFolder, QString& error) {
  const QString word = given.isEmpty() ? QStringLiteral("zip") : given;
  if (word.contains(QLatin1Char('/'))) {
    const QFileInfo named(word);
    if (!named.isFile() || !named.isExecutable()) {
      error = QStringLiteral("--zip: no such program: ") + word;
      return {};
    }
    return named.absoluteFilePath();
  }
  const QString found = QStandardPaths::findExecutable(word);
  if (found.isEmpty()) {
    error = QStringLiteral("no zip program: \"") + word + QStringLiteral("\" is not on PATH (give one with --zip PROGRAM)");
    return {};
  }
  const QString program = CanonicalPathOf(found);
  const QString folder = CanonicalPathOf(designFolder);
  if (program.isEmpty() || folder.isEmpty() || program.startsWith(folder + QLatin1Char('/'))) {
    error = QStringLiteral("the zip program found on PATH lies in the design folder, not run: ") + found +
            QStringLiteral(" (give one with --zip PROGRAM)");
    return {};
  }
  return program;
}

// Makes the ZIP; its path, or empty after the reason went to the report log.
QString MakeZip(BuilderHost& host, InstallerState& state, const Design& design, WaitingLauncher& launcher,
                const QString& zipProgram) {
  const ZipResult zip = RunZipDistribution(host, state, design, true, zipProgram);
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
  bool hasFolder = false, hasName = false, hasZip = false;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString& word = words[i];
    if ((a.kind == BuildKind::Zip || a.kind == BuildKind::Exe) && word == QLatin1String("--zip") && !hasZip) {
      if (i + 1 == words.size() || words[i + 1].isEmpty()) {
        a.error = QStringLiteral("--zip needs the zip program");
        return a;
      }
      a.zip = words[++i];
      hasZip = true;
      continue;
    }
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
    if (a.kind != BuildKind::Design && word == QLatin1String("--check-reproducible")) {
      a.checkReproducible = true;
      continue;
    }
    if (a.kind != BuildKind::Design && (word == QLatin1String("--sign") || word.startsWith(QLatin1String("--sign="))) &&
        !a.sign) {
      a.sign = true;
      // The key file follows as "--sign=FILE", or as the next word when that names a file (a
      // design folder is a folder).
      if (word.size() > 6) a.keyFile = word.mid(7);
      else if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1Char('-')) && IsRegularFileAt(words[i + 1]))
        a.keyFile = words[++i];
      if (word.size() > 6 && a.keyFile.isEmpty()) {
        a.error = QStringLiteral("--sign= needs a key file");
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
  // Made absolute by the current folder's own bytes: a folder whose name is not UTF-8 is found.
  const QString given = arguments.folder.isEmpty() ? CurrentFolderPath() : arguments.folder;
  const QString folder =
      QDir::cleanPath(given.startsWith(QLatin1Char('/')) ? given : CurrentFolderPath() + QLatin1Char('/') + given);
  if (!IsFolderAt(folder)) {
    WriteConsoleError("korvex build", QStringLiteral("no such folder: ") + folder);
    return kBuildBadInput;
  }

  // The key is read before anything is built: a build that cannot be signed is not made.
  SigningKey key;
  if (arguments.sign) {
    QString error;
    if (!key.Load(arguments.keyFile.isEmpty() ? DefaultSecretKeyFile() : arguments.keyFile, error)) {
      WriteConsoleError("korvex build", QStringLiteral("cannot sign: ") + error);
      return kBuildBadInput;
    }
  }

  InstallerState state;
  state.ExecutablePath = RunningProgramPath();
  Design design;
  const FolderStart start = StartFolder(state, design, folder);
  const QString& setupFile = start.setupFile;
  // A design build starts a folder without setup data from the built-in design; setup data that is
  // there but cannot be read is never written over.
  const bool newDesign = arguments.kind == BuildKind::Design && start.load == DesignLoad::Missing &&
                         !IsLinkAt(setupFile);
  if (!newDesign && (!IsRegularFileAt(setupFile) || start.load != DesignLoad::Loaded)) {
    WriteConsoleError("korvex build", QStringLiteral("no valid setup data: ") + setupFile);
    return kBuildBadInput;
  }
  if (newDesign) state.AppName = design.AppName();

  ConsoleOutput out;
  ConsoleDialogs consoleDialogs(out);
  SetDialogs(&consoleDialogs);
  reportLog().setObserver(&out);
  // Every line goes out as it comes (the zip program's, one a file); nobody shows them again.
  reportLog().setKeepLines(false);
  static const char* const kNames[] = {"zip", "exe", "disks", "design"};
  // What a build made, for the comparison with a second one: the archive or EXE, or the disks.
  const auto madeFiles = [&](const QString& made) {
    if (arguments.kind != BuildKind::Disks) return QStringList{made};
    QStringList disks;
    for (int n = 1; IsFolderAt(DiskFolderPath(made, n)); ++n) disks << DiskFolderPath(made, n);
    return disks;
  };
  const auto finish = [&](int status, const QString& made = {}) {
    // A warning such as "double use?" leaves a usable distribution; an error box does not.
    if (status == kBuildDone && consoleDialogs.errorShown) status = kBuildFailed;
    if (status == kBuildDone && arguments.checkReproducible &&
        !CheckReproducible(state.ExecutablePath, QLatin1String(kNames[int(arguments.kind)]), state.SourceDir,
                           SecondBuildOptions(arguments), madeFiles(made), MadeDigests(madeFiles(made))))
      status = kBuildFailed;
    Report(QStringLiteral("exit status ") + QString::number(status));
    if (status == kBuildDone) out.line(made);
    reportLog().setObserver(nullptr);
    reportLog().setKeepLines(true);
    SetDialogs(nullptr);
    return status;
  };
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
    if (key.loaded()) options.key = &key;
    const DiskRunResult disks = MakeDistributionDisks(state, design, diskHost, options);
    if (disks.outcome != DiskRunOutcome::Created) return finish(kBuildFailed);
    if (key.loaded()) Report(QStringLiteral("Signed with the key ") + key.keyId());
    return finish(kBuildDone, DistributionFolder(state.AppName));
  }

  QString zipError;
  const QString zipProgram = BuilderZipProgram(arguments.zip, state.SourceDir, zipError);
  if (!zipError.isEmpty()) Report(QStringLiteral("** ") + zipError);
  WaitingLauncher launcher;
  // The EXE always carries a ZIP made now: an archive left from an earlier build may hold other
  // files than the design names today.
  const QString archive = MakeZip(host, state, design, launcher, zipProgram);
  if (archive.isEmpty()) return finish(kBuildFailed);
  // A signature of an earlier build would not match this archive.
  if (!key.loaded()) QFile::remove(archive + kSignatureSuffix);
  if (key.loaded()) {
    QString error;
    if (!key.SignDetached(archive, error)) {
      Report(QStringLiteral("** Not signed: ") + error);
      return finish(kBuildFailed);
    }
    Report(QStringLiteral("Signed with the key ") + key.keyId() + QStringLiteral(": ") + archive + kSignatureSuffix);
  }
  if (arguments.kind == BuildKind::Zip) return finish(kBuildDone, archive);

  // The EXE carries the runtime packed with xz: a third of its size. The ZIP keeps it deflated,
  // for any unzip.
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/korvex-exe-XXXXXX"));
  QString why;
  const QString joined = work.isValid() ? MakeExeArchive(zipProgram, archive,
                                                         state.SourceDir, RuntimeFilePaths(state.SourceDir), work.path(), &why)
                                        : QString();
  if (joined.isEmpty()) {
    Report(QStringLiteral("** The runtime cannot be packed for the EXE: ") +
           (work.isValid() ? why : QStringLiteral("no folder below ") + QDir::tempPath()));
    return finish(kBuildFailed);
  }
  const SfxResult exe = MakeSfxExe(host, state, archive, joined, key.loaded() ? &key : nullptr);
  if (exe.outcome != SfxOutcome::Created) return finish(kBuildFailed);
  if (key.loaded()) Report(QStringLiteral("Signed with the key ") + key.keyId() + QStringLiteral(": ") + exe.exe);
  return finish(kBuildDone, exe.exe);
}

int PrintCommandLineHelp() {
  WriteOut(QStringLiteral(
      "usage: korvex [/d | /t | /u | /x]\n"
      "       korvex /s [answer file] [/log=FILE]\n"
      "       korvex build zip|exe|disks [design folder] [--zip PROGRAM] [--sign [KEYFILE]]\n"
      "                                      [--check-reproducible]\n"
      "       korvex key new [KEYFILE]\n"
      "       korvex build design [design folder] [--name NAME]\n"
      "  (none)  install, uninstall or design, as the setup data beside the program says\n"
      "  /d      the designer on a new design\n"
      "  /t      the installer with its test panel\n"
      "  /u      uninstall without asking first\n"
      "  /x      show the way into the designer instead of starting a run\n"
      "  /s      install or uninstall without a window (answers from the answer file)\n"
      "  build   make a ZIP, a self-extracting EXE or disk folders of the design in the folder\n"
      "          (default: the current one) below $HOME/SET_OUT, without a window; \"design\"\n"
      "          makes and saves the folder's automatic design instead; the ZIP is packed by \"zip\"\n"
      "          on PATH or the PROGRAM of --zip, never by a program of the design folder; --sign\n"
      "          signs the distribution with the key (default $XDG_CONFIG_HOME/korvex/korvex.key);\n"
      "          --check-reproducible builds again from a copy of the folder elsewhere and\n"
      "          compares the bytes\n"
      "  key new make a signing key pair (minisign's format) and show its public key\n"
      "  --help, --version"));
  return 0;
}

int PrintVersion() {
  WriteOut(QStringLiteral("korvex ") + kKorvexVersion);
  return 0;
}
