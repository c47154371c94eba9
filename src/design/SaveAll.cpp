/*
 * Runs ordering, size check and saving on one design; the first two store their results in it
 * before the next step reads it, and their findings go to the host's report.
 */
#include "design/SaveAll.h"

#include "core/Design.h"
#include "core/InstallerState.h"
#include "core/RunHost.h"

OrderedOutputList OrderDesign(Design& design, RunHost& host) {
  OrderedOutputList ordered = OrderOutputList(design.OutputList());
  design.SetOutputList(ordered.list);
  if (!ordered.conflictLog.isEmpty()) {
    host.ReportLine(IconConflictReport(ordered.conflictLog));
    host.ShowReport();
  }
  return ordered;
}

SizeCheckResult CheckDesignSizes(Design& design, const InstallerState& state, RunHost& host) {
  SizeCheckResult result = CheckOutputListSizes(design.OutputList(), state.SourceDir);
  for (const int n : result.missing) design.SetOutputLine(n, result.list[n]);
  if (!result.missingText.isEmpty()) host.ReportLine(MissingFilesReport(result.missingText));
  if (!result.refused.isEmpty()) host.ReportLine(RefusedLinesReport(result));
  if (!result.outsideLinkText.isEmpty()) host.ReportLine(OutsideLinksReport(result));
  if (!result.missingText.isEmpty() || !result.refused.isEmpty() || !result.outsideLinkText.isEmpty())
    host.ShowReport();
  design.SetSetupLines(WithSpaceNeed(design.SetupLines(), result));
  return result;
}

SaveAllResult SaveAll(Design& design, InstallerState& state, RunHost& host, bool refuseIncomplete) {
  SaveAllResult result;
  result.ordered = OrderDesign(design, host);
  // Must follow the ordering, which can insert and move lines: the positions reported here are
  // those of the ordered list.
  result.sizes = CheckDesignSizes(design, state, host);
  result.complete = result.sizes.missing.isEmpty() && result.sizes.refused.isEmpty();
  // The design in memory stays ordered, marked and with its new SpaceNeed, and saved remains
  // false.
  if (!result.complete && refuseIncomplete) return result;
  result.saved = SaveDesign(design, state, host);
  return result;
}
