#pragma once
// Where the host keeps the well-known folders. Machine-wide places are used when the program runs
// as root, per-user places otherwise. Every lookup reads the environment at each call.
// Folder texts never end with a separator (except "/" itself).
#include <QString>
#include <QStringList>

#include <optional>

// $KORVEX_SYSTEM_ROOT (empty by default, meaning "/"), trailing separators removed; prefixes every
// machine-wide place.
QString SystemRoot();
// True when machine-wide places are used (the effective user is root).
bool MachineWide();
// Replaces the effective-user check of MachineWide until cleared with std::nullopt, so tests can
// exercise both kinds of places whoever runs them.
void SetMachineWideOverride(std::optional<bool> machineWide);

QString HomeDir();  // $HOME, else the account's home folder; empty when neither is known
// freedesktop base directories, with their defaults when unset, empty or relative.
QString XdgDataHome();
QString XdgConfigHome();
QString XdgCacheHome();
QString XdgStateHome();
QStringList XdgDataDirs();
QStringList XdgConfigDirs();

// The value of XDG_<name>_DIR in the text of a user-dirs.dirs file, read as xdg-user-dirs' own
// lookup reads it: blanks skipped, `XDG_<name>_DIR`, blanks, "=", blanks, a double quote; the value
// must start with "$HOME/" (replaced by `home`) or "/"; copied up to the closing quote with "\x"
// read as "x"; the last matching line wins. Empty when no line names it.
QString ParseUserDirsText(const QString& text, const QString& name, const QString& home);
// A folder of xdg-user-dirs ("DESKTOP", "DOCUMENTS", ...) read from $XDG_CONFIG_HOME/user-dirs.dirs;
// empty when the file does not name it.
QString XdgUserDir(const QString& name);
// The desktop folder: xdg-user-dirs DESKTOP, else $HOME/Desktop.
QString DesktopDir();

// The folders the installer copies shared files ("=" lines) and shared libraries ("~" lines) into.
QString HostWinDir();     // root: SYS/usr/local/share; user: $XDG_DATA_HOME
QString HostWinSysDir();  // root: SYS/usr/local/lib; user: $HOME/.local/lib

// Special folder lookups behind the folder tags; empty when the folder cannot be found (no home
// folder known). The folders need not exist.
QString HostDocumentsDir(bool allUsers);  // user: xdg DOCUMENTS else $HOME/Documents; all: SYS/usr/local/share/doc
QString HostProfileDir();                 // $HOME
enum class AppDataKind { Local, Roaming, Common };
QString HostAppDataDir(AppDataKind kind);  // $XDG_DATA_HOME / $XDG_CONFIG_HOME / SYS/var/lib
// The program files folder the registry store answers when nothing is stored.
QString HostProgramFilesDefault();  // root: SYS/opt; user: $HOME/.local/opt

// The temporary folder: $TMPDIR, or /tmp when unset or empty, with a trailing "/".
QString GetTempDir();
