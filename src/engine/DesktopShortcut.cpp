#include "engine/DesktopShortcut.h"

#include "core/ReportLog.h"
#include "core/RunHost.h"
#include "platform/ShellLink.h"

void MakeDesktopLink(const QString& text, bool create, RunHost& host, const QString& icon) {
  if (create)
    CreateDesktopLink(text, icon);
  else
    RemoveDesktopLink(text);
  Report(QStringLiteral("DI ") + text);
  // A pause for a watching user, through the run host: nobody waits for it unattended.
  host.Wait(150);
}
