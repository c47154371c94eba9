// Ordering the output list and checking the space it needs.

#include "designer/DesignForm.h"

void TDesignForm::OrderButtonClick(Sender) {}
void TDesignForm::CheckSizeButton1Click(Sender) {}
void TDesignForm::mCheckSize1Click() {}
