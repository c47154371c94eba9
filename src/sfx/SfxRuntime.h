#pragma once
// The check of the runtime an unpacked setup carries (the folder "korvex-runtime" beside
// Setup.exe and its manifest), before the setup is started: a missing library would otherwise end
// it with the loader's terse error. Free of Qt, like the rest of the stub.
#include <string>

namespace sfx {

class Archive;

// The runtime's manifest as the archive holds it ("korvex-runtime/manifest"), read before
// anything is unpacked; empty without one (MissingRuntime names a missing manifest later).
std::string ArchivedManifest(Archive& archive);

// What is missing from the runtime below the folder `folderFd`, as a message naming the files;
// empty when every file the manifest lists is there, and when the setup carries no runtime at all
// (it then relies on the system's libraries, as setups made before the runtime did).
std::string MissingRuntime(int folderFd);

}  // namespace sfx
