// sfx_tuni.stb: the self-extractor stub. Run with a ZIP archive appended to it, it checks the whole
// archive, unpacks it into a new private folder below the temporary folder and starts Setup.exe
// there with its own arguments. A damaged archive runs nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SfxArchive.h"
#include "SfxRuntime.h"

namespace {

constexpr int kFailure = 2;       // no usable archive
constexpr int kCannotStart = 126; // Setup.exe did not start

const char* const kUsage =
    "Usage: %s [ARGUMENTS...]\n"
    "Unpacks the setup archive appended to this program into a new private folder below\n"
    "$TMPDIR (or /tmp) and starts its Setup.exe there with ARGUMENTS. Every entry is checked\n"
    "before anything is written; a damaged archive runs nothing.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "sfx_tuni: %s\n", message.c_str());
  return kFailure;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(kUsage, argv[0]);
    return 0;
  }
  const char* self = "/proc/self/exe";
  sfx::CheckedArchive archive;
  std::string error;
  if (!sfx::CheckArchive(self, archive, error)) return Fail("damaged or missing archive: " + error);
  if (archive.setup < 0) return Fail("the archive holds no Setup.exe");

  std::string folder = TempFolder() + "/sfx_tuni.XXXXXX";
  if (!::mkdtemp(folder.data())) return Fail("cannot make a folder below " + TempFolder() + ": " + std::strerror(errno));
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0 || !sfx::ExtractArchive(self, archive, dirFd, error)) {
    if (error.empty()) error = std::strerror(errno);
    sfx::RemoveTree(folder);
    return Fail("unpacking into " + folder + " failed: " + error);
  }
  const std::string missing = sfx::MissingRuntime(dirFd);
  ::close(dirFd);
  if (!missing.empty()) {
    sfx::RemoveTree(folder);
    return Fail(missing);
  }

  const std::string setup = folder + "/" + archive.entries[size_t(archive.setup)].name;
  std::vector<char*> args{const_cast<char*>(setup.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  if (::chdir(folder.c_str()) == 0) ::execv(setup.c_str(), args.data());
  std::fprintf(stderr, "sfx_tuni: cannot start %s: %s\n", setup.c_str(), std::strerror(errno));
  return kCannotStart;
}
