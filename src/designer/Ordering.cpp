// Ordering the output list and checking the space it needs.

#include "core/ReportLog.h"
#include "design/SaveAll.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "widgets/WidgetHelpers.h"

void TDesignForm::OrderButtonClick(Sender) {
  MonListBox1->setUpdatesEnabled(false);
  DesignerRunHost host;
  // Selected only after OrderDesign returns: OutputListReset clears the list box's items, and a
  // selection made earlier would go with them.
  SelectOutputLines(OrderDesign(design, host).corrected);
  MonListBox1->setUpdatesEnabled(true);
}

void TDesignForm::CheckSizeButton1Click(Sender sender) {
  // A call from code leaves the report alone: mCheckSize1Click clears it before the ordering, so
  // anything the ordering reports is still there.
  if (sender == Sender::User) ClearReport();
  if (!EnterSourceDir(state.SourceDir)) return;
  BusyCursor busy;
  DesignerRunHost host;
  const SizeCheckResult result = CheckDesignSizes(design, state, host);
  SelectOutputLines(result.missing);
  SelectOutputLines(result.refused);
  DoWhatLabel1->setText(SizeCheckStatus(result));
}

void TDesignForm::mCheckSize1Click() {
  ClearReport();
  OrderButtonClick(Sender::Code);
  CheckSizeButton1Click(Sender::Code);
}
