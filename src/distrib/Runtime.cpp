#include "distrib/Runtime.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QSet>

#include <algorithm>
#include <functional>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "distrib/ElfFile.h"
#include "distrib/IcuData.h"

namespace {

QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

// The table is built on the first call and handed out by reference. Stems are compared whole, so
// adding one leaves out just that library, and whatever it needs is then no longer followed
// through it.
const QList<DesktopLibraryGroup>& DesktopLibraryGroups() {
  // Verified against stock GNOME, KDE and Xfce installations of current Debian, Ubuntu and Fedora:
  // each of these is there, and a copy of ours would do harm or good to nobody.
  static const QList<DesktopLibraryGroup> groups{
      {"the C library and its loader: a program must use the machine's own",
       {"libc", "libm", "libdl", "libpthread", "librt", "libresolv", "libutil", "libanl", "libcrypt",
        "ld-linux-x86-64", "ld-linux-aarch64", "ld-linux-armhf", "ld-linux", "ld64"}},
      {"the compiler's run-time: every desktop has it, a newer one serves an older program, and the graphics "
       "drivers loaded into the program need the system's own",
       {"libgcc_s", "libstdc++"}},
      {"OpenGL and EGL: entry points of the machine's graphics drivers", {"libGL", "libEGL", "libGLX", "libOpenGL",
                                                                          "libGLdispatch"}},
      {"the X11 and xcb core libraries: every X11 desktop and every Wayland desktop's X server",
       {"libX11", "libxcb", "libXau", "libXdmcp", "libXext", "libXrender"}},
      {"fonts and text shaping: the desktop's font setup belongs to the system",
       {"libfontconfig", "libfreetype", "libexpat", "libpng16", "libharfbuzz", "libgraphite2", "libbrotlicommon",
        "libbrotlidec", "libz"}},
      {"D-Bus and what it is built on: the client library speaks to the session's own bus",
       {"libdbus-1", "libsystemd", "libgcrypt", "libgpg-error", "liblzma", "liblz4", "libzstd", "libcap"}},
      {"GLib and its base: under every GTK desktop and most others", {"libglib-2.0", "libpcre2-8", "libffi"}},
      {"X session management and small helpers of the X libraries", {"libSM", "libICE", "libuuid", "libbsd", "libmd"}},
      {"the Wayland client libraries: they must speak the compositor's protocol; GTK needs them everywhere",
       {"libwayland-client", "libwayland-cursor", "libwayland-egl"}},
  };
  return groups;
}

// Cuts the name at the first ".so" and looks for the exact stem. "libstdc++.so.6" gives
// "libstdc++" and is left out, while "libxcb-cursor.so.0" gives "libxcb-cursor", which the entry
// "libxcb" does not cover, so it is carried.
bool IsDesktopLibrary(const QString& soname) {
  const qsizetype so = soname.indexOf(QLatin1String(".so"));
  const QString stem = so < 0 ? soname : soname.left(so);
  for (const DesktopLibraryGroup& group : DesktopLibraryGroups())
    if (group.stems.contains(stem)) return true;
  return false;
}

const QList<RuntimePlugin>& RuntimePlugins() {
  static const QList<RuntimePlugin> plugins{
      {QStringLiteral("platforms/libqxcb.so"), true, QStringLiteral("qt6-qpa-plugins")},
      {QStringLiteral("platforms/libqoffscreen.so"), true, QStringLiteral("qt6-qpa-plugins")},
      // Drawn in shared memory: no OpenGL needed on the user's machine.
      {QStringLiteral("platforms/libqwayland-generic.so"), true, QStringLiteral("qt6-wayland")},
      // Without a shell integration a Wayland window never maps; without a decoration it has no
      // title bar where the compositor leaves that to the client (GNOME, weston). Qt looks for a
      // decoration only once a client buffer integration that can carry one has loaded: the EGL
      // one, which draws through the desktop's own EGL and falls back to shared memory without it.
      {QStringLiteral("wayland-shell-integration/libxdg-shell.so"), true, QStringLiteral("qt6-wayland")},
      {QStringLiteral("wayland-graphics-integration-client/libqt-plugin-wayland-egl.so"), true,
       QStringLiteral("qt6-wayland")},
      {QStringLiteral("wayland-decoration-client/libbradient.so"), true, QStringLiteral("qt6-wayland")},
      {QStringLiteral("platforminputcontexts/libcomposeplatforminputcontextplugin.so"), false, {}},
      {QStringLiteral("platforminputcontexts/libibusplatforminputcontextplugin.so"), false, {}},
  };
  return plugins;
}

// One recursive lambda shares the list and the set of folders seen, so an included file's folders
// land at the place of its include line, and a repeated folder keeps its first, higher rank.
QStringList LdSoConfDirs(const QString& confFile) {
  QStringList dirs;
  QSet<QString> seen;
  std::function<void(const QString&, int)> read = [&](const QString& file, int depth) {
    QFile f(file);
    // The depth limit ends a chain of files that include each other: the top file is depth 0, and
    // depth 8 is the last one read. A file that cannot be opened adds nothing and is no error.
    if (depth > 8 || !f.open(QIODevice::ReadOnly) || f.isSequential()) return;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      QString line = QString::fromUtf8(raw);
      line.truncate(line.indexOf(QLatin1Char('#')) < 0 ? line.size() : line.indexOf(QLatin1Char('#')));
      line = line.trimmed();
      if (line.isEmpty()) continue;
      // The space after the seven letters is required, so a longer word that merely begins with
      // "include" is not taken for the directive.
      if (line.startsWith(QLatin1String("include")) && line.size() > 7 && line[7].isSpace()) {
        for (const QString& pattern : line.mid(8).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
          const QString absolute = QDir::isAbsolutePath(pattern) ? pattern : FolderOf(file) + QLatin1Char('/') + pattern;
          const QFileInfo where(absolute);
          const QStringList matches =
              QDir(where.path()).entryList({where.fileName()}, QDir::Files | QDir::Readable, QDir::Name);
          for (const QString& match : matches) read(where.path() + QLatin1Char('/') + match, depth + 1);
        }
      } else if (line.startsWith(QLatin1Char('/')) && !seen.contains(line)) {
        seen.insert(line);
        dirs << line;
      }
    }
  };
  read(confFile, 0);
  return dirs;
}

// The order within each list is the search order, since the first fitting file wins. The default
// folders come last; one that ld.so.conf already named only costs a second look.
LibrarySearch SystemLibrarySearch() {
  LibrarySearch search;
  for (const QString& dir : qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    search.libraryPath << dir;
  search.systemDirs = LdSoConfDirs(QStringLiteral("/etc/ld.so.conf"));
  search.systemDirs << QStringLiteral("/lib64") << QStringLiteral("/usr/lib64") << QStringLiteral("/lib")
                    << QStringLiteral("/usr/lib");
  return search;
}

namespace {

class Collector {
 public:
  explicit Collector(const LibrarySearch& search) : search_(search) {}

  bool addProgram(const QString& program) {
    QString why;
    const auto info = ReadElfFile(program, &why);
    if (!info) return fail(QStringLiteral("Unable to read program: ") + program + QStringLiteral(" (") + why + QLatin1Char(')'));
    machine_ = info->machine;
    is64_ = info->is64;
    // The entry into the program's own runtime folder leads to the runtime being made, not to
    // this machine's libraries.
    ElfDynamicInfo own = *info;
    const QString origin = FolderOf(program);
    const QString runtime = QDir::cleanPath(origin + QLatin1Char('/') + kRuntimeFolder);
    const auto intoRuntime = [&](const QString& dir) {
      const QString clean = QDir::cleanPath(ExpandOrigin({dir}, origin).constFirst());
      return clean == runtime || clean.startsWith(runtime + QLatin1Char('/'));
    };
    own.rpath.removeIf(intoRuntime);
    own.runpath.removeIf(intoRuntime);
    programRpath_ = ExpandOrigin(own.rpath, origin);
    use_ = Use::Start;
    return follow(program, own, QFileInfo(program).fileName(), false);
  }

  // A plugin the program cannot show a window without (`required`), or one it does without.
  bool addPlugin(const QString& path, const QString& name, bool required) {
    use_ = required ? Use::Windows : Use::Optional;
    return addPart(path, kRuntimePlugins + QLatin1Char('/') + name, QStringLiteral("Unable to read plugin: "));
  }

  // A library the program loads by its path to show its windows: taken under `name`. What it
  // needs of the desktop, only a start with windows needs.
  bool addLoaded(const QString& path, const QString& name) {
    use_ = Use::Windows;
    taken_.insert(name, Use::Windows);
    return addPart(path, name, QStringLiteral("Unable to read library: "));
  }

  RuntimeCollection result() {
    RuntimeCollection c;
    c.error = error_;
    c.files = files_;
    if (c.error.isEmpty()) ThinIcuDataWhenUnread(c.files);
    for (const RuntimeFileCopy& f : files_) c.manifest.files << f.name;
    c.manifest.desktop = desktop_.keys();
    c.manifest.desktop.sort();
    for (const QString& library : c.manifest.desktop) {
      if (desktop_[library] == Use::Windows) c.manifest.windowsOnly << library;
      if (desktop_[library] == Use::Optional) c.manifest.optionalOnly << library;
    }
    for (const QString& family : {QStringLiteral("GLIBC"), QStringLiteral("GLIBCXX")}) {
      const QString highest = HighestVersion(needs_, family);
      if (!highest.isEmpty()) c.manifest.needs << highest;
    }
    return c;
  }

 private:
  bool fail(const QString& why) {
    // The first reason is kept, as it names the place where the walk broke off.
    if (error_.isEmpty()) error_ = why;
    return false;
  }

  bool addPart(const QString& path, const QString& name, const QString& unreadable) {
    QString why;
    const auto info = ReadElfFile(path, &why);
    if (!info) return fail(unreadable + path + QStringLiteral(" (") + why + QLatin1Char(')'));
    take(path, name, *info);
    return follow(path, *info, name, false);
  }

  // ICU's data library loses what nothing of the program reads (distrib/IcuData.h): when every
  // ICU function the files outside ICU call is one the kept data serves.
  void ThinIcuDataWhenUnread(QList<RuntimeFileCopy>& files) const {
    const auto data = std::find_if(files.begin(), files.end(),
                                   [](const RuntimeFileCopy& f) { return f.name.startsWith(QLatin1String("libicudata.")); });
    if (data == files.end()) return;
    QStringList called;
    for (const QString& user : icuUsers_) {
      const auto imports = ReadElfFileImports(user);
      if (!imports) return;
      for (const QString& name : *imports)
        if (IsIcuSymbol(name)) called << name;
    }
    if (!IcuDataThinnable(called)) return;
    const QString from = data->from;
    const auto before = data->adjust;
    data->adjust = [from, before](int fd) { return (!before || before(fd)) && ThinIcuDataCopy(from, fd); };
  }

  void take(const QString& path, const QString& name, const ElfDynamicInfo& info) {
    RuntimeFileCopy copy{path, name, {}};
    // The lambda holds its own copy of the info, because the result it was read into is gone by
    // the time the file is copied.
    if (info.runpathTagOffset >= 0) copy.adjust = [info](int fd) { return RunpathToRpath(fd, info); };
    files_.append(copy);
  }

  // Takes in every library `info` needs that is not taken yet, and theirs, and notes the desktop
  // libraries among them with what needs them (`use_`). Below a desktop library (`ofDesktop`) only
  // its desktop libraries are noted: the rest is the desktop's own business. A library met again
  // for a stronger need is followed again, so that its own desktop libraries get that need too.
  bool follow(const QString& path, const ElfDynamicInfo& info, const QString& shownName, bool ofDesktop) {
    if (!ofDesktop) needs_ += info.versionNeeds;
    for (const QString& needed : info.needed) {
      if (needed.startsWith(QLatin1String("libicu")) && !shownName.startsWith(QLatin1String("libicu")))
        icuUsers_.insert(path);
      const bool desktop = IsDesktopLibrary(needed);
      if (ofDesktop && !desktop) continue;
      QHash<QString, Use>& met = desktop ? desktop_ : taken_;
      const auto known = met.constFind(needed);
      if (known != met.constEnd() && *known <= use_) continue;
      const bool first = known == met.constEnd();
      met[needed] = use_;
      const QString found = find(needed, path, info);
      QString why;
      const auto neededInfo = found.isEmpty() ? std::nullopt : ReadElfFile(found, &why);
      // A desktop library this machine lacks is still the desktop's: nothing of it is copied.
      if (desktop && !neededInfo) continue;
      if (found.isEmpty())
        return fail(QStringLiteral("Library not found: ") + needed + QStringLiteral(" (needed by ") + shownName +
                    QLatin1Char(')'));
      if (!neededInfo)
        return fail(QStringLiteral("Unable to read library: ") + found + QStringLiteral(" (") + why + QLatin1Char(')'));
      if (!desktop && first) take(found, needed, *neededInfo);
      if (!follow(found, *neededInfo, needed, desktop)) return false;
    }
    return true;
  }

  // Where the loader finds `needed` for the file at `path`: its run path of the older kind and the
  // program's, then $LD_LIBRARY_PATH, its run path of the newer kind, the system's folders. Only a
  // file of the program's kind counts, as for the loader.
  QString find(const QString& needed, const QString& path, const ElfDynamicInfo& info) const {
    const QString origin = FolderOf(path);
    QStringList candidates;
    if (needed.contains(QLatin1Char('/'))) {
      candidates << needed;
    } else {
      QStringList dirs;
      if (info.runpath.isEmpty()) dirs << ExpandOrigin(info.rpath, origin) << programRpath_;
      dirs << search_.libraryPath << ExpandOrigin(info.runpath, origin) << search_.systemDirs;
      for (const QString& dir : dirs) candidates << dir + QLatin1Char('/') + needed;
    }
    for (const QString& candidate : candidates) {
      if (!IsRegularFileAt(candidate)) continue;
      const auto candidateInfo = ReadElfFile(candidate);
      if (candidateInfo && candidateInfo->machine == machine_ && candidateInfo->is64 == is64_) return candidate;
    }
    return {};
  }

  const LibrarySearch& search_;
  QStringList programRpath_;
  int machine_ = 0;
  bool is64_ = true;
  // What needs a library, the strongest first.
  enum class Use { Start, Windows, Optional };
  Use use_ = Use::Start;
  QList<RuntimeFileCopy> files_;
  QHash<QString, Use> taken_;
  QHash<QString, Use> desktop_;
  QList<ElfVersionNeed> needs_;
  QSet<QString> icuUsers_;  // the files outside ICU that call it
  QString error_;
};

// The running program's file.
QString RunningProgram() { return CanonicalPathOf(QStringLiteral("/proc/self/exe")); }

}  // namespace

RuntimeCollection CollectRuntime(const QString& program, const QString& windowsLibrary, const QString& pluginsDir,
                                 const LibrarySearch& search) {
  Collector collector(search);
  if (collector.addProgram(program) && (windowsLibrary.isEmpty() || collector.addLoaded(windowsLibrary, kWindowsLibrary))) {
    for (const RuntimePlugin& plugin : RuntimePlugins()) {
      const QString path = pluginsDir + QLatin1Char('/') + plugin.name;
      if (!IsRegularFileAt(path)) {
        if (!plugin.required) continue;
        RuntimeCollection missing;
        missing.error = QStringLiteral("Qt plugin not found: ") + path +
                        (plugin.package.isEmpty() ? QString() : QStringLiteral(" (package ") + plugin.package + QLatin1Char(')'));
        return missing;
      }
      if (!collector.addPlugin(path, plugin.name, plugin.required)) break;
    }
  }
  return collector.result();
}

RuntimeCollection CollectOwnRuntime(const QString& programFolder) {
  RuntimeCollection c;
  QString why;
  const auto manifest = ReadRuntimeManifest(programFolder, &why);
  if (!manifest) {
    c.error = QStringLiteral("Unable to read the program's own runtime: ") + why;
    return c;
  }
  c.manifest = *manifest;
  const QString base = programFolder + QLatin1Char('/') + kRuntimeFolder + QLatin1Char('/');
  for (const QString& name : manifest->files) {
    if (!IsRegularFileAt(base + name)) {
      c.error = QStringLiteral("Library not found: ") + base + name;
      return c;
    }
    c.files.append({base + name, name, {}});
  }
  return c;
}

RuntimeLayout LayOutRuntime(const QString& program) {
  RuntimeLayout layout;
  // A Setup.exe that is no program of this machine's kind (a stand-in script) needs no runtime.
  if (!ReadElfFile(program)) return layout;
  const QString runningFolder = FolderOf(RunningProgram());
  RuntimeCollection c;
  if (ReadRuntimeManifest(runningFolder))
    c = CollectOwnRuntime(runningFolder);
  else if (const QString windows = WindowsLibraryOf(RunningProgram()); windows.isEmpty())
    c.error = QStringLiteral("Library not found: ") + kWindowsLibrary + QStringLiteral(" (the windows, beside ") +
              RunningProgram() + QLatin1Char(')');
  else
    c = CollectRuntime(program, windows, QLibraryInfo::path(QLibraryInfo::PluginsPath), SystemLibrarySearch());
  if (c.error.isEmpty()) c.error = WriteRuntime(c.files, c.manifest, FolderOf(program));
  if (!c.error.isEmpty()) {
    layout.error = QStringLiteral("The runtime for Setup.exe cannot be made: ") + c.error;
    return layout;
  }
  layout.manifest = c.manifest;
  return layout;
}

// A program that needs no runtime gives an empty manifest; nullopt means a failure the user has
// already been told of.
std::optional<RuntimeManifest> LayOutRuntimeIn(const QString& folder, RunHost& host) {
  const RuntimeLayout layout = LayOutRuntime(HostPath(folder + QStringLiteral("/setup.exe")));
  if (layout.error.isEmpty()) return layout.manifest;
  host.Tell({box::kNoRuntime, TellKind::Error, layout.error});
  return std::nullopt;
}

// "GLIBC_2.34" loses its six-character prefix, while "GLIBCXX_3.4.30" keeps its whole tag. The
// order of the tests does not matter, as the sixth character is "_" in one and "X" in the other.
// Other names are passed over.
QString RuntimeBaseText(const RuntimeManifest& manifest) {
  QStringList parts;
  for (const QString& need : manifest.needs) {
    if (need.startsWith(QLatin1String("GLIBC_")))
      parts << QStringLiteral("GNU C library ") + need.mid(6);
    else if (need.startsWith(QLatin1String("GLIBCXX_")))
      parts << QStringLiteral("GNU C++ library ") + need;
  }
  return parts.join(QStringLiteral(" and "));
}

// The count comes from the manifest but the size from the folder, so the layout must be done
// first.
QString RuntimeSummary(const QString& folder, const RuntimeManifest& manifest) {
  QString line = QStringLiteral("Runtime beside Setup.exe: ") + QString::number(manifest.files.size()) +
                 QStringLiteral(" files, ") + QString::number(RuntimeBytes(folder) / 1024) + QStringLiteral(" kB");
  const QString base = RuntimeBaseText(manifest);
  if (!base.isEmpty()) line += QStringLiteral("; it needs ") + base + QStringLiteral(" or newer");
  return line;
}
