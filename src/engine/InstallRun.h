#pragma once
// The installation run: the checks and questions before anything is changed, the directory pass,
// the copy pass with disk changes, overwrite questions and error recovery, and the finishing
// steps (the installer and the marked setup data in the target, registration, program group,
// the closing message and the offer to run the application).
#include <QString>

struct InstallerState;
class InstallView;

// The question names of the run (stable: answer files and tests answer by them).
namespace question {
inline const QString kUninstallOldVersion = QStringLiteral("uninstall-old-version");
inline const QString kOldOrNewFolder = QStringLiteral("install-in-old-or-new-folder");
inline const QString kUseExistingFolder = QStringLiteral("use-existing-folder");
inline const QString kInstallUpdate = QStringLiteral("install-update");
inline const QString kInstallApplication = QStringLiteral("install-application");
inline const QString kUseExistingGroup = QStringLiteral("use-existing-group");
inline const QString kInstallForAllUsers = QStringLiteral("install-for-all-users");
inline const QString kLowDiskSpace = QStringLiteral("install-despite-low-disk-space");
inline const QString kNextDisk = QStringLiteral("next-disk");
inline const QString kOverwriteOlder = QStringLiteral("overwrite-older-file");
inline const QString kOverwriteNewer = QStringLiteral("overwrite-newer-file");
inline const QString kCopyError = QStringLiteral("copy-error");
inline const QString kRunApplication = QStringLiteral("run-application");
}  // namespace question

// How a run ended.
enum class InstallOutcome {
  NotStarted,  // a run is going on already, or an earlier one ended unfinished
  Ended,       // ended by the user, a check or an error before or during the passes
  Installed,   // went through to the closing message
};

// StartInstButton1Click's work, on `state` and `view`.
InstallOutcome RunInstallation(InstallerState& state, InstallView& view);
