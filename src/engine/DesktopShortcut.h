#pragma once
// Desktop shortcuts as the runs make and remove them.
#include <QString>

#include "platform/ShellLink.h"

class RunHost;

// MakeDesktopLink: with `create`, writes the launcher `link`; otherwise deletes the launcher of its
// name if we made it. Always writes the report line "DI " + `shown` (the shortcut as the line gives
// it) and waits 150 ms through `host`. Failures are not reported.
void MakeDesktopLink(const DesktopLink& link, bool create, RunHost& host, const QString& shown);
// The same for a shortcut text "path,name^" (SplitDesktopLinkText), which the report line shows; a
// launcher made wears `icon` (an icon file) where one is given.
void MakeDesktopLink(const QString& text, bool create, RunHost& host, const QString& icon = QString());
