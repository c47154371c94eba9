// The distribution disks: the output split into disk-sized folders.

#include <QApplication>

#include "designer/DesignForm.h"
#include "distrib/DiskRun.h"

namespace {

// The disk command's view of the designer window.
class FormDiskView : public DiskRunView {
 public:
  explicit FormDiskView(TDesignForm& form) : form_(form) {}
  ~FormDiskView() override { SetBusy(false); }

  QStringList SetupLines() const override { return form_.setupLines(); }
  QStringList OutputList() const override { return form_.outputList(); }
  void SetOutputList(const QStringList& lines) override {
    if (lines != form_.outputList()) form_.setOutputList(lines);
  }
  void OrderOutputList() override { form_.OrderButtonClick(Sender::Code); }
  bool SaveDesign() override { return form_.SaveSetupFile(); }
  void SetBusy(bool busy) override {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }

 private:
  TDesignForm& form_;
  bool busy_ = false;
};

}  // namespace

void TDesignForm::MakeDisksButtonClick() {
  FormDiskView view(*this);
  MakeDistributionDisks(state, view);
}
