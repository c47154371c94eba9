#pragma once
// Collecting the runtime a distribution carries beside Setup.exe (see core/RuntimeFiles), on the
// machine that makes it: the libraries the program and its Qt platform plugins load, found as the
// dynamic loader finds them, minus the libraries every current Linux desktop has. When the running
// program is itself a portable copy, its own runtime is taken instead.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/RuntimeFiles.h"

// The libraries left to the desktop, by group with the reason (the one list of them).
struct DesktopLibraryGroup {
  const char* reason;
  QStringList stems;  // the library name up to ".so": "libc", "libX11"
};
const QList<DesktopLibraryGroup>& DesktopLibraryGroups();
// Whether the library of this file name ("libc.so.6") is left to the desktop.
bool IsDesktopLibrary(const QString& soname);

// A Qt plugin the runtime carries, below the plugins folder, and whether a runtime without it is
// no runtime (the platform plugins and what Wayland needs to show a window) or merely poorer (the
// input methods).
struct RuntimePlugin {
  QString name;
  bool required = true;
  QString package;  // where Debian has it, for the message when it is missing
};
const QList<RuntimePlugin>& RuntimePlugins();

// Where the loader looks for a library after a file's own run path: $LD_LIBRARY_PATH, then the
// folders of /etc/ld.so.conf (with its includes), then the default folders.
struct LibrarySearch {
  QStringList libraryPath;
  QStringList systemDirs;
};
LibrarySearch SystemLibrarySearch();
// The folders of an ld.so.conf file, its "include" patterns read in place (relative ones from the
// file's folder), "#" comments and blank lines skipped.
QStringList LdSoConfDirs(const QString& confFile);

struct RuntimeCollection {
  QList<RuntimeFileCopy> files;
  RuntimeManifest manifest;
  QString error;  // what could not be found; the collection is then unusable
};
// The runtime of the program file `program`, its windows library `windowsLibrary` (none when
// empty) and the plugins below `pluginsDir` (the Qt the program uses): the windows library under
// its own name, every library they need that is not a desktop one, under the name they ask for it
// by, and the plugins under their names below "plugins/". The program's own run path entry into
// its runtime folder is not searched: it leads to the runtime being made.
RuntimeCollection CollectRuntime(const QString& program, const QString& windowsLibrary, const QString& pluginsDir,
                                 const LibrarySearch& search);
// The runtime beside the portable program in `programFolder`, as its manifest lists it.
RuntimeCollection CollectOwnRuntime(const QString& programFolder);

// What a layout of the runtime did.
struct RuntimeLayout {
  QString error;  // empty when the runtime is in place
  RuntimeManifest manifest;
};
// Lays out the runtime for the program `program` (a Setup.exe) in its folder: from the running
// program's own runtime when it runs as a portable copy, else from the running program's windows
// library, this machine's libraries and the running Qt's plugins. Nothing is done when `program` is not an ELF file (a stand-in).
RuntimeLayout LayOutRuntime(const QString& program);

class RunHost;
// LayOutRuntime for the Setup.exe in the design or distribution folder `folder` (any letter
// case); a failure is told through `host` (the error box naming it) and gives nullopt.
std::optional<RuntimeManifest> LayOutRuntimeIn(const QString& folder, RunHost& host);

// The oldest base a runtime runs on, for people: "GNU C library 2.34 and GNU C++ library
// GLIBCXX_3.4.30"; empty when the manifest names none.
QString RuntimeBaseText(const RuntimeManifest& manifest);
// The report line after a layout in `folder`: files, size and the oldest base.
QString RuntimeSummary(const QString& folder, const RuntimeManifest& manifest);
