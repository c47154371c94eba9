#pragma once
// The libraries a setup takes from the desktop (the "desktop" lines of its runtime's manifest),
// looked for before anything is unpacked, the way the dynamic loader will look for them when
// Setup.exe starts: a desktop that lacks one is told so in words, not by the loader's error.
#include <string>
#include <string_view>
#include <vector>

namespace sfx {

// What needs a desktop library: every start of the program, only a start that shows windows (the
// platform plugins), or only a plugin the program does without (an input method).
enum class DesktopNeed { Start, Windows, Optional };

struct DesktopLibrary {
  std::string name;  // "libX11.so.6"
  DesktopNeed need = DesktopNeed::Start;
};

// Whether Setup.exe started with `firstArgument` (nullptr: none) shows windows: not in its modes
// without a display ("/s", "build", "--help", "--version"), which its main decides on first.
bool StartsWindows(const char* firstArgument);

// The "desktop NAME" lines of manifest text, with their need: no word after the name for a start,
// "windows" or "optional".
std::vector<DesktopLibrary> DesktopLibraries(std::string_view manifest);

// Where the loader looks for a library that no run path of ours leads to: the folders of
// $LD_LIBRARY_PATH, the entries of its cache (/etc/ld.so.cache), its default folders.
struct LibraryLookup {
  std::vector<std::string> libraryPath;
  std::string cache;  // the cache file's bytes
  std::vector<std::string> systemDirs;
};
LibraryLookup SystemLibraryLookup();

// The paths the loader's cache (glibc's format "glibc-ld.so.cache1.1", also behind the old one)
// gives for the library `name`, in the cache's order; none for a cache it cannot read.
std::vector<std::string> CachedLibraryPaths(std::string_view cache, std::string_view name);

// Whether the loader finds a library `name` of this program's kind (ELF class, byte order and
// machine): a file of another kind, a device or an empty file is passed over as by the loader.
bool FindsLibrary(const LibraryLookup& lookup, const std::string& name);

// The message naming the desktop libraries the manifest lists that a start (with windows or
// without) needs and `lookup` does not find; empty when all are there.
std::string MissingDesktopLibraries(std::string_view manifest, bool windows, const LibraryLookup& lookup);

}  // namespace sfx
