#pragma once
// Reading the ZIP archive that follows the stub's own bytes, and unpacking it safely. Nothing here
// uses Qt: the stub stays a small static program.
#include <cstdint>
#include <string>
#include <vector>

namespace sfx {

// The program the stub starts, matched without regard to ASCII case among the top-level files.
inline constexpr const char* kSetupName = "setup.exe";

struct Entry {
  std::string name;      // as stored, "/" between folders; a folder ends with "/"
  bool folder = false;
  unsigned mode = 0644;  // the permission bits to give the file (execute bits as recorded)
  uint64_t size = 0;     // uncompressed
  bool buffered = false; // `data` holds the checked content
  std::string data;
  uint64_t position[2] = {0, 0};  // where the entry stands in the central directory
};

struct CheckedArchive {
  std::vector<Entry> entries;  // in archive order
  int setup = -1;              // index of the program to start; -1 when there is none
};

// Whether a stored name may be unpacked: not empty, relative, no "\" or NUL, no drive prefix,
// no empty, "." or ".." component (a folder's trailing "/" aside). `folder` tells a folder entry.
bool SafeEntryName(const std::string& name, bool& folder);

// Reads every entry of the archive in the file `path` (any bytes may stand in front of it) to its
// end and checks its name, its kind (plain files and folders only: links and special files are
// refused), its length and its CRC, before anything is written. Content up to `bufferBytes` in
// all is kept for the unpacking. False with a message when anything is wrong.
bool CheckArchive(const char* path, CheckedArchive& out, std::string& error,
                  uint64_t bufferBytes = uint64_t(64) << 20);

// Unpacks a checked archive below the folder `dirFd`, creating every file anew (never following
// or replacing anything) with its recorded execute bits; content that was not kept is read again
// and checked again. False with a message on any failure; what was written stays for the caller
// to remove.
bool ExtractArchive(const char* path, const CheckedArchive& archive, int dirFd, std::string& error);

// Removes a folder and everything below it without following links.
void RemoveTree(const std::string& path);

}  // namespace sfx
