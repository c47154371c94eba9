// The stub's archive reading and unpacking on arbitrary bytes: no crash, and nothing written
// anywhere but plain files and folders below the folder it was given.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sfx/SfxArchive.h"

namespace {

std::string& WorkDir() {
  static std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_sfxarchive.XXXXXX";
    if (!::mkdtemp(d.data())) std::abort();
    return d;
  }();
  return dir;
}

int CheckEntry(const char*, const struct stat* info, int, struct FTW*) {
  if (!S_ISREG(info->st_mode) && !S_ISDIR(info->st_mode)) std::abort();  // a link or special file
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = WorkDir() + "/in.zip";
  FILE* f = std::fopen(archive.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  sfx::CheckedArchive checked;
  std::string error;
  // Odd sizes keep no content, so the unpacking reads the archive again.
  if (sfx::CheckArchive(archive.c_str(), checked, error, size % 2 ? 0 : 1 << 20)) {
    const std::string out = WorkDir() + "/out";
    sfx::RemoveTree(out);
    if (::mkdir(out.c_str(), 0700) != 0) std::abort();
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
    sfx::ExtractArchive(archive.c_str(), checked, fd, error);
    ::close(fd);
    ::nftw(WorkDir().c_str(), CheckEntry, 16, FTW_PHYS);
    sfx::RemoveTree(out);
  }
  return 0;
}
