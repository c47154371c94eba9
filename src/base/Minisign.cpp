/*
 * Reads, writes and checks minisign keys and signatures with libsodium. Contents are hashed with
 * BLAKE2b first and the Ed25519 signature is made over the hash, so large files are never held in
 * memory by HashFd. A second signature covers the first one together with the trusted comment. The
 * VerifyDetached functions read the signature beside the file, hash the contents and pass both to
 * Verify, differing only in where the contents come from. Nothing here calls Ready by itself: the
 * caller has to do so, and see it succeed, before using the rest.
 */
#include "base/Minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace minisign {

namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Algorithm, key id, Ed25519 public key: 42 bytes.
constexpr size_t kPublicKeyBytes = 2 + 8 + 32;
// The fields start at 0 (signature algorithm), 2 (key derivation), 4 (checksum algorithm), 6
// (salt), 38 and 46 (limits), 54 (key id), 62 (key) and 126 (checksum), 158 bytes in all. The
// offsets written as plain numbers further down rely on this layout.
constexpr size_t kSecretKeyBytes = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;
// Algorithm, key id, Ed25519 signature: 74 bytes.
constexpr size_t kSignatureBytes = 2 + 8 + 64;

std::string Base64(const unsigned char* data, size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length libsodium gives includes a terminating NUL, which is cut off here.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Decodes a base64 line that must give exactly `size` bytes.
bool FromBase64(std::string_view text, unsigned char* out, size_t size) {
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // Given an end pointer, libsodium may stop at a foreign character and still report success.
  // Comparing the end as well as the length refuses a line with anything after its base64.
  return length == size && end == text.data() + text.size();
}

// The lines of a key or signature file: "\n" or "\r\n" ends each, blank lines at the end ignored.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The base64 line of a key file: the one after its comment line, or a bare line.
bool KeyLine(std::string_view text, std::string_view& line) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() == 1 && !StartsWith(lines[0], kCommentPrefix)) line = lines[0];
  else if (lines.size() == 2 && StartsWith(lines[0], kCommentPrefix)) line = lines[1];
  else return false;
  return true;
}

// BLAKE2b with 32 bytes of output over the algorithm letters, the key id and the key, in the order
// of the file format. Writing and parsing share it, so a change here makes existing key files fail
// their check.
void Checksum(const SecretKey& key, unsigned char out[32]) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>("Ed"), 2);
  crypto_generichash_update(&state, key.id.data(), key.id.size());
  crypto_generichash_update(&state, key.key.data(), key.key.size());
  crypto_generichash_final(&state, out, 32);
}

}  // namespace

// sodium_memzero is used because a plain memset before the object's end may be optimised away.
SecretKey::~SecretKey() { sodium_memzero(key.data(), key.size()); }

// sodium_init gives 0 the first time and 1 when it was already done, so repeated calls also
// succeed.
bool Ready() { return sodium_init() >= 0; }

void NewKeyPair(PublicKey& publicKey, SecretKey& secretKey) {
  crypto_sign_keypair(publicKey.key.data(), secretKey.key.data());
  // The id is a short hash of the public key, so it can be worked out again from the key alone.
  // Both halves carry it, which lets Verify tell which key made a signature.
  crypto_generichash(publicKey.id.data(), publicKey.id.size(), publicKey.key.data(), publicKey.key.size(), nullptr, 0);
  secretKey.id = publicKey.id;
}

PublicKey PublicKeyOf(const SecretKey& secretKey) {
  PublicKey key;
  key.id = secretKey.id;
  // An Ed25519 secret key in libsodium's form contains its public key, so this only copies it out.
  crypto_sign_ed25519_sk_to_pk(key.key.data(), secretKey.key.data());
  return key;
}

// Writes the last byte first, as minisign shows ids: the bytes 01 02 03 04 05 06 07 08 give
// "0807060504030201".
std::string KeyIdText(const KeyId& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = id.size(); i-- > 0;) {
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 15];
  }
  return text;
}

std::string PublicKeyLine(const PublicKey& key) {
  unsigned char bytes[kPublicKeyBytes];
  std::memcpy(bytes, "Ed", 2);
  std::memcpy(bytes + 2, key.id.data(), 8);
  std::memcpy(bytes + 10, key.key.data(), 32);
  return Base64(bytes, sizeof bytes);
}

std::string PublicKeyFileText(const PublicKey& key) {
  return std::string(kCommentPrefix) + "minisign public key " + KeyIdText(key.id) + "\n" + PublicKeyLine(key) + "\n";
}

std::string SecretKeyFileText(const SecretKey& key) {
  // Zeroed at the start, because the key derivation, salt and limits are not set below and must
  // read as "no password".
  unsigned char bytes[kSecretKeyBytes] = {};
  std::memcpy(bytes, "Ed", 2);                 // signature algorithm
  // bytes 2-3: key derivation 0 (no password); 6-53: its salt and limits, unused
  std::memcpy(bytes + 4, "B2", 2);             // checksum algorithm
  std::memcpy(bytes + 54, key.id.data(), 8);
  std::memcpy(bytes + 62, key.key.data(), 64);
  Checksum(key, bytes + 126);
  std::string text = std::string(kCommentPrefix) + "minisign secret key " + KeyIdText(key.id) + "\n" +
                     Base64(bytes, sizeof bytes) + "\n";
  // Wipes the local copy of the key. The returned text still holds it in base64 and is the
  // caller's to look after.
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

bool ParsePublicKey(std::string_view text, PublicKey& key, std::string& error) {
  std::string_view line;
  unsigned char bytes[kPublicKeyBytes];
  if (!KeyLine(text, line) || !FromBase64(line, bytes, sizeof bytes) || std::memcmp(bytes, "Ed", 2) != 0) {
    error = "not a minisign public key";
    return false;
  }
  std::memcpy(key.id.data(), bytes + 2, 8);
  std::memcpy(key.key.data(), bytes + 10, 32);
  return true;
}

// Each way out wipes the decoded bytes. `key` is filled before its checksum is compared, so its
// contents count only when this returns true.
bool ParseSecretKey(std::string_view text, SecretKey& key, std::string& error) {
  std::string_view line;
  unsigned char bytes[kSecretKeyBytes];
  const auto fail = [&](const char* why) {
    sodium_memzero(bytes, sizeof bytes);
    error = why;
    return false;
  };
  if (!KeyLine(text, line) || !FromBase64(line, bytes, sizeof bytes) || std::memcmp(bytes, "Ed", 2) != 0 ||
      std::memcmp(bytes + 4, "B2", 2) != 0)
    return fail("not a minisign secret key");
  // Checked before the key is copied: with a password the stored bytes are encrypted, and the
  // checksum would wrongly report a damaged file.
  if (bytes[2] != 0 || bytes[3] != 0)
    return fail("the secret key is protected by a password; use a key made without one (korvex key new, minisign -G -W)");
  std::memcpy(key.id.data(), bytes + 54, 8);
  std::memcpy(key.key.data(), bytes + 62, 64);
  unsigned char sum[32];
  Checksum(key, sum);
  // minisign -W leaves the checksum of an unencrypted key empty.
  static const unsigned char kNone[32] = {};
  const bool whole = sodium_memcmp(sum, bytes + 126, 32) == 0 || std::memcmp(bytes + 126, kNone, 32) == 0;
  sodium_memzero(sum, sizeof sum);
  if (!whole) return fail("the secret key file is damaged (its checksum does not match)");
  sodium_memzero(bytes, sizeof bytes);
  return true;
}

// Reads by offset from the start, so the descriptor's own position neither matters nor moves. With
// 100000 bytes the reads ask for 65536 and then 34464. A short read just continues from where it
// ended, but a file that ends before `length` fails.
bool HashFd(int fd, uint64_t length, Hash& hash) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  std::vector<unsigned char> block(1 << 16);
  uint64_t done = 0;
  while (done < length) {
    const size_t want = size_t(std::min<uint64_t>(block.size(), length - done));
    const ssize_t got = ::pread(fd, block.data(), want, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    crypto_generichash_update(&state, block.data(), size_t(got));
    done += uint64_t(got);
  }
  crypto_generichash_final(&state, hash.data(), hash.size());
  return true;
}

// The trusted comment must be a single line: a line break in it would give more than the four
// lines ParseSignature accepts.
std::string SignatureFileText(const SecretKey& key, const Hash& hash, std::string_view trustedComment) {
  unsigned char bytes[kSignatureBytes];
  // "ED" marks a signature over the hash; "Ed" would mean one over the raw contents.
  std::memcpy(bytes, "ED", 2);
  std::memcpy(bytes + 2, key.id.data(), 8);
  crypto_sign_detached(bytes + 10, nullptr, hash.data(), hash.size(), key.key.data());
  // The 64 signature bytes, without algorithm and id, followed by the comment. Signing them
  // together ties the comment to this signature, so it cannot be moved to another one. Verify must
  // rebuild exactly these bytes.
  std::vector<unsigned char> signedPart(bytes + 10, bytes + 74);
  signedPart.insert(signedPart.end(), trustedComment.begin(), trustedComment.end());
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, signedPart.data(), signedPart.size(), key.key.data());
  return std::string(kCommentPrefix) + "signature from korvex secret key\n" + Base64(bytes, sizeof bytes) + "\n" +
         std::string(kTrustedPrefix) + std::string(trustedComment) + "\n" + Base64(global, sizeof global) + "\n";
}

// Expects four lines: a comment, the signature, the trusted comment and the global signature.
// Parsing proves nothing about the contents, and `signature` may be partly filled when it returns
// false.
bool ParseSignature(std::string_view text, Signature& signature, std::string& error) {
  const std::vector<std::string_view> lines = Lines(text);
  unsigned char bytes[kSignatureBytes];
  if (lines.size() != 4 || !StartsWith(lines[0], kCommentPrefix) || !StartsWith(lines[2], kTrustedPrefix) ||
      !FromBase64(lines[1], bytes, sizeof bytes) || !FromBase64(lines[3], signature.global.data(), signature.global.size())) {
    error = "not a minisign signature";
    return false;
  }
  if (std::memcmp(bytes, "ED", 2) != 0) {
    // The unhashed kind is recognised only to give a message that says how to sign instead.
    error = std::memcmp(bytes, "Ed", 2) == 0 ? "a signature of the whole file's bytes (minisign -l); sign it hashed"
                                             : "a signature of an unknown kind";
    return false;
  }
  std::memcpy(signature.id.data(), bytes + 2, 8);
  std::memcpy(signature.signature.data(), bytes + 10, 64);
  signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  return true;
}

bool Verify(const Signature& signature, const PublicKey& key, const Hash& hash, std::string& error) {
  // Compared first, so that a signature by another key is reported as that and not as changed
  // contents.
  if (signature.id != key.id) {
    error = "signed with another key (" + KeyIdText(signature.id) + "), not with the key " + KeyIdText(key.id);
    return false;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0) {
    error = "the signature does not match the contents: they were changed after signing";
    return false;
  }
  // Checked only once the first signature holds; the trusted comment should be shown or relied on
  // only after this succeeds too.
  std::vector<unsigned char> signedPart(signature.signature.begin(), signature.signature.end());
  signedPart.insert(signedPart.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.global.data(), signedPart.data(), signedPart.size(), key.key.data()) != 0) {
    error = "the signature's trusted comment was changed";
    return false;
  }
  return true;
}

namespace {

// Reads and parses `path` + ".minisig"; false with a message when it cannot.
bool ReadDetachedSignature(const std::string& path, Signature& signature, std::string& error) {
  const std::string signaturePath = path + kSignatureSuffix;
  std::string text;
  {
    // O_NONBLOCK keeps the open from waiting when the name is a pipe, which the regular file test
    // then refuses. The size limit is tested before memory is taken for the text.
    const int sigFd = ::open(signaturePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (sigFd < 0 || ::fstat(sigFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 4096) {
      if (sigFd >= 0) ::close(sigFd);
      error = "no signature " + signaturePath;
      return false;
    }
    text.resize(size_t(info.st_size));
    const ssize_t got = ::pread(sigFd, text.data(), text.size(), 0);
    ::close(sigFd);
    if (got != ssize_t(text.size())) {
      error = "cannot read " + signaturePath;
      return false;
    }
  }
  if (!ParseSignature(text, signature, error)) {
    error = signaturePath + ": " + error;
    return false;
  }
  return true;
}

bool VerifyAgainst(const Signature& signature, const Hash& hash, const std::string& path, const PublicKey& key,
                   std::string& error) {
  if (!Verify(signature, key, hash, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

// The contents come from `fd`, while `path` only locates the signature and names the file in
// messages. A caller can thus check the very file it holds open, even if the name has since come
// to mean another one.
bool VerifyDetachedFd(int fd, uint64_t length, const std::string& path, const PublicKey& key, std::string& error) {
  Signature signature;
  if (!ReadDetachedSignature(path, signature, error)) return false;
  Hash hash;
  if (!HashFd(fd, length, hash)) {
    error = "cannot read " + path;
    return false;
  }
  return VerifyAgainst(signature, hash, path, key, error);
}

bool VerifyDetachedBytes(std::string_view data, const std::string& path, const PublicKey& key, std::string& error) {
  Signature signature;
  if (!ReadDetachedSignature(path, signature, error)) return false;
  Hash hash;
  // The same unkeyed hash as in HashFd, taken in one call, so bytes in memory and a file with the
  // same contents give the same result.
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     nullptr, 0);
  return VerifyAgainst(signature, hash, path, key, error);
}

bool VerifyDetachedFile(const std::string& path, const PublicKey& key, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    error = "cannot read " + path;
    return false;
  }
  // The size comes from the open descriptor, not from a second look at the path. An empty file is
  // valid input: HashFd then reads nothing and gives the hash of no bytes.
  const bool ok = VerifyDetachedFd(fd, uint64_t(info.st_size), path, key, error);
  ::close(fd);
  return ok;
}

}  // namespace minisign
