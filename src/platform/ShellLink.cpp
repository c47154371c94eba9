#include "platform/ShellLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "platform/DesktopEntry.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

const QString kLinkKey = QStringLiteral("X-Korvex-Link");

// GNOME's desktop icons run a launcher only once it is marked trusted. That needs the session's
// GVfs, so it may fail or be slow; it never stops the installation, and nothing waits for it: the
// mark concerns the desktop alone, and the launcher is in place before it is asked for.
void TrustLauncher(const QString& file) {
  // Started straight (found on PATH by the start itself) and reaped when it ends: no helper
  // process in between to wait for.
  LaunchRequest request;
  request.argv = {QStringLiteral("gio"), QStringLiteral("set"), file, QStringLiteral("metadata::trusted"), QStringLiteral("true")};
  request.shown = false;
  (void)SpawnDetached(request);
}

}  // namespace

QString DesktopLinkName(const QString& afterComma) {
  QString name = afterComma.left(255);
  const qsizetype mark = name.indexOf(QLatin1Char('^'));
  if (mark >= 0) name.remove(mark, 1);
  return name;
}

DesktopLink SplitDesktopLinkText(const QString& text) {
  DesktopLink link;
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma >= 0) link.target = text.left(comma);
  link.name = DesktopLinkName(text.mid(comma + 1));
  return link;
}

QString DesktopLinkFile(const QString& name) {
  return DesktopDir() + QLatin1Char('/') + SafeFileName(name) + QStringLiteral(".desktop");
}

QByteArray DesktopLinkText(const QString& target, const QString& name, const QString& icon) {
  const QFileInfo info(target);
  const QString absolute = QDir::cleanPath(info.absoluteFilePath());
  DesktopEntry entry;
  if (!info.exists() || info.isDir()) {
    entry.setString(QStringLiteral("Type"), QStringLiteral("Link"));
    entry.setString(QStringLiteral("Name"), name);
    entry.setString(QStringLiteral("URL"), QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded));
    entry.setString(QStringLiteral("Icon"), QStringLiteral("folder"));
  } else {
    entry.setString(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setString(QStringLiteral("Name"), name);
    entry.setExec(EntryLaunchArgv(absolute));
    entry.setString(QStringLiteral("Path"), QFileInfo(absolute).absolutePath());
    entry.setString(QStringLiteral("Icon"), IsUsableIconFile(QFileInfo(icon)) ? icon : EntryIconName(absolute));
    entry.setBool(QStringLiteral("Terminal"), false);
  }
  entry.setBool(kLinkKey, true);
  return entry.text();
}

bool CreateDesktopLink(const DesktopLink& link) {
  // A link without a target (a shortcut text without a comma): nothing to point a launcher at.
  if (link.target.isEmpty()) return false;
  const QString file = DesktopLinkFile(link.name);
  // The target is a host path: a "\\" in it belongs to a folder's or file's name.
  const QString target = HostPath(link.target);
  if (!WriteDesktopFile(file, DesktopLinkText(target, link.name, link.icon), false, kMode0755)) return false;
  TrustLauncher(file);
  return true;
}

bool RemoveDesktopLink(const QString& name) {
  const QString file = DesktopLinkFile(name);
  // Only a launcher we made: a file of the user's that happens to share the name stays.
  if (ReadDesktopEntry(file).value(kLinkKey) != QLatin1String("true")) return false;
  return RemoveFileAt(file);
}
