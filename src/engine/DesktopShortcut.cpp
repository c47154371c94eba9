#include "engine/DesktopShortcut.h"

#include "core/ReportLog.h"
#include "core/RunHost.h"

void MakeDesktopLink(const DesktopLink& link, bool create, RunHost& host, const QString& shown) {
  if (create)
    CreateDesktopLink(link);
  else
    RemoveDesktopLink(link.name);
  Report(QStringLiteral("DI ") + shown);
  // A pause for a watching user, through the run host: nobody waits for it unattended.
  host.Wait(150);
}

void MakeDesktopLink(const QString& text, bool create, RunHost& host, const QString& icon) {
  DesktopLink link = SplitDesktopLinkText(text);
  link.icon = icon;
  MakeDesktopLink(link, create, host, text);
}
