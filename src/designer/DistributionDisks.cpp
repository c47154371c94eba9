// The distribution disks: the output split into disk-sized folders.

#include "designer/DesignForm.h"

void TDesignForm::MakeDisksButtonClick() {}
