/*
 * Holds the fixed table of what a run can ask or tell, and translates between the answers' words
 * and their numeric results. Each row joins a name to its form, its scope, the words it accepts
 * with their results, and the word that serves as safe default. FindQuestion picks the row by
 * name, and the other functions work on that row alone. PlainInstallView::Answer goes this way
 * when it has no dialogs: FindQuestion, then SafeDefaultResult, which looks the default word up
 * through ResultOfWord. The table is constant once built, so there is no state to keep in step.
 */
#include "engine/QuestionTable.h"

#include "core/Dialogs.h"
#include "core/RunNames.h"

namespace {

// Short names that keep each table row to a single line.
constexpr QuestionForm kBox = QuestionForm::Box;
constexpr QuestionForm kAsk = QuestionForm::Question;
constexpr QuestionScope kInstaller = QuestionScope::Installer;
constexpr QuestionScope kDesigner = QuestionScope::Designer;
constexpr QuestionScope kWindow = QuestionScope::Window;

// Word lists shared by many rows. A row takes its own words only: "no" is an answer under kYesNo,
// but under kYesCancel it matches nothing and ResultOfWord gives mrNone.
const QList<AnswerWord> kYesNo = {{"yes", mrYes}, {"no", mrNo}};
const QList<AnswerWord> kYesCancel = {{"yes", mrYes}, {"cancel", mrCancel}};
const QList<AnswerWord> kOk = {{"ok", mrOk}};

}  // namespace

// The rows are built on the first call and live until the program ends, so references and pointers
// into them stay valid. They copy the word lists above, which must be initialised by then: don't
// call this from another file's static initialiser. In a new row the last field must be one of the
// row's own words, or SafeDefaultResult yields mrNone.
const QList<QuestionRow>& QuestionTable() {
  static const QList<QuestionRow> rows = {
      // The installation.
      {question::kAcceptLicence, kAsk, kInstaller, kYesNo, "no"},
      {question::kUninstallOldVersion, kAsk, kInstaller, kYesNo, "no"},
      {question::kOldOrNewFolder, kAsk, kInstaller, {{"old", mrYes}, {"new", mrNo}, {"cancel", mrCancel}}, "old"},
      {question::kInstallUpdate, kAsk, kInstaller, kYesCancel, "yes"},
      {question::kInstallApplication, kAsk, kInstaller, kYesCancel, "yes"},
      {question::kInstallOverOtherProduct, kAsk, kInstaller, kYesCancel, "cancel"},
      {question::kUseExistingGroup, kAsk, kInstaller, kYesCancel, "yes"},
      {question::kInstallForAllUsers, kAsk, kInstaller, kYesNo, "no"},
      {question::kLowDiskSpace, kAsk, kInstaller, kYesCancel, "cancel"},
      {question::kUseExistingFolder, kAsk, kInstaller, kYesCancel, "yes"},
      {question::kNextDisk, kAsk, kInstaller, {{"ok", mrOk}, {"cancel", mrCancel}}, "cancel"},
      {question::kOverwriteOlder, kAsk, kInstaller, {{"yes", mrYes}, {"no", mrNo}, {"all", mrAll}}, "yes"},
      {question::kOverwriteNewer, kAsk, kInstaller, {{"yes", mrYes}, {"no", mrNo}, {"all", mrAll}, {"cancel", mrCancel}}, "no"},
      {question::kCopyError, kAsk, kInstaller, {{"abort", mrAbort}, {"retry", mrRetry}, {"ignore", mrIgnore}}, "abort"},
      {question::kRunApplication, kAsk, kInstaller, kYesNo, "no"},
      {question::kPublisherKeyChanged, kAsk, kInstaller, kYesCancel, "cancel"},
      // The uninstall.
      {question::kUninstallApplication, kAsk, kInstaller, kYesNo, "yes"},
      {question::kRemoveSharedFile, kAsk, kInstaller, {{"yes", mrYes}, {"no", mrNo}, {"all", mrAll}, {"none", mrCancel}}, "no"},
      {question::kRemoveLeftoversManually, kAsk, kInstaller, kYesNo, "no"},
      {question::kRemoveChosenGroup, kAsk, kInstaller, kYesNo, "no"},
      // Declined, the undo is offered again at the next start.
      {question::kUndoUnfinished, kAsk, kInstaller, kYesNo, "yes"},
      // The distributions: a missing file or an archive not there after zip ended stops a build,
      // nothing made is opened.
      {question::kZipMissingFiles, kAsk, kDesigner, kYesCancel, "cancel"},
      {question::kZipNotFinished, kAsk, kDesigner, kYesCancel, "cancel"},
      {question::kZipCreated, kAsk, kDesigner, kYesNo, "no"},
      {question::kSfxCreated, kAsk, kDesigner, kYesNo, "no"},
      {question::kDisksCreated, kAsk, kDesigner, kYesNo, "no"},
      // The windows' own: staying, keeping and not adding change nothing.
      {question::kLeaveSetup, kAsk, kWindow, {{"continue", mrYes}, {"abort", mrAbort}}, "continue"},
      {question::kUninstallUnfinished, kAsk, kWindow, kYesNo, "no"},
      {question::kAddExistingLine, kAsk, kWindow, kYesNo, "no"},

      {box::kWrongTarget, kBox, kInstaller, kOk, "ok"},
      {box::kAlreadyInstalled, kBox, kInstaller, kOk, "ok"},
      {box::kTargetDriveNotReady, kBox, kInstaller, kOk, "ok"},
      {box::kFileNotOnDisk, kBox, kInstaller, kOk, "ok"},
      {box::kInstallationDone, kBox, kInstaller, kOk, "ok"},
      {box::kBadSetupData, kBox, kInstaller, kOk, "ok"},
      {box::kSetupDataUnreadable, kBox, kInstaller, kOk, "ok"},
      {box::kDesignNotSaved, kBox, kInstaller, kOk, "ok"},
      {box::kGroupNotMade, kBox, kInstaller, kOk, "ok"},
      {box::kNothingToUninstall, kBox, kInstaller, kOk, "ok"},
      {box::kUninstallDone, kBox, kInstaller, kOk, "ok"},
      {box::kClimbingLines, kBox, kInstaller, kOk, "ok"},
      {box::kControlLines, kBox, kInstaller, kOk, "ok"},
      {box::kBadLines, kBox, kInstaller, kOk, "ok"},
      {box::kUnsafePlace, kBox, kInstaller, kOk, "ok"},
      {box::kTargetBusy, kBox, kInstaller, kOk, "ok"},
      {box::kOtherProductInTarget, kBox, kInstaller, kOk, "ok"},
      {box::kLinkInTheWay, kBox, kInstaller, kOk, "ok"},
      {box::kJournalNotWritten, kBox, kInstaller, kOk, "ok"},
      {box::kInstallationUndone, kBox, kInstaller, kOk, "ok"},
      {box::kUnfinishedSource, kBox, kInstaller, kOk, "ok"},
      {box::kFolderNotMade, kBox, kInstaller, kOk, "ok"},
      {box::kProgramNotStarted, kBox, kInstaller, kOk, "ok"},
      {box::kDocumentNotOpened, kBox, kInstaller, kOk, "ok"},
      {box::kFolderNotOpened, kBox, kDesigner, kOk, "ok"},
      {box::kFileNotWritten, kBox, kDesigner, kOk, "ok"},
      {box::kRuntimeNotCopied, kBox, kInstaller, kOk, "ok"},
      {box::kNoRuntime, kBox, kDesigner, kOk, "ok"},
      {box::kNoZipProgram, kBox, kDesigner, kOk, "ok"},
      {box::kZipNotMade, kBox, kDesigner, kOk, "ok"},
      {box::kNoStub, kBox, kDesigner, kOk, "ok"},
      {box::kArchiveNotAppended, kBox, kDesigner, kOk, "ok"},
      {box::kExeNotMade, kBox, kDesigner, kOk, "ok"},
      {box::kNotSigned, kBox, kDesigner, kOk, "ok"},
      {box::kPublisherKeyRefused, kBox, kInstaller, kOk, "ok"},
      {box::kSignatureCheckFailed, kBox, kInstaller, kOk, "ok"},
      {box::kNoDiskSize, kBox, kDesigner, kOk, "ok"},
      {box::kFileTwiceOnDisk, kBox, kDesigner, kOk, "ok"},
      {box::kStopRequested, kBox, kWindow, kOk, "ok"},
      {box::kFileNotRead, kBox, kWindow, kOk, "ok"},
      {box::kFileNotCopied, kBox, kWindow, kOk, "ok"},
      {box::kControlLinesNotImported, kBox, kWindow, kOk, "ok"},
      {box::kListEditRefused, kBox, kWindow, kOk, "ok"},
      {box::kAutoDesignDone, kBox, kWindow, kOk, "ok"},
  };
  return rows;
}

// Compares names exactly, letter case included, and the first match wins, so a second row of the
// same name would not be reached. Null means the name has no row, and the caller needs its own
// fallback. The row belongs to the table.
const QuestionRow* FindQuestion(const QString& name) {
  for (const QuestionRow& row : QuestionTable())
    if (row.name == name) return &row;
  return nullptr;
}

// Ignores letter case but nothing else: "YES" gives mrYes in a yes/no row, while "y" or a word
// with a blank beside it gives mrNone. No row uses mrNone as an answer, so it clearly marks an
// unknown word.
int ResultOfWord(const QuestionRow& row, const QString& word) {
  for (const AnswerWord& w : row.words)
    if (word.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0) return w.result;
  return mrNone;
}

// The same result can have another word in another row: mrCancel is "none" for kRemoveSharedFile
// and "cancel" for kOverwriteNewer.
QString WordOfResult(const QuestionRow& row, int result) {
  for (const AnswerWord& w : row.words)
    if (w.result == result) return QLatin1String(w.word);
  // A result the row does not list still gets a text, its decimal number.
  return QString::number(result);
}

// For kCopyError the default word "abort" becomes mrAbort.
int SafeDefaultResult(const QuestionRow& row) { return ResultOfWord(row, QLatin1String(row.safeDefault)); }

// Keeps the row's order, so kOverwriteOlder gives "yes, no, all".
QString AnswerWords(const QuestionRow& row) {
  QStringList words;
  for (const AnswerWord& w : row.words) words << QLatin1String(w.word);
  return words.join(QStringLiteral(", "));
}
