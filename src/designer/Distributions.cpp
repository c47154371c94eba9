// The distributions: ZIP, EXE from ZIP, disks.

#include "designer/DesignForm.h"

void TDesignForm::CreateZIPButton1Click() {}
void TDesignForm::mCreateZIPWithSubdir1Click() {}
void TDesignForm::Zip2ExeButton1Click() {}

