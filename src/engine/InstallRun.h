#pragma once
// The installation run: the checks and questions before anything is changed, the directory pass,
// the copy pass with disk changes, overwrite questions and error recovery, and the finishing
// steps (the installer and the marked setup data in the target, registration, program group,
// the closing message and the offer to run the application).
#include <QString>

class Design;
struct InstallChoices;
struct InstallerState;
class InstallView;

// How a run ended.
enum class InstallOutcome {
  NotStarted,  // a run is going on already, or an earlier one ended unfinished
  Ended,       // ended by the user, a check or an error before or during the passes
  Installed,   // went through to the closing message
};

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::NotStarted;
  bool errors = false;  // an error box, or a copy that failed and was ignored or aborted
};

// StartInstButton1Click's work, on `state`, the design and the user's `choices`, shown through
// `view`: the run changes the choices where an answer does (another target, the group skipped, the
// overwrite questions switched off), and tells the view each time. Its questions and boxes are
// those of core/RunNames.h.
InstallResult RunInstallation(InstallerState& state, Design& design, InstallChoices& choices, InstallView& view);
