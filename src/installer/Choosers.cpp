// The installer window's target and group choosers beside the two edit fields.
#include <QDir>

#include "base/NamedFiles.h"
#include "engine/TargetChoice.h"
#include "installer/BrowseDirectory.h"
#include "installer/SetupMainForm.h"

void TSetupMainForm::TargetComboBox1DropDown() {
  TargetComboBox1->clear();
  TargetComboBox1->addItems(TargetProposals());
  TargetComboBox1->setCurrentIndex(TargetComboBox1->count() - 1);
}

void TSetupMainForm::TargetComboBox1Click() {
  const int last = TargetComboBox1->count() - 1;
  if (TargetComboBox1->currentIndex() == last) {
    const QString chosen = BrowseDirectory(QStringLiteral("Choose Install directory"),
                                           TargetBrowseStart(PathEdit1->text()), false);
    // An item without a file system path is no folder to install into.
    if (!chosen.isEmpty() && chosen != QLatin1String(kNoFileSystemPath))
      PathEdit1->setText(KeepFolderName(WithoutTrailingSeparator(chosen), PathEdit1->text()));
    if (!state.SourceDir.isEmpty()) SetCurrentFolder(state.SourceDir);
  } else {
    PathEdit1->setText(KeepFolderName(TargetComboBox1->currentText(), PathEdit1->text()));
  }
  TargetComboBox1->setCurrentIndex(last);
}

void TSetupMainForm::GroupsComboBox1DropDown() {
  // Only the placeholder (or a lone group) is replaced; a fetched list is kept.
  if (GroupsComboBox1->count() == 1) ListGroupsButton1Click();
}

void TSetupMainForm::GroupsComboBox1Click() { GroupEdit1->setText(GroupsComboBox1->currentText()); }
