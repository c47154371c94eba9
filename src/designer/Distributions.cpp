// The distributions: ZIP, EXE from ZIP.

#include <QApplication>

#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "distrib/SfxExe.h"
#include "distrib/ZipDistribution.h"
#include "widgets/WidgetHelpers.h"

namespace {

// The designer window as the host of a distribution command: the hourglass while zip packs.
class DesignerDistributionHost : public DistributionHost {
 public:
  void SetBusy(bool busy) override { busy_.Set(busy); }

 private:
  BusySwitch busy_;
};

}  // namespace

void TDesignForm::CreateZIPButton1Click() {
  ZipJob job;
  job.setupLines = setupLines();
  job.outputList = outputList();
  job.withSubdirs = mCreateZIPWithSubdir1->isChecked();
  DesignerDistributionHost host;
  RunZipDistribution(host, state, job);
  ListBox1->clear();
}

void TDesignForm::mCreateZIPWithSubdir1Click() {
  // A checkable menu item has toggled itself when the menu triggers it; called by code, the
  // handler does the toggling.
  if (sender() != mCreateZIPWithSubdir1) mCreateZIPWithSubdir1->setChecked(!mCreateZIPWithSubdir1->isChecked());
}

void TDesignForm::Zip2ExeButton1Click() {
  DesignerDistributionHost host;
  RunSfxExe(host, state);
}
