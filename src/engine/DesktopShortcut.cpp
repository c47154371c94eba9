#include "engine/DesktopShortcut.h"

#include "core/Pause.h"
#include "core/ReportLog.h"
#include "platform/ShellLink.h"

void MakeDesktopLink(const QString& text, bool create, const QString& icon) {
  if (create)
    CreateDesktopLink(text, icon);
  else
    RemoveDesktopLink(text);
  Report(QStringLiteral("DI ") + text);
  Pause(150);
}
