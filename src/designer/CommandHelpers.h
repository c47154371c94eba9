#pragma once
// Small helpers the designer's command handlers share.
#include <QString>

#include "core/Dialogs.h"
#include "distrib/DistributionHost.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WindowHost.h"

// The designer window as the host of its commands: questions, boxes and file dialogs through
// Dialogs, the hourglass while one works.
class DesignerRunHost : public DistributionHost {
 public:
  void SetBusy(bool busy) override { busy_.Set(busy); }
  QString SaveFileName(const FileDialogRequest& request) override { return dialogs().SaveFileName(request); }
  QString OpenFileName(const FileDialogRequest& request) override { return dialogs().OpenFileName(request); }

 protected:
  int Answer(const RunQuestion& question) override { return AskInWindow(question); }
  void Show(const RunMessage& message) override { ShowInWindow(message); }

 private:
  BusySwitch busy_;
};

class SigningKey;

// The author's key for a signed distribution (DefaultSecretKeyFile); false after an error box
// that says why it cannot be used and how a key is made.
bool LoadAuthorKey(SigningKey& key, RunHost& host);

// File commands work relative to the design folder: makes it the current directory, or says why
// not and returns false. An empty folder text leaves the current directory as it is.
bool EnterSourceDir(const QString& sourceDir);

// The designer's file dialogs. Filter A lists the project files first, then the list files; filter
// B the ZIP files first, then the project files, then the list files.
inline const QString kDesignFilterA = QStringLiteral(
    "Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*|ZIP files (*.zip)|*.zip");
inline const QString kDesignFilterB = QStringLiteral(
    "ZIP files (*.zip)|*.zip|Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*");
// The open dialog as the designer keeps it: filter A, the file and its path must exist.
FileDialogRequest DesignOpenDialog();
// The save dialog as the designer keeps it: file name "Out001", filter B, the path must exist, no
// question before overwriting.
FileDialogRequest DesignSaveDialog();
