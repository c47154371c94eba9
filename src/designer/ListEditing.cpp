// Editing single output list lines through the edit line, the radio group and the buttons.

#include "designer/DesignForm.h"

bool TDesignForm::SelectDoWhatItem(const QString&) { return false; }
void TDesignForm::FileListBox1Click() {}
void TDesignForm::DirectoryListBox1Click() {}
void TDesignForm::MonListBox1Click() {}
void TDesignForm::RadioGroup1Click() {}
void TDesignForm::Edit1KeyPress(QChar) {}
void TDesignForm::AddButton1Click() {}
void TDesignForm::ReplaceButton1Click() {}
void TDesignForm::DelButton1Click() {}
