#include "app/Unattended.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <vector>

#include "app/ConsoleOutput.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/StartedIn.h"
#include "base/TextFile.h"
#include "base/Version.h"
#include "core/Design.h"
#include "core/Dialogs.h"
#include "core/InstallChoices.h"
#include "core/FolderTags.h"
#include "core/InstallerState.h"
#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "core/StartFolder.h"
#include "engine/InstallRun.h"
#include "engine/JournalUndo.h"
#include "engine/PlainInstallView.h"
#include "engine/ProgramGroups.h"
#include "engine/QuestionTable.h"
#include "engine/SourceCleanup.h"
#include "engine/UninstallJournal.h"
#include "engine/UninstallRun.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

namespace {

// The runs' front end: every question is answered by name and written out with the answer taken,
// and the pauses meant for a watching user are left out. The choices are the design's values or
// the answer file's settings (an InstallChoices value beside it).
class UnattendedView : public PlainInstallView {
 public:
  UnattendedView(InstallerState& state, const UnattendedAnswers& answers, ConsoleOutput& out)
      : PlainInstallView(state), answers_(answers), out_(out) {}
  bool disksEnded = false;  // the run ended at a disk change

  bool AcceptLicence() override {
    ++licenceShown;
    const QString licence = QDir(state.SourceDir).filePath(QStringLiteral("License.txt"));
    return Ask({question::kAcceptLicence, QStringLiteral("the licence agreement ") + licence, MsgKind::Confirmation,
                mbYes | mbNo}) == mrYes;
  }

  // Only the wait for an earlier version's uninstaller is kept: the others let a user watch.
  void Wait(int ms) override {
    if (!waitForOldUninstall_) return;
    waitForOldUninstall_ = false;
    PlainInstallView::Wait(ms);
  }

 protected:
  int Answer(const RunQuestion& question) override {
    const QuestionRow* row = AnswerableQuestion(question.name);
    if (!row) {
      // A question without a row is answered as its Esc key would answer it.
      const int result = MessageDlgEscapeResult(question.buttons);
      out_.line(QStringLiteral("?? ") + question.name + QStringLiteral(": ") + OneLine(question.text) +
                QStringLiteral(" -> ") + QString::number(result) + QStringLiteral(" (no rule)"));
      return result != mrNone ? result : mrCancel;
    }
    const auto given = answers_.answers.find(question.name);
    int result = given != answers_.answers.end() ? given->second : SafeDefaultResult(*row);
    QString source = given != answers_.answers.end() ? QStringLiteral("answer file") : QStringLiteral("default");
    // Retrying a copy or a disk that failed the same way again would never end.
    const bool repeated = question.name == lastName_ && question.text == lastText_;
    if (repeated && (result == mrRetry || result == mrOk) && question.name != question::kAcceptLicence) {
      result = SafeDefaultResult(*row);
      source = QStringLiteral("asked again");
    }
    lastName_ = question.name;
    lastText_ = question.text;
    out_.line(QStringLiteral("?? ") + question.name + QStringLiteral(": ") + OneLine(question.text) + QStringLiteral(" -> ") +
              WordOfResult(*row, result) + QStringLiteral(" (") + source + QLatin1Char(')'));
    if (question.name == question::kNextDisk && result != mrOk) disksEnded = true;
    if (question.name == question::kUninstallOldVersion && result == mrYes) waitForOldUninstall_ = true;
    return result;
  }
  // The console's dialogs, which the session installed, write the box out.
  void Show(const RunMessage& message) override { ::dialogs().Tell(message); }

 private:
  const UnattendedAnswers& answers_;
  ConsoleOutput& out_;
  QString lastName_, lastText_;
  bool waitForOldUninstall_ = false;
};

void WriteError(const QString& text) { WriteConsoleError("korvex /s", text); }

int ExitForInstall(InstallOutcome outcome, bool trouble) {
  if (outcome == InstallOutcome::Installed) return trouble ? kUnattendedErrors : kUnattendedDone;
  if (outcome == InstallOutcome::Ended && !trouble) return kUnattendedEndedByAnswer;
  return kUnattendedErrors;
}

int ExitForUninstall(UninstallOutcome outcome, bool trouble) {
  switch (outcome) {
    case UninstallOutcome::Removed:
    case UninstallOutcome::LeftOver: return trouble ? kUnattendedErrors : kUnattendedDone;
    case UninstallOutcome::NotStarted:
    case UninstallOutcome::Stopped: return kUnattendedEndedByAnswer;
    case UninstallOutcome::NoDesign: return kUnattendedBadInput;
    case UninstallOutcome::NothingToUninstall:
    case UninstallOutcome::Busy:
    case UninstallOutcome::Unsafe: break;
  }
  return kUnattendedErrors;
}

// The console as the run's front end, from construction to destruction: its boxes answered as
// nobody is there to answer them, and the report log's lines going out as they come (nobody
// shows them again).
class ConsoleSession {
 public:
  explicit ConsoleSession(ConsoleOutput& out) : dialogs(out), out_(out) {
    SetDialogs(&dialogs);
    reportLog().setObserver(&out_);
    reportLog().setKeepLines(false);
  }
  ~ConsoleSession() {
    reportLog().setObserver(nullptr);
    reportLog().setKeepLines(true);
    SetDialogs(nullptr);
  }
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  ConsoleDialogs dialogs;

 private:
  ConsoleOutput& out_;
};

// A run killed while it wrote the setup data of its target leaves that file empty or cut short.
// Started there, the program finds no design, but the folder is the target of an unfinished
// installation: that is undone all the same (no design is needed for it; the run had made no menu
// item or launcher yet), and nothing is installed. The exit status.
int UndoUnfinishedWithoutDesign(InstallerState& state, const UnattendedAnswers& answers, const QString& logFile) {
  ConsoleOutput out;
  QString logError;
  if (!logFile.isEmpty() && !out.openLog(logFile, logError)) {
    WriteError(logError);
    return kUnattendedBadInput;
  }
  const ConsoleSession session(out);
  Report(QStringLiteral("Korvex ") + kKorvexVersion + QStringLiteral(" unattended start: ") + state.SourceDir);
  UnattendedView view(state, answers, out);
  const RecoveryOutcome recovered = RecoverUnfinishedInstallations(state, {}, view, nullptr);
  // An uninstall killed after it removed the setup data: finished now, and that is all.
  if (recovered.ownFolderUninstalled && recovered.undone == 0) {
    const int status = recovered.uninstallErrors || session.dialogs.troubleShown ? kUnattendedErrors : kUnattendedDone;
    Report(QStringLiteral("exit status ") + QString::number(status));
    return status;
  }
  view.Tell({box::kUnfinishedSource, TellKind::Error,
             QStringLiteral("This folder holds an installation that did not finish; nothing is installed from it.")});
  Report(QStringLiteral("exit status ") + QString::number(kUnattendedErrors));
  return kUnattendedErrors;
}

}  // namespace

bool IsUnattendedStart(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "/s") == 0; }

UnattendedArguments ParseUnattendedArguments(const QStringList& words) {
  UnattendedArguments a;
  bool answerGiven = false;
  for (const QString& word : words) {
    if (word.startsWith(QLatin1String("/log="))) {
      if (!a.logFile.isEmpty() || word.size() == 5) {
        a.error = QStringLiteral("one /log=FILE with a file name");
        return a;
      }
      a.logFile = word.mid(5);
    } else if (!answerGiven && !word.isEmpty()) {
      a.answerFile = word;
      answerGiven = true;
    } else {
      a.error = QStringLiteral("unexpected argument: ") + word;
      return a;
    }
  }
  return a;
}

void ResolveStartedIn(UnattendedArguments& arguments, const QString& startedIn) {
  if (!QDir::isAbsolutePath(startedIn)) return;
  for (QString* name : {&arguments.answerFile, &arguments.logFile})
    if (!name->isEmpty() && QDir::isRelativePath(*name)) *name = QDir(startedIn).filePath(*name);
}

QString TakeStartedIn() {
  const QString folder = DecodeText(qgetenv(kStartedInVariable));
  qunsetenv(kStartedInVariable);
  return folder;
}

int RunUnattended(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
  // A reader of standard output that goes away must not kill a run halfway.
  std::signal(SIGPIPE, SIG_IGN);

  UnattendedArguments arguments = ParseUnattendedArguments(DecodeArguments(argc, argv, 2));
  ResolveStartedIn(arguments, TakeStartedIn());
  if (!arguments.error.isEmpty()) {
    WriteError(arguments.error + QStringLiteral("\nusage: Setup.exe /s [answer file] [/log=FILE]"));
    return kUnattendedBadInput;
  }

  UnattendedAnswers answers;
  if (!arguments.answerFile.isEmpty()) {
    QByteArray data;
    if (!ReadFileBytes(arguments.answerFile, data)) {
      WriteError(QStringLiteral("unable to read the answer file: ") + arguments.answerFile);
      return kUnattendedBadInput;
    }
    answers = ParseAnswerFile(data);
    if (!answers.error.isEmpty()) {
      WriteError(arguments.answerFile + QStringLiteral(": ") + answers.error);
      return kUnattendedBadInput;
    }
  }

  InstallerState state;
  state.ExecutablePath = RunningProgramPath();
  state.HasFirstParameter = true;
  state.FirstParameter = QStringLiteral("/s");
  // Nothing is changed unless the folder holds valid setup data for one of the two runs.
  Design design;
  const FolderStart start = StartFolder(state, design, QFileInfo(state.ExecutablePath).absolutePath());
  const QString& setupFile = start.setupFile;
  if (start.load != DesignLoad::Loaded) {
    if (!UnfinishedInstallations(QString(), state.SourceDir).isEmpty() ||
        !UnfinishedUninstalls(QString(), state.SourceDir).isEmpty())
      return UndoUnfinishedWithoutDesign(state, answers, arguments.logFile);
    WriteError(QStringLiteral("no valid setup data: ") + setupFile);
    return kUnattendedBadInput;
  }
  const DesignSettings& settings = start.settings;
  const bool install = OffersInstall(state.SpaceNeedKB, settings.defPath);
  if (!install && !OffersUninstall(state.SpaceNeedKB, state.AppName)) {
    WriteError(QStringLiteral("the setup data offers neither an installation nor an uninstall: ") + setupFile);
    return kUnattendedBadInput;
  }

  ConsoleOutput out;
  QString logError;
  if (!arguments.logFile.isEmpty() && !out.openLog(arguments.logFile, logError)) {
    WriteError(logError);
    return kUnattendedBadInput;
  }
  ConsoleSession session(out);
  const ConsoleDialogs& unattendedDialogs = session.dialogs;
  Report(QStringLiteral("Korvex ") + kKorvexVersion +
         (install ? QStringLiteral(" unattended installation: ") : QStringLiteral(" unattended uninstall: ")) + state.AppName);
  Report(PathsReport(state));
  state.Publisher = FindDistributionPublisher(state.SourceDir);
  Report(PublisherLine(state.Publisher));
  SetRegistryWarningSink([](const QString& message) { Report(QStringLiteral("** ") + message); });

  UnattendedView view(state, answers, out);
  // An installation a crash left unfinished is undone first, without a question.
  const RecoveryOutcome recovered = RecoverUnfinishedInstallations(state, design.OutputList(), view, nullptr);
  int status;
  if (recovered.ownFolderUninstalled) {
    // An uninstall from this folder that a kill had left is finished: nothing more to do here.
    status = recovered.uninstallErrors || unattendedDialogs.troubleShown ? kUnattendedErrors : kUnattendedDone;
  } else if (recovered.ownFolderUnfinished) {
    // The copy a killed run left in its target is no installer; nor does the start that undid a
    // killed update uninstall the earlier installation it gave back.
    view.Tell({box::kUnfinishedSource, TellKind::Error,
               QStringLiteral("This folder holds an installation that did not finish; nothing is installed from it.")});
    status = kUnattendedErrors;
  } else if (install) {
    InstallChoices choices;
    choices.target = answers.target.value_or(ExpandFolderTags(settings.defPath.trimmed(), state.AllUsersMode));
    choices.group = answers.group.value_or(settings.defGroup);
    choices.skipGroup = choices.group.trimmed().isEmpty();
    choices.listedGroups = ExistingProgramGroups();
    choices.runApplication = settings.runProgram;
    // Asked always, so that an existing newer file is kept unless the answer file says otherwise.
    choices.askOverwrite = true;
    const InstallResult result = RunInstallation(state, design, choices, view);
    status = ExitForInstall(result.outcome, unattendedDialogs.troubleShown || view.disksEnded || result.errors);
    // A distribution unpacked into the temporary folder goes, as when the window closes.
    CleanUpSource(state, start.outputList, view);
  } else {
    InstallChoices choices;
    choices.target = ExpandFolderTags(settings.defPath.trimmed(), state.AllUsersMode);
    choices.group = settings.defGroup;
    choices.showLeftovers = state.UninstallReport;
    // Asked always, so that shared files are kept unless the answer file says otherwise.
    choices.askDeleteShared = true;
    const UninstallResult result = RunUninstall(state, design, choices, view, true);
    status = ExitForUninstall(result.outcome, unattendedDialogs.troubleShown || result.errors);
  }
  Report(QStringLiteral("exit status ") + QString::number(status));

  SetRegistryWarningSink({});
  return status;
}
