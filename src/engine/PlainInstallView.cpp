/*
 * Reads the stop flag live from the shared installer state.
 */
#include "engine/PlainInstallView.h"

#include "core/InstallerState.h"

bool PlainInstallView::StopRequested() const { return state.StopRequest; }
