#pragma once
// Small helpers the windows share.
#include <QFont>

class QWidget;

// "Courier New" (any fixed-pitch font where it is missing); a pixel size of 0 keeps the default.
QFont CourierNew(int pixelSize = 0);
// Keeps a text field's selection coloured as when it has the focus, so it stays visible.
void KeepSelectionVisible(QWidget* field);
// Bits per pixel of the primary screen; 0 when there is no screen.
int GetColorDepth();
