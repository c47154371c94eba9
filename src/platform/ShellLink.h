#pragma once
// Desktop shortcuts: a launcher Name.desktop in the user's desktop folder stands for a shell link
// Name.lnk.
#include <QByteArray>
#include <QString>

// A desktop launcher as a run asks for it.
struct DesktopLink {
  QString target;  // the host path it starts or opens (a program, a document or a folder), as it is
  QString name;    // its name (DesktopLinkName)
  QString icon;    // an icon file (absolute) it wears instead of the icon of its target's kind, or empty
};

// A launcher's name from the text after a shortcut's first comma: at most 255 characters of it,
// the first "^" in them removed; nothing else is trimmed.
QString DesktopLinkName(const QString& afterComma);
// A shortcut text "path,name^" taken apart: the target before the first comma (empty without a
// comma), the name from the rest (DesktopLinkName; the whole text without a comma).
DesktopLink SplitDesktopLinkText(const QString& text);

// The launcher file of a shortcut name: DesktopDir() + "/" + SafeFileName(name) + ".desktop".
QString DesktopLinkFile(const QString& name);
// The launcher for `target` (a host path, made absolute): Type=Application starting it (a
// program) or opening it (a document), with Path its folder; Type=Link to it when it is a folder
// or does not exist yet (a folder line makes its shortcut before the folder). `icon`, an icon file
// (absolute), replaces the icon of the target's kind.
QByteArray DesktopLinkText(const QString& target, const QString& name, const QString& icon = QString());

// Writes the launcher of `link` (mode 0755) and asks the desktop to trust it (best effort). The
// target is a host path, taken as it is ("\\" is no separator there). False when the link names
// no target or the launcher cannot be written.
bool CreateDesktopLink(const DesktopLink& link);
// Deletes the launcher of that name if we made it; false when nothing was deleted.
bool RemoveDesktopLink(const QString& name);
