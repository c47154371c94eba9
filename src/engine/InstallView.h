#pragma once
// What the installation and uninstall runs read and set on their front end besides the run host's
// progress, status line and questions: the target and group fields, the few check boxes they
// consult, the exit button's caption, the welcome page and the licence. The design itself is not
// the front end's: the runs take it as a Design. The installer window is one such view; tests and
// the unattended mode are others.
#include <QString>
#include <QStringList>

#include "core/RunHost.h"

class InstallView : public RunHost {
 public:
  // The target folder field and the group field.
  virtual QString TargetText() const = 0;
  virtual void SetTargetText(const QString& text) = 0;
  virtual QString GroupText() const = 0;
  virtual void SetGroupText(const QString& text) = 0;
  // The groups the group chooser lists (empty until the user has dropped it down).
  virtual QStringList ListedGroups() const = 0;
  virtual bool SkipGroupChecked() const = 0;
  // One check box under the fields: during an installation it offers to run the application at
  // the end, during an uninstall it asks to be shown the user's files left in the target.
  virtual bool RunApplicationChecked() const = 0;
  virtual bool ShowLeftoversChecked() const = 0;
  // The other: during an installation "ask before overwriting" (which the run may switch off or
  // disable), during an uninstall "ask before deleting a shared file".
  virtual bool AskOverwriteChecked() const = 0;
  virtual void SetAskOverwriteChecked(bool checked) = 0;
  virtual bool AskOverwriteEnabled() const = 0;
  virtual void SetAskOverwriteEnabled(bool enabled) = 0;
  virtual bool AskDeleteSharedChecked() const = 0;
  virtual void SetExitCaption(const QString& caption) = 0;
  // The uninstall run hides the welcome page's text and install-type choices as it starts, and
  // the whole page once it reports what it removed.
  virtual void HideWelcomeChoices() = 0;
  virtual void HideWelcomePanel() = 0;
  // The program's title as the desktop shows it ("Uninstall" during an uninstall run).
  virtual void SetApplicationTitle(const QString& title) = 0;
  virtual void Minimise() = 0;
  virtual void Repaint() = 0;
  // Shows the licence for acceptance; true when the user accepted it.
  virtual bool AcceptLicence() = 0;
  // The run is over: close the front end (which ends the program).
  virtual void Close() = 0;
};
