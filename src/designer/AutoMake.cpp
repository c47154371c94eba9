// The automatic design and the caption line text.

#include "designer/DesignForm.h"

void TDesignForm::AutoMakeButton1Click() {}
void TDesignForm::mAutoMakeOutputList1Click() {}
void TDesignForm::mAutoMakeWithSubdir1Click() {}
void TDesignForm::SetDataLabel1DblClick() {}
