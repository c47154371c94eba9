// The installer window's handlers for the program group, the desktop shortcut and the uninstall
// entry. The installation and uninstall runs call the same routines.
#include "common/AppState.h"
#include "designer/DesignForm.h"
#include "installer/ProgramGroups.h"
#include "installer/ReadmeForm.h"
#include "installer/Registration.h"
#include "installer/SetupMainForm.h"
#include "platform/ShellLink.h"

namespace {

ProgramGroupInput GroupInput(TSetupMainForm& w) {
  return {DesignForm->outputList(), w.PathEdit1->text(), w.GroupEdit1->text(), w.MsgLabel1};
}

}  // namespace

void TSetupMainForm::DoGroupButton1Click() { CreateProgramGroup(GroupInput(*this)); }

void TSetupMainForm::UnDoGroupButton1Click() { RemoveProgramGroup(GroupInput(*this)); }

void TSetupMainForm::ListGroupsButton1Click() { ListProgramGroups(*GroupsComboBox1); }

void TSetupMainForm::DesktopButton1Click() {
  MakeDesktopLink(QStringLiteral("c:\\windows\\notepad.exe,MyNotepad^"), true);
}

void TSetupMainForm::RegisterButton1Click() {
  RegisterUninstallEntry({AppName, ReadmeForm->VersionSText1->text(), ReadmeForm->ProducerSText1->text(),
                          ReadmeForm->HomePageButton1->toolTip(), PathEdit1->text()});
}

void TSetupMainForm::UnRegisterButton1Click() { UnregisterUninstallEntry(AppName); }
