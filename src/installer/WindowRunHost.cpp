#include "installer/WindowRunHost.h"

#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "widgets/WindowHost.h"

void WindowRunHost::SetProgress(int percent) { window_.ProgressBar1->setValue(percent); }

void WindowRunHost::SetStatus(const QString& text) { window_.MsgLabel1->setText(text); }

void WindowRunHost::SetBusy(bool busy) { busy_.Set(busy); }

bool WindowRunHost::StopRequested() const { return window_.state.StopRequest; }

QString WindowRunHost::TargetText() const { return window_.PathEdit1->text(); }

void WindowRunHost::SetTargetText(const QString& text) { window_.PathEdit1->setText(text); }

QString WindowRunHost::GroupText() const { return window_.GroupEdit1->text(); }

void WindowRunHost::SetGroupText(const QString& text) { window_.GroupEdit1->setText(text); }

QStringList WindowRunHost::ListedGroups() const {
  QStringList items;
  for (int i = 0; i < window_.GroupsComboBox1->count(); ++i) items << window_.GroupsComboBox1->itemText(i);
  return items;
}

bool WindowRunHost::SkipGroupChecked() const { return window_.SkipGroupCheckBox1->isChecked(); }

// One check box, labelled for the run the window offers: "run the application" or "Show Report".
bool WindowRunHost::RunApplicationChecked() const { return window_.RunProgCheckBox1->isChecked(); }

bool WindowRunHost::ShowLeftoversChecked() const { return window_.RunProgCheckBox1->isChecked(); }

// The other, "ask before overwriting" or "Ask Delete".
bool WindowRunHost::AskOverwriteChecked() const { return window_.AskOverwriteCheckBox1->isChecked(); }

void WindowRunHost::SetAskOverwriteChecked(bool checked) { window_.AskOverwriteCheckBox1->setChecked(checked); }

bool WindowRunHost::AskOverwriteEnabled() const { return window_.AskOverwriteCheckBox1->isEnabled(); }

void WindowRunHost::SetAskOverwriteEnabled(bool enabled) { window_.AskOverwriteCheckBox1->setEnabled(enabled); }

bool WindowRunHost::AskDeleteSharedChecked() const { return window_.AskOverwriteCheckBox1->isChecked(); }

void WindowRunHost::SetExitCaption(const QString& caption) { window_.ExitButton1->setText(caption); }

void WindowRunHost::HideWelcomeChoices() {
  window_.WelcomeLabel1->hide();
  window_.DefaultInstallRadioButton1->hide();
  window_.CustomInstallRadioButton1->hide();
}

void WindowRunHost::HideWelcomePanel() { window_.WelcomePanel->hide(); }

// The program's name in the task bar: the window's icon name (the window title stays as it is).
void WindowRunHost::SetApplicationTitle(const QString& title) { window_.setWindowIconText(title); }

void WindowRunHost::Minimise() {
  // A minimised window goes by its icon name, on the task bar and for screen readers; without one
  // it would be nameless while the run's last boxes are up.
  if (window_.windowIconText().isEmpty()) window_.setWindowIconText(window_.windowTitle());
  window_.showMinimized();
}

void WindowRunHost::Repaint() { window_.repaint(); }

bool WindowRunHost::AcceptLicence() {
  // The caption "Ask" tells the readme window to open on the licence, for acceptance.
  ReadmeForm->setWindowTitle(QStringLiteral("Ask"));
  const bool accepted = dialogs().ShowModal(ReadmeForm) == mrOk;
  if (accepted && BackgroundForm) BackgroundForm->update();
  return accepted;
}

void WindowRunHost::Close() { window_.close(); }

int WindowRunHost::Answer(const RunQuestion& question) { return AskInWindow(question); }

void WindowRunHost::Show(const RunMessage& message) { ShowInWindow(message); }
