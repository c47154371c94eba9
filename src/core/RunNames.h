#pragma once
// The names of the runs' questions and boxes, stable across versions: answer files, the
// command-line front ends and tests know them by these. Each has its row in the question table
// (engine/QuestionTable), which gives its answer words and its safe default.
#include <QString>

namespace question {
// The installation.
inline const QString kAcceptLicence = QStringLiteral("accept-licence");
inline const QString kUninstallOldVersion = QStringLiteral("uninstall-old-version");
inline const QString kOldOrNewFolder = QStringLiteral("install-in-old-or-new-folder");
inline const QString kUseExistingFolder = QStringLiteral("use-existing-folder");
inline const QString kInstallUpdate = QStringLiteral("install-update");
inline const QString kInstallApplication = QStringLiteral("install-application");
// The target holds another product's installation.
inline const QString kInstallOverOtherProduct = QStringLiteral("install-over-other-product");
inline const QString kUseExistingGroup = QStringLiteral("use-existing-group");
inline const QString kInstallForAllUsers = QStringLiteral("install-for-all-users");
inline const QString kLowDiskSpace = QStringLiteral("install-despite-low-disk-space");
inline const QString kNextDisk = QStringLiteral("next-disk");
inline const QString kOverwriteOlder = QStringLiteral("overwrite-older-file");
inline const QString kOverwriteNewer = QStringLiteral("overwrite-newer-file");
inline const QString kCopyError = QStringLiteral("copy-error");
inline const QString kRunApplication = QStringLiteral("run-application");
// An update signed with another publisher key than the installation's, or unsigned over a signed one.
inline const QString kPublisherKeyChanged = QStringLiteral("install-despite-other-publisher-key");
// The uninstall.
inline const QString kUninstallApplication = QStringLiteral("uninstall-application");
inline const QString kRemoveSharedFile = QStringLiteral("remove-shared-file");
inline const QString kRemoveLeftoversManually = QStringLiteral("remove-leftovers-manually");
inline const QString kRemoveChosenGroup = QStringLiteral("remove-chosen-group");
// At start-up: an installation a crash left unfinished is undone.
inline const QString kUndoUnfinished = QStringLiteral("undo-unfinished-installation");
// The distributions.
inline const QString kZipMissingFiles = QStringLiteral("zip-missing-files");
inline const QString kZipNotFinished = QStringLiteral("zip-not-finished");
inline const QString kZipCreated = QStringLiteral("zip-created");
inline const QString kSfxCreated = QStringLiteral("sfx-created");
inline const QString kDisksCreated = QStringLiteral("disks-created");
// The windows' own: leaving the installer before installing, uninstalling what an installation
// that did not finish left, adding a line the output list holds already.
inline const QString kLeaveSetup = QStringLiteral("leave-setup");
inline const QString kUninstallUnfinished = QStringLiteral("uninstall-unfinished-installation");
inline const QString kAddExistingLine = QStringLiteral("add-existing-line");
}  // namespace question

namespace box {
// The installation and the uninstall.
inline const QString kWrongTarget = QStringLiteral("wrong-target");
inline const QString kAlreadyInstalled = QStringLiteral("already-installed");
inline const QString kTargetDriveNotReady = QStringLiteral("target-drive-not-ready");
inline const QString kFileNotOnDisk = QStringLiteral("file-not-on-disk");
inline const QString kInstallationDone = QStringLiteral("installation-done");
inline const QString kBadSetupData = QStringLiteral("bad-setup-data");
// The setup data file is there but cannot be read.
inline const QString kSetupDataUnreadable = QStringLiteral("setup-data-unreadable");
inline const QString kDesignNotSaved = QStringLiteral("design-not-saved");
inline const QString kGroupNotMade = QStringLiteral("group-not-made");
inline const QString kNothingToUninstall = QStringLiteral("nothing-to-uninstall");
inline const QString kUninstallDone = QStringLiteral("uninstall-done");
// Lines whose paths climb out of their place with "..".
inline const QString kClimbingLines = QStringLiteral("climbing-lines");
// Lines holding a control character (a NUL, a line break, ...).
inline const QString kControlLines = QStringLiteral("control-lines");
// Lines no run can act on: a folder line without a folder name.
inline const QString kBadLines = QStringLiteral("bad-lines");
// Running as root, a place of the run is a folder another user can change.
inline const QString kUnsafePlace = QStringLiteral("unsafe-place");
// Another run holds the target.
inline const QString kTargetBusy = QStringLiteral("target-busy");
inline const QString kOtherProductInTarget = QStringLiteral("other-product-in-target");
inline const QString kLinkInTheWay = QStringLiteral("link-in-the-way");
inline const QString kJournalNotWritten = QStringLiteral("journal-not-written");
inline const QString kInstallationUndone = QStringLiteral("installation-undone");
// The program's own folder is a target a run did not finish.
inline const QString kUnfinishedSource = QStringLiteral("unfinished-source");
// Shared by the runs.
inline const QString kFolderNotMade = QStringLiteral("folder-not-made");
inline const QString kProgramNotStarted = QStringLiteral("program-not-started");
inline const QString kDocumentNotOpened = QStringLiteral("document-not-opened");
inline const QString kFolderNotOpened = QStringLiteral("folder-not-opened");
inline const QString kFileNotWritten = QStringLiteral("file-not-written");
// The runtime beside Setup.exe: not copied into the target, or not made for a distribution.
inline const QString kRuntimeNotCopied = QStringLiteral("runtime-not-copied");
inline const QString kNoRuntime = QStringLiteral("no-runtime");
// The distributions.
inline const QString kNoZipProgram = QStringLiteral("no-zip-program");
inline const QString kZipNotMade = QStringLiteral("zip-not-made");
inline const QString kNoStub = QStringLiteral("no-stub");
inline const QString kArchiveNotAppended = QStringLiteral("archive-not-appended");
inline const QString kExeNotMade = QStringLiteral("exe-not-made");
inline const QString kNotSigned = QStringLiteral("distribution-not-signed");
inline const QString kPublisherKeyRefused = QStringLiteral("other-publisher-key-refused");
inline const QString kSignatureCheckFailed = QStringLiteral("signature-check-failed");
inline const QString kNoDiskSize = QStringLiteral("no-disk-size");
inline const QString kFileTwiceOnDisk = QStringLiteral("file-twice-on-disk");
// The windows' own.
inline const QString kStopRequested = QStringLiteral("stop-requested");
inline const QString kFileNotRead = QStringLiteral("file-not-read");
inline const QString kFileNotCopied = QStringLiteral("file-not-copied");
// A list file's lines with a control character, left out of what it imports.
inline const QString kControlLinesNotImported = QStringLiteral("control-lines-not-imported");
// An output list edit without what it needs: a line to add, one selected line to replace, a
// selection to delete.
inline const QString kListEditRefused = QStringLiteral("list-edit-refused");
inline const QString kAutoDesignDone = QStringLiteral("automatic-design-done");
}  // namespace box
