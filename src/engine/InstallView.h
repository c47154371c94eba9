#pragma once
// What the installation run reads and sets on its front end besides the run host's progress,
// status line and questions: the target and group fields, the few check boxes it consults, the
// exit button's caption, the welcome page, the licence, and the in-memory setup data it reloads, corrects and saves.
// The installer window is one such view; tests and the unattended mode are others.
#include <QString>
#include <QStringList>

#include "engine/RunHost.h"

// The product facts the uninstall entry is written with (the readme window's fields).
struct ProductFacts {
  QString version;
  QString publisher;
  QString homePage;
};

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
  virtual bool RunProgramChecked() const = 0;
  // The "ask before overwriting" check box.
  virtual bool OverwriteChecked() const = 0;
  virtual void SetOverwriteChecked(bool checked) = 0;
  virtual bool OverwriteEnabled() const = 0;
  virtual void SetOverwriteEnabled(bool enabled) = 0;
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
  // The in-memory setup data: reloaded from SourceDir's setdata.ezz (sets AppName, "?" when it is
  // not valid), its output list and setup lines, one output line corrected, saved to SaveDir.
  virtual void ReloadDesign() = 0;
  virtual QStringList OutputList() const = 0;
  virtual void SetOutputLine(int index, const QString& line) = 0;
  virtual QStringList SetupLines() const = 0;
  virtual void SaveDesign() = 0;
  virtual ProductFacts Product() const = 0;
  // The run is over: close the front end (which ends the program).
  virtual void Close() = 0;
};
