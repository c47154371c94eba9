// Design list files: the export and the import.

#include "designer/DesignForm.h"

void TDesignForm::mExportOutputList1Click(Sender) {}
void TDesignForm::ImportButton1Click() {}
