#pragma once
// The program block: the five windows, created in their fixed order (the first is the main
// window), living until the program ends.
#include <QStringList>
#include <QtGlobal>

class Design;
struct InstallerState;

// Takes the executable path and the command line (arguments after the program name), creates the
// windows and shows the installer window. The application quits when the installer window closes.
void CreateProgramWindows(const QString& executablePath, const QStringList& arguments);
// The five windows over `state` and `design`, in their order (tests make them this way too).
void CreateWindows(InstallerState& state, Design& design);
// Deletes the windows in reverse order.
void DestroyProgramWindows();

// Where the session is Wayland and nobody chose a platform, asks Qt for its Wayland plugin first
// (X11 when that fails): Qt 6.4 would otherwise run through XWayland on GNOME. True when it set
// QT_QPA_PLATFORM, which the caller clears once the application object exists, so that the
// programs it starts choose for themselves.
bool PreferWaylandSession();

// Qt ends the program with abort() when no platform plugin can start: no display, or one that
// cannot be reached. Installed while the application object is made, this handler says so plainly
// on standard error instead and ends the program with kNoDisplayStatus, without a crash or a core
// dump; other messages go on as before. Returns the handler to put back afterwards.
inline constexpr int kNoDisplayStatus = 1;
QtMessageHandler ExplainMissingDisplay();
