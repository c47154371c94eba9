// The distributions: ZIP, EXE from ZIP.

#include <QApplication>

#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "distrib/SfxExe.h"
#include "distrib/ZipDistribution.h"
#include "widgets/WidgetHelpers.h"

void TDesignForm::CreateZIPButton1Click() {
  DesignerRunHost host;
  RunZipDistribution(host, state, design, mCreateZIPWithSubdir1->isChecked());
  ListBox1->clear();
}

void TDesignForm::mCreateZIPWithSubdir1Click() {
  // A checkable menu item has toggled itself when the menu triggers it; called by code, the
  // handler does the toggling.
  if (sender() != mCreateZIPWithSubdir1) mCreateZIPWithSubdir1->setChecked(!mCreateZIPWithSubdir1->isChecked());
}

void TDesignForm::Zip2ExeButton1Click() {
  DesignerRunHost host;
  RunSfxExe(host, state);
}
