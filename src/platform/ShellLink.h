#pragma once
// Desktop shortcuts: a launcher Name.desktop in the user's desktop folder stands for a shell link
// Name.lnk.
#include <QByteArray>
#include <QString>

// The parts of a shortcut text "path,name^": the target before the first comma (empty without a
// comma) and at most 255 characters after it, the first "^" in them removed.
struct DesktopLinkParts {
  QString target;
  QString name;
};
DesktopLinkParts SplitDesktopLinkText(const QString& text);

// The launcher file of a shortcut name: DesktopDir() + "/" + SafeFileName(name) + ".desktop".
QString DesktopLinkFile(const QString& name);
// The launcher for `target` (a host path, made absolute): Type=Application starting it (a
// program) or opening it (a document), with Path its folder; Type=Link to it when it is a folder
// or does not exist yet (a folder line makes its shortcut before the folder).
QByteArray DesktopLinkText(const QString& target, const QString& name);

// MakeDesktopLink: with `create`, writes the launcher (mode 0755) and asks the desktop to trust it
// (best effort); otherwise deletes the launcher of that name if we made it. Always writes the
// report line "DI " + text and pauses 150 ms. Failures are not reported.
void MakeDesktopLink(const QString& text, bool create);
