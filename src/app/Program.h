#pragma once
// The program block: the five windows, created in their fixed order (the first is the main
// window), living until the program ends.
#include <QStringList>

class Design;
struct InstallerState;

// Takes the executable path and the command line (arguments after the program name), creates the
// windows and shows the installer window. The application quits when the installer window closes.
void CreateProgramWindows(const QString& executablePath, const QStringList& arguments);
// The five windows over `state` and `design`, in their order (tests make them this way too).
void CreateWindows(InstallerState& state, Design& design);
// Deletes the windows in reverse order.
void DestroyProgramWindows();
