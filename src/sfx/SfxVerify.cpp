/*
 * Weighs two witnesses in the program's own file: the publisher field built into the stub and the
 * trailer at the file's end. CheckSignature refuses the file when they disagree; when both are
 * present it hashes the signed bytes and verifies them with the field's key. The resulting
 * Publisher then goes to TellSetup, which hands it on through the environment.
 */
#include "SfxVerify.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/SignedExe.h"
#include "base/UniqueFd.h"

namespace sfx {

namespace {

// The marker fills the bytes before kStateOffset and the content the rest, so the size must stay
// kFieldSize for both to lie at the agreed offsets.
struct PublisherField {
  char marker[signedexe::kStateOffset];
  unsigned char content[signedexe::kFieldSize - signedexe::kStateOffset];
};
static_assert(sizeof(PublisherField) == signedexe::kFieldSize);

// Written into the stub's copy when an EXE is signed; read through volatile, so the state is the
// one in the file, never one the compiler assumed.
__attribute__((used)) volatile const PublisherField gPublisherField = {KORVEX_SFX_FIELD_MARKER, {signedexe::kUnsigned}};

}  // namespace

bool CheckSignature(const char* path, Publisher& publisher, std::string& error) {
  publisher = Publisher();
  const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd.ok() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  const uint64_t size = uint64_t(info.st_size);
  unsigned char content[sizeof gPublisherField.content];
  // Copied byte by byte, as memcpy does not take a volatile source.
  for (size_t i = 0; i < sizeof content; ++i) content[i] = gPublisherField.content[i];
  const bool marked = signedexe::KeyOfField(content, publisher.key);

  std::string text;
  uint64_t signedLength = 0;
  const signedexe::TrailerState trailer = signedexe::ReadTrailer(fd.get(), size, text, signedLength);
  // Without a key in the field even a malformed trailer is refused, since anything but None counts
  // as a signature.
  if (!marked) {
    if (trailer != signedexe::TrailerState::None) {
      error = "a signature follows a program built without one: the file was changed";
      return false;
    }
    publisher.archiveEnd = size;
    return true;
  }
  if (trailer == signedexe::TrailerState::None) {
    error = "the signature is missing: it was cut off, or bytes were added after it";
    return false;
  }
  if (trailer == signedexe::TrailerState::Malformed) {
    error = "the signature is damaged, or bytes were added after it";
    return false;
  }
  if (!minisign::Ready()) {
    error = "the signature cannot be checked here (no crypto library)";
    return false;
  }
  minisign::Signature signature;
  minisign::Hash hash;
  if (!minisign::ParseSignature(text, signature, error)) {
    error = "the signature is damaged: " + error;
    return false;
  }
  // The hash stops at signedLength, so the signature is not part of what it signs.
  if (!minisign::HashFd(fd.get(), signedLength, hash)) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  if (!minisign::Verify(signature, publisher.key, hash, error)) return false;
  // Set only after Verify succeeds. On failure the key may already be filled in, so callers must
  // go by the return value.
  publisher.isSigned = true;
  publisher.archiveEnd = signedLength;
  return true;
}

void TellSetup(const Publisher& publisher) {
  // Variables inherited from the parent process would otherwise name a publisher for an unsigned
  // program.
  if (!publisher.isSigned) {
    ::unsetenv(signedexe::kPublisherKeyIdVariable);
    ::unsetenv(signedexe::kPublisherPublicKeyVariable);
    return;
  }
  ::setenv(signedexe::kPublisherKeyIdVariable, minisign::KeyIdText(publisher.key.id).c_str(), 1);
  ::setenv(signedexe::kPublisherPublicKeyVariable, minisign::PublicKeyLine(publisher.key).c_str(), 1);
}

}  // namespace sfx
