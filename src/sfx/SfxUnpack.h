#pragma once
// Unpacking a checked archive below a folder reached by its descriptor, and taking it away again.
// Every file is created anew, never through or over a link; names are walked component by
// component from the folder's descriptor, so nothing above it is ever touched.
#include <string>

#include "SfxArchive.h"

namespace sfx {

// Whether the folder `dirFd` has room for the unpacked archive (its blocks and its entries);
// false with a message when not.
bool EnoughSpace(const Archive& archive, int dirFd, std::string& error);

// Unpacks every entry below `dirFd` with its recorded execute bits and modification time; the
// program to start is made executable. The content is streamed and each entry's CRC is checked
// as it is written. The entry holding a pack is not written: its files are. False with a message
// on any failure; what was written stays for RemoveUnpacked.
bool Unpack(Archive& archive, int dirFd, std::string& error);

// Removes what Unpack made below `dirFd`: each file of the archive (when `unchangedOnly`, only
// the files whose kind, size and time are still as unpacked), then each folder of the archive
// that is empty. True when everything went.
bool RemoveUnpacked(const Archive& archive, int dirFd, bool unchangedOnly);

}  // namespace sfx
