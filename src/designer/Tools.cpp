// The tools: readme and licence, logo, colour, folders, help, about, another design.

#include "designer/DesignForm.h"

void TDesignForm::EditReadmeButton1Click() {}
void TDesignForm::EditLogoPictureButton1Click() {}
void TDesignForm::mSetFormColor1Click() {}
void TDesignForm::mOpenSetOut1Click() {}
void TDesignForm::mOpenWorkDev1Click() {}
void TDesignForm::mOpenTarget1Click() {}
void TDesignForm::mHelp1Click() {}
void TDesignForm::mAbout1Click() {}
void TDesignForm::mNewOtherDesign1Click() {}
