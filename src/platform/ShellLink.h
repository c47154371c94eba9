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
// or does not exist yet (a folder line makes its shortcut before the folder). `icon`, an icon file
// (absolute), replaces the icon of the target's kind.
QByteArray DesktopLinkText(const QString& target, const QString& name, const QString& icon = QString());

// Writes the launcher of a shortcut text (mode 0755) and asks the desktop to trust it (best
// effort). The text's target is a host path, taken as it is ("\\" is no separator there). False
// when the text names no target or the launcher cannot be written. `icon` as for DesktopLinkText.
bool CreateDesktopLink(const QString& text, const QString& icon = QString());
// Deletes the launcher of the shortcut text's name if we made it; false when nothing was deleted.
bool RemoveDesktopLink(const QString& text);
