/*
 * Builds and reads the two byte layouts a signed EXE carries: the publisher field's content and
 * the trailer at the end of the file. Trailer and ReadTrailer mirror each other, as do
 * FieldContent and KeyOfField, so a change to one layout must be made on both sides. Whether a
 * signature is valid is not decided here.
 */
#include "base/SignedExe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace signedexe {

namespace {

// Loops because pread may return fewer bytes than asked; reaching the end of the file early is a
// failure.
bool ReadAt(int fd, void* out, size_t size, uint64_t pos) {
  auto* to = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, to, size, off_t(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    size -= size_t(got);
    pos += uint64_t(got);
  }
  return true;
}

uint64_t Little(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | p[i];
  return value;
}

void PutLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string FieldContent(const minisign::PublicKey& key) {
  std::string content(1, char(kSigned));
  content.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
  content.append(reinterpret_cast<const char*>(key.key.data()), key.key.size());
  return content;
}

// `content` must hold the state byte, 8 id bytes and 32 key bytes; `key` is left untouched on
// false.
bool KeyOfField(const unsigned char* content, minisign::PublicKey& key) {
  if (content[0] != kSigned) return false;
  std::memcpy(key.id.data(), content + 1, key.id.size());
  std::memcpy(key.key.data(), content + 1 + key.id.size(), key.key.size());
  return true;
}

std::string Trailer(std::string_view signatureText, uint64_t signedLength) {
  std::string out(signatureText);
  PutLittle(out, signatureText.size(), 4);
  PutLittle(out, signedLength, 8);
  out.append(kTrailerMagic, kMagicSize);
  return out;
}

TrailerState ReadTrailer(int fd, uint64_t fileSize, std::string& signatureText, uint64_t& signedLength) {
  unsigned char tail[kTailSize];
  if (fileSize < kTailSize || !ReadAt(fd, tail, kTailSize, fileSize - kTailSize) ||
      std::memcmp(tail + 12, kTrailerMagic, kMagicSize) != 0)
    return TrailerState::None;
  const uint64_t textSize = Little(tail, 4);
  signedLength = Little(tail + 4, 8);
  // The bound on signedLength comes before the subtraction, which would otherwise wrap. With 1000
  // signed bytes and 300 of text, the file must be 1320 bytes long: 1320 - 1000 = 300 + 20.
  if (textSize > kMaxSignatureText || signedLength > fileSize || fileSize - signedLength != textSize + kTailSize)
    return TrailerState::Malformed;
  signatureText.assign(size_t(textSize), '\0');
  if (!ReadAt(fd, signatureText.data(), size_t(textSize), signedLength)) return TrailerState::Malformed;
  return TrailerState::Found;
}

}  // namespace signedexe
