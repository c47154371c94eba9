// The installer window's handlers for the program group, the desktop shortcut and the uninstall
// entry. The installation and uninstall runs call the same routines.
#include <QCoreApplication>

#include "engine/DesktopShortcut.h"
#include "engine/ProgramGroups.h"
#include "engine/Registration.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "installer/WindowRunHost.h"

namespace {

// Reads the design and both edit fields at the moment of the click, so creating and removing get
// the same input only while those stay unchanged.
ProgramGroupInput GroupInput(TSetupMainForm& w) {
  return {w.design.OutputList(), w.PathEdit1->text(), w.GroupEdit1->text(), w.state};
}

}  // namespace

void TSetupMainForm::DoGroupButton1Click() {
  WindowRunHost host(*this);
  CreateProgramGroup(GroupInput(*this), host);
}

void TSetupMainForm::UnDoGroupButton1Click() {
  WindowRunHost host(*this);
  RemoveProgramGroup(GroupInput(*this), host);
}

void TSetupMainForm::ListGroupsButton1Click() {
  // Clearing first keeps a second fetch from listing the groups twice.
  GroupsComboBox1->clear();
  GroupsComboBox1->addItems(SortedProgramGroups());
  // Handles pending events now, so the window can repaint before the drop-down handler goes on.
  QCoreApplication::processEvents();
}

void TSetupMainForm::DesktopButton1Click() {
  WindowRunHost host(*this);
  MakeDesktopLink(QStringLiteral("c:\\windows\\notepad.exe,MyNotepad^"), true, host);
}

void TSetupMainForm::RegisterButton1Click() {
  const ProductFacts product = design.Product();
  RegisterUninstallEntry(
      {state.AppName, product.version, product.publisher, product.homePage, PathEdit1->text(), state.Publisher.publicKey});
}

void TSetupMainForm::UnRegisterButton1Click() { UnregisterUninstallEntry(state.AppName); }
