// The distribution disks: the output split into disk-sized folders.

#include <QApplication>

#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "distrib/DiskRun.h"
#include "distrib/Signing.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WindowHost.h"

namespace {

// The disk command's view of the designer window.
class FormDiskView : public DiskRunHost {
 public:
  explicit FormDiskView(TDesignForm& form) : form_(form) {}

  void OrderOutputList() override { form_.OrderButtonClick(Sender::Code); }
  bool SaveDesign() override { return form_.SaveSetupFile(); }
  void SetBusy(bool busy) override { busy_.Set(busy); }

 protected:
  int Answer(const RunQuestion& question) override { return AskInWindow(question); }
  void Show(const RunMessage& message) override { ShowInWindow(message); }

 private:
  TDesignForm& form_;
  BusySwitch busy_;
};

}  // namespace

void TDesignForm::MakeDisksButtonClick() {
  FormDiskView view(*this);
  SigningKey key;
  if (mSignDistributions1->isChecked() && !LoadAuthorKey(key, view)) return;
  DiskRunOptions options;
  if (key.loaded()) options.key = &key;
  MakeDistributionDisks(state, design, view, options);
}
