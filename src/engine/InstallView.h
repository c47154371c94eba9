#pragma once
// What the installation and uninstall runs show on their front end besides the run host's
// progress, status line and questions: the exit button's caption, the welcome page, the program's
// title, the licence, and the choices a run changed. The user's choices are no part of the view:
// a run takes them as an InstallChoices value, and the design as a Design. The installer window is
// one such view; tests and the unattended mode are others.
#include <QString>

#include "core/InstallChoices.h"
#include "core/RunHost.h"

class InstallView : public RunHost {
 public:
  // A choice the run changed (another target, the group skipped, the overwrite questions switched
  // off or on): a front end that shows the choices shows them as they are now.
  virtual void ShowChoices(const InstallChoices&) {}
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
