#pragma once
// How a self-extracting EXE carries its signature. The stub holds a publisher field: a marker,
// a NUL, a state byte and the publisher's key (key id and public key). The stub as built leaves
// it unsigned; signing an EXE marks its copy of the stub signed with the key, so a signed EXE
// whose signature was cut off is told apart from one that never had one. Behind the archive
// follows the trailer: the signature file's text (minisign's format, over every byte before the
// trailer), its length (u32), the signed length (u64), both little-endian, and a magic. No Qt:
// the stub reads it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Minisign.h"

namespace signedexe {

// The stub spells its field with the macro, so the marker stands in its file once.
#define KORVEX_SFX_FIELD_MARKER "KORVEX-SFX-PUBLISHER-KEY-FIELD:"
inline constexpr char kFieldMarker[] = KORVEX_SFX_FIELD_MARKER;
inline constexpr size_t kMarkerSize = sizeof kFieldMarker - 1;
inline constexpr size_t kStateOffset = kMarkerSize + 1;  // behind the marker's NUL
inline constexpr size_t kKeyOffset = kStateOffset + 1;
inline constexpr size_t kFieldSize = kKeyOffset + 8 + 32;
inline constexpr unsigned char kUnsigned = 0;
inline constexpr unsigned char kSigned = 'S';

inline constexpr char kTrailerMagic[] = "KXSIGN01";
inline constexpr size_t kMagicSize = sizeof kTrailerMagic - 1;
inline constexpr size_t kTailSize = 4 + 8 + kMagicSize;
inline constexpr size_t kMaxSignatureText = 4096;

// What the stub tells Setup.exe of a signed EXE: the environment variables of the publisher's key
// id and public key (removed when the EXE is unsigned, so they are always the stub's word).
inline constexpr const char* kPublisherKeyIdVariable = "KORVEX_PUBLISHER_KEY";
inline constexpr const char* kPublisherPublicKeyVariable = "KORVEX_PUBLISHER_PUBLIC_KEY";

// The field's state byte and key as signing writes them (kFieldSize - kStateOffset bytes).
std::string FieldContent(const minisign::PublicKey& key);
// Reads a field's content (from its state byte on); false when it is not marked signed.
bool KeyOfField(const unsigned char* content, minisign::PublicKey& key);

// The trailer for a signature file's text over `signedLength` bytes.
std::string Trailer(std::string_view signatureText, uint64_t signedLength);

enum class TrailerState { None, Found, Malformed };
// Looks at the end of the file open as `fd`, `fileSize` bytes long: no trailer (its magic not at
// the very end), a trailer whose lengths add up to the file exactly, or one that does not.
TrailerState ReadTrailer(int fd, uint64_t fileSize, std::string& signatureText, uint64_t& signedLength);

}  // namespace signedexe
