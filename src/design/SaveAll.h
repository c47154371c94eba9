#pragma once
// Save All, the designer's command that makes a design ready for a distribution, as the designer
// window and the command-line builder both run it: the output list put in order, every file
// checked and SpaceNeed set, the design saved. What it finds goes to the report log.
#include "design/OutputOrder.h"
#include "design/SizeCheck.h"

class Design;
class RunHost;
struct InstallerState;

// The Order command on the design: the list ordered, icon lines with equal item names told apart
// (reported through `host`, which is asked to show the report).
OrderedOutputList OrderDesign(Design& design, RunHost& host);
// The size check on the design against SourceDir: lines of missing files marked ", ??", missing,
// refused and linked-out files reported (the report shown when there are any), and SpaceNeed set
// to the total.
SizeCheckResult CheckDesignSizes(Design& design, const InstallerState& state, RunHost& host);

struct SaveAllResult {
  OrderedOutputList ordered;
  SizeCheckResult sizes;
  bool complete = false;  // no file missing and no line refused
  bool saved = false;
};
// Orders, checks and saves (SaveDesign, telling a failure through `host`). With
// `refuseIncomplete` a missing file or a refused line ends it before the design is saved.
SaveAllResult SaveAll(Design& design, InstallerState& state, RunHost& host, bool refuseIncomplete);
