#pragma once
// Desktop shortcuts as the runs make and remove them.
#include <QString>

// MakeDesktopLink: with `create`, writes the launcher of a shortcut text "path,name^" (the path a
// host path, used as it is); otherwise deletes the launcher of that name if we made it. Always
// writes the report line "DI " + text and pauses 150 ms. Failures are not reported. A launcher
// made wears `icon` (an icon file) where one is given.
void MakeDesktopLink(const QString& text, bool create, const QString& icon = QString());
