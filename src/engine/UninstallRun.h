#pragma once
// The uninstall run: removes the files of the installed output list in reverse order, then its
// folders, the program group and the uninstall entry, and leaves the installer copy (the running
// uninstaller), its runtime and the target folder to a deletion after the program has ended. Every removal is one named file or
// one empty folder: nothing is ever removed recursively, so a damaged design can reach no more
// than the files its lines name.
#include <QString>

class Design;
struct InstallChoices;
struct InstallerState;
class InstallView;
class RunHost;

// How an uninstall run ended.
enum class UninstallOutcome {
  NotStarted,          // a run is going on already, or the user declined
  NothingToUninstall,  // no setdata.ezz beside the installer, or the target folder is missing
  NoDesign,            // the setup data is not valid or its output list is empty
  Stopped,             // the user stopped it during the file pass
  Busy,                // another run works on the target: nothing was changed
  Unsafe,              // as root, a place of the run is a folder another user can change: nothing was changed
  LeftOver,            // done; user files stay in the target, nothing deferred
  Removed,             // done; the installer copy and the target go after the program ends
};

// UninstallButton1Click's work on `state`, the design and the user's `choices` (target, group,
// "Show Report", "Ask Delete"), shown through `view`. `ask` is false when the exit button started
// it (the "/u" start), which skips the confirmation question.
struct UninstallResult {
  UninstallOutcome outcome = UninstallOutcome::NotStarted;
  bool errors = false;  // an error box was told
};
UninstallResult RunUninstall(InstallerState& state, Design& design, const InstallChoices& choices, InstallView& view,
                             bool ask);
// Finishes the uninstall a kill left in the record folder `recordDir` (UnfinishedUninstalls),
// with the design, group and places it started with, its questions and boxes going to `host`.
UninstallResult FinishUninstall(const QString& recordDir, const InstallerState& state, RunHost& host);

// The deferred deletion's wait in seconds: $KORVEX_DELETE_DELAY when it holds a number from 0 to
// 60 (a test hook: end-to-end tests do not wait four seconds), else 4.
int DeferredDeleteDelay();
// How long a run waits for a deferred deletion that holds its target: the delay, and time for the
// deletion and the retries of its folder removal.
int DeferredDeleteWait();
