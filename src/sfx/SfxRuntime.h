#pragma once
// The check of the runtime an unpacked setup carries (the folder "korvex-runtime" beside
// Setup.exe and its manifest), before the setup is started: a missing library would otherwise end
// it with the loader's terse error. Free of Qt, like the rest of the stub.
#include <string>

namespace sfx {

// What is missing from the runtime below the folder `folderFd`, as a message naming the files;
// empty when every file the manifest lists is there, and when the setup carries no runtime at all
// (it then relies on the system's libraries, as setups made before the runtime did).
std::string MissingRuntime(int folderFd);

}  // namespace sfx
