#pragma once
// The signature check of the running EXE, made before anything is read from its archive: the
// stub's publisher field says whether a signature must follow, and a signature that follows must
// be the publisher's over every byte in front of it.
#include <cstdint>
#include <string>

#include "base/Minisign.h"

namespace sfx {

struct Publisher {
  bool isSigned = false;
  minisign::PublicKey key;  // when signed
  uint64_t archiveEnd = 0;  // the bytes of the file that are the stub and its archive
};

// Checks the program file `path` (the stub's own). An unsigned stub without a signature gives an
// unsigned publisher; a signed one gives its key. False with a message when a signature is
// missing, does not match every byte before it, is another key's, or bytes follow it.
bool CheckSignature(const char* path, Publisher& publisher, std::string& error);

// Tells Setup.exe the publisher through its environment (base/SignedExe.h).
void TellSetup(const Publisher& publisher);

}  // namespace sfx
