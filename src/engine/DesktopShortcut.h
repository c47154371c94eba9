#pragma once
// Desktop shortcuts as the runs make and remove them.
#include <QString>

class RunHost;

// MakeDesktopLink: with `create`, writes the launcher of a shortcut text "path,name^" (the path a
// host path, used as it is); otherwise deletes the launcher of that name if we made it. Always
// writes the report line "DI " + text and waits 150 ms through `host`. Failures are not reported.
// A launcher made wears `icon` (an icon file) where one is given.
void MakeDesktopLink(const QString& text, bool create, RunHost& host, const QString& icon = QString());
