/*
 * Looks up the host's well-known folders from environment variables, the account database and the
 * user-dirs.dirs file. Per-user places build on HomeDir and the XDG base directories, while
 * machine-wide ones are put behind SystemRoot; MachineWide chooses where a folder has both kinds.
 * For a per-user place, an empty result means that no home folder is known, and it is handed on
 * instead of a relative path. The override behind MachineWide is the one piece of state kept
 * between calls.
 */
#include "platform/SpecialFolders.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include "base/TextFile.h"

namespace {

// Three states: unset leaves the choice to the effective user, while a stored false counts as an
// answer just as true does.
std::optional<bool> machineWideOverride;

// Stops at one character so that the root folder survives: "/srv//" becomes "/srv", but "//"
// becomes "/".
QString WithoutTrailingSeparators(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// `rel` below the home folder, or empty when no home folder is known (a relative result would
// land in whatever the current directory happens to be).
QString BelowHome(const char* rel) {
  const QString home = HomeDir();
  if (home.isEmpty()) return {};
  return WithoutTrailingSeparators(home) + QLatin1Char('/') + QLatin1String(rel);
}

// A base directory variable: used when set to an absolute path, otherwise the default below $HOME.
QString XdgHome(const char* variable, const char* defaultBelowHome) {
  const QString value = qEnvironmentVariable(variable);
  // This one test turns away unset, empty and relative values alike, since none of them starts
  // with "/".
  if (value.startsWith(QLatin1Char('/'))) return WithoutTrailingSeparators(value);
  return BelowHome(defaultBelowHome);
}

QStringList XdgDirList(const char* variable, const QStringList& defaults) {
  QStringList dirs;
  // Relative parts are dropped one by one, so "share::/opt/share/" gives just "/opt/share"; the
  // defaults step in only when no part is left.
  for (const QString& part : qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (part.startsWith(QLatin1Char('/'))) dirs << WithoutTrailingSeparators(part);
  return dirs.isEmpty() ? defaults : dirs;
}

// `rel` must start with "/", because SystemRoot ends without one and may be empty.
QString MachinePlace(const char* rel) { return SystemRoot() + QLatin1String(rel); }

// Reads `p` as xdg-user-dirs' lookup does from just after the opening quote; false when the value
// is neither "$HOME/..." nor absolute.
bool ReadUserDirValue(QStringView p, const QString& home, QString& out) {
  QString value;
  if (p.startsWith(QLatin1String("$HOME/"))) {
    p = p.mid(6);
    value = home + QLatin1Char('/');
  } else if (!p.startsWith(QLatin1Char('/'))) {
    return false;
  }
  // Text after the closing quote is ignored; without a closing quote the value runs to the end of
  // the line.
  for (qsizetype i = 0; i < p.size() && p[i] != QLatin1Char('"'); ++i) {
    // Stepping over the backslash here keeps an escaped quote from ending the value. A backslash
    // that is the last character is copied as it is.
    if (p[i] == QLatin1Char('\\') && i + 1 < p.size()) ++i;
    value += p[i];
  }
  out = WithoutTrailingSeparators(value);
  return true;
}

}  // namespace

QString SystemRoot() {
  // Unlike WithoutTrailingSeparators, this trims "/" down to nothing, so that MachinePlace("/opt")
  // gives "/opt" and not "//opt".
  QString root = qEnvironmentVariable("KORVEX_SYSTEM_ROOT");
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

bool MachineWide() { return machineWideOverride ? *machineWideOverride : geteuid() == 0; }

void SetMachineWideOverride(std::optional<bool> machineWide) { machineWideOverride = machineWide; }

QString HomeDir() {
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty()) return WithoutTrailingSeparators(home);
  // Null when the account has no entry. The entry lies in storage that a later getpwuid call may
  // overwrite, so the pointer is not kept.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir)
    return WithoutTrailingSeparators(DecodeText(pw->pw_dir));
  return {};
}

QString XdgDataHome() { return XdgHome("XDG_DATA_HOME", ".local/share"); }
QString XdgConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config"); }
QString XdgCacheHome() { return XdgHome("XDG_CACHE_HOME", ".cache"); }
QString XdgStateHome() { return XdgHome("XDG_STATE_HOME", ".local/state"); }

QStringList XdgDataDirs() {
  return XdgDirList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList XdgConfigDirs() { return XdgDirList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}); }

QString ParseUserDirsText(const QString& text, const QString& name, const QString& home) {
  const QString key = QStringLiteral("XDG_") + name + QStringLiteral("_DIR");
  const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  QString result;
  for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    qsizetype i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (!line.mid(i).startsWith(key)) continue;
    i += key.size();
    while (i < line.size() && isBlank(line[i])) ++i;
    // The key was matched as a prefix only; asking for "=" here rejects a longer name that merely
    // begins with it.
    if (i >= line.size() || line[i] != QLatin1Char('=')) continue;
    ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != QLatin1Char('"')) continue;
    QString value;
    // A line whose value is refused leaves the result of an earlier good line standing.
    if (ReadUserDirValue(line.mid(i + 1), WithoutTrailingSeparators(home), value)) result = value;
  }
  return result;
}

QString XdgUserDir(const QString& name) {
  const QString config = XdgConfigHome();
  if (config.isEmpty()) return {};
  QFile file(config + QStringLiteral("/user-dirs.dirs"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The file is a handful of lines; anything bigger than this is not a user-dirs file.
  const QByteArray data = file.read(qMin<qint64>(file.size(), 1024 * 1024));
  return ParseUserDirsText(QString::fromUtf8(data), name, HomeDir());
}

QString DesktopDir() {
  const QString dir = XdgUserDir(QStringLiteral("DESKTOP"));
  // The default serves for a missing file, a missing line and a refused value alike.
  return dir.isEmpty() ? BelowHome("Desktop") : dir;
}

QString HostWinDir() { return MachineWide() ? MachinePlace("/usr/local/share") : XdgDataHome(); }

QString HostWinSysDir() { return MachineWide() ? MachinePlace("/usr/local/lib") : BelowHome(".local/lib"); }

QString HostDocumentsDir(bool allUsers) {
  // The caller's flag decides here, not MachineWide, so a per-user run can ask for the shared
  // folder too.
  if (allUsers) return MachinePlace("/usr/local/share/doc");
  const QString dir = XdgUserDir(QStringLiteral("DOCUMENTS"));
  return dir.isEmpty() ? BelowHome("Documents") : dir;
}

QString HostProfileDir() { return HomeDir(); }

QString HostAppDataDir(AppDataKind kind) {
  switch (kind) {
    case AppDataKind::Local:
      return XdgDataHome();
    case AppDataKind::Roaming:
      return XdgConfigHome();
    // Leaves the switch for the return below it, which gives the same place whether or not the run
    // is machine-wide.
    case AppDataKind::Common:
      break;
  }
  return MachinePlace("/var/lib");
}

QString HostProgramFilesDefault() { return MachineWide() ? MachinePlace("/opt") : BelowHome(".local/opt"); }

QString GetTempDir() {
  QString dir = qEnvironmentVariable("TMPDIR");
  if (dir.isEmpty()) dir = QStringLiteral("/tmp");
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}
