// Ordering the output list and checking the space it needs.

#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "design/OutputOrder.h"
#include "design/SizeCheck.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "widgets/WidgetHelpers.h"

void TDesignForm::OrderButtonClick(Sender) {
  const OrderedOutputList ordered = OrderOutputList(outputList());
  MonListBox1->setUpdatesEnabled(false);
  setOutputList(ordered.list);
  for (int i : ordered.corrected) MonListBox1->item(i)->setSelected(true);
  MonListBox1->setUpdatesEnabled(true);
  if (!ordered.conflictLog.isEmpty()) {
    Report(IconConflictReport(ordered.conflictLog));
    Report(QStringLiteral("s"));
  }
}

void TDesignForm::CheckSizeButton1Click(Sender sender) {
  if (sender == Sender::User) Report(QStringLiteral("c"));
  if (!EnterSourceDir(state.SourceDir)) return;
  BusyCursor busy;
  const SizeCheckResult result = CheckOutputListSizes(outputList(), state.SourceDir);
  for (int n : result.missing) {
    QListWidgetItem* item = MonListBox1->item(n);
    item->setText(result.list[n]);
    item->setSelected(true);
  }
  for (int n : result.refused) MonListBox1->item(n)->setSelected(true);
  if (!result.missingText.isEmpty()) Report(MissingFilesReport(result.missingText));
  if (!result.refused.isEmpty()) Report(RefusedLinesReport(result));
  if (!result.outsideLinkText.isEmpty()) Report(OutsideLinksReport(result));
  if (!result.missingText.isEmpty() || !result.refused.isEmpty() || !result.outsideLinkText.isEmpty())
    Report(QStringLiteral("s"));
  setSetupLines(WithSpaceNeed(setupLines(), result));
  DoWhatLabel1->setText(SizeCheckStatus(result));
}

void TDesignForm::mCheckSize1Click() {
  Report(QStringLiteral("c"));
  OrderButtonClick(Sender::Code);
  CheckSizeButton1Click(Sender::Code);
}
