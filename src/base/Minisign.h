#pragma once
// Ed25519 keys and signatures in the file formats of the minisign tool, so that authors and users
// can also make and check them with that tool. Key pairs are made here with a key id that is the
// key's own short fingerprint (BLAKE2b of the public key); keys made by minisign keep theirs.
// Secret keys are written and read without a password (minisign -W): kept safe by their file's
// mode. Signatures are of the "hashed" kind (the file's BLAKE2b-512 signed), minisign's default.
// No Qt: the self-extractor stub checks signatures with this too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace minisign {

// A detached signature's file is the signed file's name followed by this.
inline constexpr char kSignatureSuffix[] = ".minisig";

using KeyId = std::array<unsigned char, 8>;
using Hash = std::array<unsigned char, 64>;  // BLAKE2b-512 of the signed bytes

struct PublicKey {
  KeyId id{};
  std::array<unsigned char, 32> key{};
  bool operator==(const PublicKey&) const = default;
};

// The secret half; its bytes are wiped when it goes.
struct SecretKey {
  KeyId id{};
  std::array<unsigned char, 64> key{};
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();
};

struct Signature {
  KeyId id{};
  std::array<unsigned char, 64> signature{};  // over the hash
  std::string trustedComment;
  std::array<unsigned char, 64> global{};     // over the signature and the trusted comment
};

// Readies the crypto library; false when it cannot run here (nothing can be signed or checked).
bool Ready();

// A new key pair; its key id is the public key's fingerprint.
void NewKeyPair(PublicKey& publicKey, SecretKey& secretKey);
PublicKey PublicKeyOf(const SecretKey& secretKey);

// The key id as minisign shows it: 16 upper-case hex digits (the id read as a little-endian number).
std::string KeyIdText(const KeyId& id);
// The public key as the one base64 line minisign's -P option takes.
std::string PublicKeyLine(const PublicKey& key);
// The contents of a public key file and of a secret key file (unencrypted), each line ending "\n".
std::string PublicKeyFileText(const PublicKey& key);
std::string SecretKeyFileText(const SecretKey& key);

// Reads a public key from a key file's text or from its bare base64 line.
bool ParsePublicKey(std::string_view text, PublicKey& key, std::string& error);
// Reads a secret key file's text. A password-protected key is refused with a message saying so.
bool ParseSecretKey(std::string_view text, SecretKey& key, std::string& error);

// BLAKE2b-512 of the first `length` bytes of the file open as `fd` (read from its start, the
// descriptor's position untouched); false when they cannot all be read.
bool HashFd(int fd, uint64_t length, Hash& hash);

// The text of a signature file ("FILE.minisig") for bytes of that hash. The trusted comment
// holds no line break.
std::string SignatureFileText(const SecretKey& key, const Hash& hash, std::string_view trustedComment);
bool ParseSignature(std::string_view text, Signature& signature, std::string& error);
// Whether the signature is of `key` over bytes of that hash, with its trusted comment whole; false
// with a message when not (another key's signature is told apart by its key id).
bool Verify(const Signature& signature, const PublicKey& key, const Hash& hash, std::string& error);

// Whether `path` + ".minisig" is a signature of `key` over the whole file `path`; false with a
// message when not, or when either cannot be read.
bool VerifyDetachedFile(const std::string& path, const PublicKey& key, std::string& error);
// The same for the first `length` bytes of `path` already open as `fd`.
bool VerifyDetachedFd(int fd, uint64_t length, const std::string& path, const PublicKey& key, std::string& error);
// The same for bytes already read from `path` (the file itself is not read again).
bool VerifyDetachedBytes(std::string_view data, const std::string& path, const PublicKey& key, std::string& error);

}  // namespace minisign
