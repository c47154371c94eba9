#pragma once
// The runtime beside the program: the folder "korvex-runtime" next to Setup.exe, holding the
// shared libraries and Qt plugins the program needs beyond a base desktop, and its manifest, which
// names them. The loader finds the libraries through the program's own run path
// ($ORIGIN/korvex-runtime); the program points Qt at the plugins (UseRuntimePlugins). Every copy
// of Setup.exe that is meant to start elsewhere travels with this folder: the distributions, the
// installed copy, the design folder.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

inline const QString kRuntimeFolder = QStringLiteral("korvex-runtime");
// Inside the runtime folder.
inline const QString kRuntimeManifest = QStringLiteral("manifest");
inline const QString kRuntimePlugins = QStringLiteral("plugins");
// The windows (Qt Widgets and Gui, and everything that shows a window) live in a library the
// program loads only to show one; a runtime carries it at its top, beside the other libraries.
inline const QString kWindowsLibrary = QStringLiteral("libkorvex-windows.so");

// What the manifest says. Names are below the runtime folder with "/" between folders.
struct RuntimeManifest {
  QStringList files;    // "libQt6Core.so.6", "plugins/platforms/libqxcb.so"
  QStringList desktop;  // the libraries left to the desktop, "libc.so.6"
  QStringList needs;    // the oldest base it runs on: "GLIBC_2.34", "GLIBCXX_3.4.30"
  // Those of `desktop` that only a start showing windows loads (through the platform plugins),
  // and those only plugins that the program does without need (the input methods). The others
  // are loaded at every start, the unattended one included.
  QStringList windowsOnly = {};
  QStringList optionalOnly = {};
  bool operator==(const RuntimeManifest&) const = default;
};

// The manifest as text: a comment line, then "file NAME", "desktop NAME" (followed by the word
// "windows" or "optional" for a library of `windowsOnly` or `optionalOnly`) and "needs VERSION"
// lines. The self-extractor stub reads the "file" and "desktop" lines.
QByteArray FormatRuntimeManifest(const RuntimeManifest& manifest);
// Reads manifest text. A manifest arrives with a distribution, so every file name must stay below
// the runtime folder (relative, no empty, "." or ".." part, no "\"); nullopt with the reason
// otherwise, and for an unknown line.
std::optional<RuntimeManifest> ParseRuntimeManifest(const QByteArray& text, QString* error = nullptr);
// The manifest of the runtime beside a program in `folder` (a real folder "korvex-runtime", or an
// installation's link into the runtime store (core/RuntimeStore.h), holding a readable manifest);
// nullopt when there is none or it is not usable.
std::optional<RuntimeManifest> ReadRuntimeManifest(const QString& folder, QString* error = nullptr);

// Whether a name at the top of a design folder is the runtime's (any letter case): the folder
// that the automatic design and the list files leave out.
bool IsRuntimeName(const QString& topName);
// Whether an output list line names the runtime folder or a file below it: its path (cut at its
// first comma; a directory line "\." without the ".") begins with that folder.
bool IsRuntimeLine(const QString& line);
// Every file of the runtime in `folder` relative to it ("korvex-runtime/..."), the manifest last;
// empty without a runtime.
QStringList RuntimeFilePaths(const QString& folder);
// The bytes of those files as they are there; 0 without a runtime.
qint64 RuntimeBytes(const QString& folder);

// One file to copy into a runtime: from a path to its name below the runtime folder. `adjust`,
// when set, may change the written copy (an open descriptor) before it takes its name.
struct RuntimeFileCopy {
  QString from;
  QString name;
  std::function<bool(int fd)> adjust;
};
// Lays out the runtime in `toFolder`: each file written anew beside its name and renamed over it
// (a library that a running program has mapped is never written into), one that is already that
// file or a copy of it (same size and time) left alone, files of an earlier manifest that are no
// longer listed removed, and the manifest written last. Folders are entered without following a
// link. The error names the file, empty when all went well.
QString WriteRuntime(const QList<RuntimeFileCopy>& files, const RuntimeManifest& manifest, const QString& toFolder);
// The runtime beside the program in `fromFolder` copied beside the one in `toFolder` (the
// installation's copy). Nothing to do without a runtime in `fromFolder`.
QString CopyRuntime(const QString& fromFolder, const QString& toFolder);

// Removes the runtime in `folder` now, by its manifest: the listed files, the manifest, then its
// folders when empty (never a link's target, nothing the manifest does not name). A link into the
// runtime store goes itself.
void RemoveRuntime(const QString& folder);

// The entries of the runtime in `folder`, relative to it: each listed file and the manifest, then
// its folders, deepest first, the runtime folder last. Empty without a runtime, and for a link into
// the runtime store (whose deletion RuntimeLinkDeleteCommands gives).
QStringList RuntimeEntries(const QString& folder);
// The command of a deferred deletion that removes the runtime in `folder` (DeleteEntriesCommand:
// each entry only while it is still the one there now, folders when empty). Empty without one.
QString RuntimeDeleteCommands(const QString& folder);
// The same for the installer in `folder`: its Setup.exe and its runtime (a link into the runtime
// store: the link and, when the entry was let go of, that entry).
QString InstallerDeleteCommand(const QString& folder);

// The windows library of the program file `programFile`, the first that is there: in the runtime
// beside it (a portable copy), where the package puts it below the program's prefix, beside it
// (the build folder), where this build installs it (a copy of the installed program elsewhere),
// and in a test build where it was built. Empty when there is none.
QString WindowsLibraryOf(const QString& programFile);

// Makes Qt take its plugins from the runtime beside the running program, and from nowhere else,
// when there is one: plugins of another Qt (the system's) cannot load into this one. Called first
// in main, before any Qt application object exists.
void UseRuntimePlugins();
