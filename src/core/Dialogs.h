#pragma once
// Every question, message box, input box, file or folder dialog and every modal showing of one of
// our own windows goes through this interface, so that tests can record and answer them.
#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

// Modal results, numbered as the callers compare them.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

enum class MsgKind { Warning, Error, Information, Confirmation, Custom };

// Button kinds of the standard message dialog, in their fixed order of appearance.
enum MsgButton : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
};
using MsgButtons = unsigned;
inline constexpr MsgButton kMsgButtonOrder[] = {mbYes,   mbNo,    mbOK,    mbCancel,   mbAbort,   mbRetry,
                                                mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

// The system message box's icon and button sets.
enum class BoxIcon { None, Information, Warning, Error, Question };
// YesNoDefaultNo: yes and no, with no as the default button (Enter answers no).
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoDefaultNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// Pure rules of the standard message dialog.
int ModalResultOf(MsgButton button);            // mbHelp gives mrNone
QString StandardButtonCaption(MsgButton button);  // "&Yes", "OK", ...
QString MsgKindCaption(MsgKind kind);             // window title per message kind
QStringList ButtonCaptions(MsgButtons buttons, const QStringList& replacements = {});
int MessageDlgDefaultResult(MsgButtons buttons);  // Enter: OK, else Yes, else Retry; mrNone otherwise
int MessageDlgEscapeResult(MsgButtons buttons);   // Esc: Cancel, else No, else OK; mrNone = nothing happens
QList<int> BoxButtonResults(BoxButtons buttons);  // results of the system box's buttons, in order
QStringList BoxButtonCaptions(BoxButtons buttons);

// One question of a run, by a name that is stable across versions: answer files and tests answer
// by it, and the question table (engine/QuestionTable) lists every name with its answer words and
// its safe default.
struct RunQuestion {
  RunQuestion(QString name, QString text, MsgKind kind, MsgButtons buttons, QStringList captions = {})
      : name(std::move(name)), text(std::move(text)), kind(kind), buttons(buttons), captions(std::move(captions)) {}

  QString name;
  QString text;
  MsgKind kind = MsgKind::Confirmation;
  MsgButtons buttons = mbYes | mbNo;
  QStringList captions;  // relabelled push buttons, in order; empty keeps the standard ones
  // Asked in the system message box (caption, icon, buttons) instead of the standard dialog.
  bool systemBox = false;
  QString caption;
  BoxIcon icon = BoxIcon::Question;
  BoxButtons boxButtons = BoxButtons::YesNo;
};

// What a run tells the user in a box with one OK button, by a stable name as its questions.
enum class TellKind { Information, Warning, Error };
struct RunMessage {
  QString name;
  TellKind kind = TellKind::Information;
  QString text;
  // A box of its own caption showing the text as it is; empty for the standard boxes "SETUP Info",
  // "SETUP Warning" and "SETUP Error", which show the text with two blanks after it (a warning
  // without a text shows "Error !").
  QString caption = {};
};

// A file dialog as the designer opens it. `filter` is written as description and pattern pairs
// separated by bars ("ZIP files (*.zip)|*.zip|All files (*.*)|*.*"); `filterIndex` picks the
// entry shown first, counting from 1.
struct FileDialogRequest {
  QString caption;
  QString dir;
  QString fileName;        // preset file name, may be empty
  QString filter;
  int filterIndex = 1;
  bool mustExist = false;  // open: the file and its path must exist; save: the folder must
  bool confirmOverwrite = true;
};
// "a|b|c|d" as Qt's filter list: {"a (b)" ...}; a description that already names its patterns is kept.
QStringList QtFilterList(const QString& barFilter);

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The system message box: no owner, topmost. Returns the modal result of the button pressed.
  virtual int MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) = 0;
  // The standard message dialog; `captions` relabel the push buttons in order (extra ones ignored).
  virtual int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons,
                         const QStringList& captions = {}) = 0;
  // An input box; returns false when cancelled, `value` is changed only on OK.
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
  // File dialogs; an empty result means cancelled.
  virtual QString OpenFileName(const FileDialogRequest& request) = 0;
  virtual QString SaveFileName(const FileDialogRequest& request) = 0;
  // A folder browser showing folders only, opened at `startDir` (anywhere when empty), offering to
  // make a new folder only when `newFolderButton` is set. An empty result means cancelled; "?"
  // means the chosen item is not a file system folder.
  virtual QString BrowseFolder(const QString& caption, const QString& startDir, bool newFolderButton) = 0;
  // A colour dialog, fully open, offering `customColors` besides the basic ones; an invalid colour
  // means cancelled.
  virtual QColor PickColor(const QColor& initial, const QList<QColor>& customColors = {}) = 0;
  // One of our own windows shown modally; returns its modal result.
  virtual int ShowModal(QWidget* window) = 0;

  // A run's question and a run's box: by default the standard dialog (or the system message box)
  // and the system message box. Scripted dialogs answer them by name.
  virtual int Ask(const RunQuestion& question);
  virtual void Tell(const RunMessage& message);
};

// Nobody there to answer (no front end yet, the unattended mode, the command-line builder): a box
// closes as its safest button would (Cancel, else No, else Abort, else its first button), the
// standard dialog as Esc would close it (Cancel when Esc does nothing), every other dialog is
// cancelled. Subclasses say where the texts go.
class UnansweredDialogs : public Dialogs {
 public:
  int MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) override;
  int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) override;
  bool InputQuery(const QString&, const QString&, QString&) override { return false; }
  QString OpenFileName(const FileDialogRequest&) override { return {}; }
  QString SaveFileName(const FileDialogRequest&) override { return {}; }
  QString BrowseFolder(const QString&, const QString&, bool) override { return {}; }
  QColor PickColor(const QColor&, const QList<QColor>&) override { return {}; }
  int ShowModal(QWidget*) override { return mrCancel; }

 protected:
  // A box or standard dialog that was answered: its caption (the kind's caption for the standard
  // dialog), its text and its icon (the standard dialog's warning and error kinds as those icons).
  virtual void Write(const QString& caption, const QString& text, BoxIcon icon) = 0;
};

// The dialogs in use: the ones the front end installed (the Qt dialogs in the program, scripted
// ones in tests); until then nobody answers and every question is cancelled.
Dialogs& dialogs();
// Installs `d` (not owned) as the dialogs in use; nullptr removes it.
void SetDialogs(Dialogs* d);
