#pragma once
// Where the host keeps the well-known folders. Machine-wide places are used when the program runs
// as root, per-user places otherwise. Every lookup reads the environment at each call.
#include <QString>
#include <QStringList>

// $KORVEX_SYSTEM_ROOT (empty by default, meaning "/"); prefixes every machine-wide place.
QString SystemRoot();
// True when machine-wide places are used (the effective user is root).
bool MachineWide();

QString HomeDir();  // $HOME
// freedesktop base directories, with their defaults when unset, empty or relative.
QString XdgDataHome();
QString XdgConfigHome();
QString XdgCacheHome();
QString XdgStateHome();
QStringList XdgDataDirs();
QStringList XdgConfigDirs();

// A folder of xdg-user-dirs ("DESKTOP", "DOCUMENTS", ...) read from $XDG_CONFIG_HOME/user-dirs.dirs;
// empty when the file does not name it.
QString XdgUserDir(const QString& name);
// The desktop folder: xdg-user-dirs DESKTOP, else $HOME/Desktop.
QString DesktopDir();

// The folders the installer copies shared files ("=" lines) and shared libraries ("~" lines) into.
QString HostWinDir();     // root: SYS/usr/local/share; user: $XDG_DATA_HOME
QString HostWinSysDir();  // root: SYS/usr/local/lib; user: $HOME/.local/lib

// Special folder lookups behind the folder tags; empty when the folder cannot be found.
QString HostDocumentsDir(bool allUsers);  // user: xdg DOCUMENTS else $HOME/Documents; all: SYS/usr/local/share/doc
QString HostProfileDir();                 // $HOME
enum class AppDataKind { Local, Roaming, Common };
QString HostAppDataDir(AppDataKind kind);  // $XDG_DATA_HOME / $XDG_CONFIG_HOME / SYS/var/lib
// The program files folder the registry store answers when nothing is stored.
QString HostProgramFilesDefault();  // root: SYS/opt; user: $HOME/.local/opt
