// The stub's archive reading and unpacking on arbitrary bytes (seeded with plain, ZIP64, stub-
// prefixed and overlapping archives): no crash; a checked archive's entries never share data;
// nothing is written but plain files and folders below the folder given; and the removal takes
// away everything the unpacking made.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sfx/SfxArchive.h"
#include "sfx/SfxUnpack.h"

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

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP)
    ::rmdir(path);
  else
    ::unlink(path);
  return 0;
}

class NoSink : public sfx::Sink {
 public:
  bool Put(const char*, size_t) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archivePath = WorkDir() + "/in.zip";
  FILE* f = std::fopen(archivePath.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  sfx::Archive archive;
  std::string error;
  if (!archive.Open(archivePath.c_str(), error)) return 0;
  // No two entries' data may overlap, nor reach the end of the file (a pack's files lie inside
  // its entry's data).
  std::vector<const sfx::Entry*> byOffset;
  for (const sfx::Entry& e : archive.entries())
    if (!e.packed) byOffset.push_back(&e);
  std::sort(byOffset.begin(), byOffset.end(), [](auto a, auto b) { return a->localOffset < b->localOffset; });
  for (size_t i = 0; i < byOffset.size(); ++i) {
    const sfx::Entry& e = *byOffset[i];
    if (e.dataOffset < e.localOffset || e.dataOffset + e.compressedSize > size) std::abort();
    if (i + 1 < byOffset.size() && e.dataOffset + e.compressedSize > byOffset[i + 1]->localOffset) std::abort();
  }
  // A claim larger than what may be written here is left to the free-space check.
  if (archive.totalSize() > (uint64_t(64) << 20)) return 0;
  NoSink none;
  for (const sfx::Entry& e : archive.entries()) archive.Read(e, none, error);

  const std::string out = WorkDir() + "/out";
  ::nftw(out.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  if (::mkdir(out.c_str(), 0700) != 0) std::abort();
  const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
  sfx::Unpack(archive, fd, error);
  ::nftw(WorkDir().c_str(), CheckEntry, 16, FTW_PHYS);
  if (!sfx::RemoveUnpacked(archive, fd, false)) std::abort();
  ::close(fd);
  if (::rmdir(out.c_str()) != 0) std::abort();  // something was left behind
  return 0;
}
