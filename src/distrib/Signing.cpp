/*
 * Makes and loads minisign key pairs, and signs finished distributions with them. Load fills a
 * SigningKey, and the other members work from the keys it holds. Loose files get a detached
 * signature beside them, and SignDiskFolders does this for whole disk folders. An EXE is signed in
 * a fixed order: MarkStub writes the public key into the stub, the caller appends the archive, and
 * AppendSignature then hashes everything present and puts its trailer behind it. Failures come
 * back as false with a message in `error`, or in the result's `error` for MakeKeyPair.
 */
#include "distrib/Signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/TextFile.h"
#include "base/AtomicWrite.h"
#include "base/FdWrite.h"
#include "base/Minisign.h"
#include "base/SignedExe.h"
#include "base/UniqueFd.h"
#include "platform/PlaceFiles.h"
#include "platform/SpecialFolders.h"

// The header only declares this type, so the minisign types stay out of it. Load derives
// `publicKey` from `secret`, so the two always belong together.
struct SigningKey::Keys {
  minisign::SecretKey secret;
  minisign::PublicKey publicKey;
};

namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// What the signature vouches for beside the bytes: the file's name. No time: two builds of the
// same design sign alike.
std::string TrustedComment(const QString& name) { return "file:" + QFileInfo(name).fileName().toStdString() + "\thashed"; }

// A file of exactly 4096 bytes still passes; a larger one is refused before anything is read into
// memory.
bool ReadSmallFile(const QString& file, QByteArray& bytes, QString& error) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly) || in.size() > 4096) {
    error = QStringLiteral("cannot read the key file ") + file;
    return false;
  }
  bytes = in.readAll();
  return true;
}

// Writes a new file that must not exist yet, with `mode` from its creation on.
bool WriteNewFile(const QString& file, const std::string& text, mode_t mode, QString& error) {
  // O_EXCL also covers a file that appears after MakeKeyPair's own check. The umask can clear bits
  // of the mode given to open (0644 under umask 077 becomes 0600), so fchmod sets it again.
  const UniqueFd fd(::open(EncodeText(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.ok() || ::fchmod(fd.get(), mode) != 0 || !WriteAllToFd(fd.get(), text.data(), text.size()) ||
      ::fsync(fd.get()) != 0) {
    error = QStringLiteral("cannot write ") + file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    // Only a file created here is removed: when open fails because the name is taken, the file
    // there belongs to someone else.
    if (fd.ok()) QFile::remove(file);
    return false;
  }
  return true;
}

// Makes `folder` and its missing parents, each readable by its owner alone.
bool MakeFolders(const QString& folder) {
  // Recurses up to the first folder that exists, then makes the missing ones on the way back. The
  // root is its own parent, which ends the recursion. EEXIST counts as success because another
  // process may have made the folder in between.
  if (QFileInfo(folder).isDir()) return true;
  const QString parent = QFileInfo(folder).absolutePath();
  if (parent == folder || !MakeFolders(parent)) return false;
  return ::mkdir(EncodeText(folder).constData(), 0700) == 0 || errno == EEXIST;
}

// O_NONBLOCK keeps the open from waiting on a FIFO, which the regular file test then refuses.
// `length` may be null when the caller needs the hash alone.
bool Hash(const QString& file, uint64_t* length, minisign::Hash& hash, QString& error) {
  const UniqueFd fd(::open(EncodeText(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!fd.ok() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !minisign::HashFd(fd.get(), uint64_t(info.st_size), hash)) {
    error = QStringLiteral("cannot read ") + file;
    return false;
  }
  if (length) *length = uint64_t(info.st_size);
  return true;
}

}  // namespace

const QString kSignatureSuffix = QString::fromLatin1(minisign::kSignatureSuffix);

QString DefaultSecretKeyFile() { return XdgConfigHome() + QStringLiteral("/korvex/korvex.key"); }

QString PublicKeyFileFor(const QString& secretKeyFile) {
  // "korvex.key" loses its last four characters and gives "korvex.pub"; "mykey" gives "mykey.pub".
  const QString stem = secretKeyFile.endsWith(QLatin1String(".key")) ? secretKeyFile.chopped(4) : secretKeyFile;
  return stem + QStringLiteral(".pub");
}

NewKeyResult MakeKeyPair(const QString& secretFile) {
  NewKeyResult result;
  result.secretFile = QFileInfo(secretFile).absoluteFilePath();
  result.publicFile = PublicKeyFileFor(result.secretFile);
  if (!minisign::Ready()) {
    result.error = QStringLiteral("the crypto library cannot run here");
    return result;
  }
  // Both names are checked before either is written. exists() follows links and is false for a
  // dangling one, hence the separate isSymLink test.
  for (const QString& file : {result.secretFile, result.publicFile})
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
      result.error = file + QStringLiteral(" exists already; it is not replaced");
      return result;
    }
  const QString folder = QFileInfo(result.secretFile).absolutePath();
  if (!MakeFolders(folder)) {
    result.error = QStringLiteral("cannot make the folder ") + folder;
    return result;
  }
  minisign::PublicKey publicKey;
  minisign::SecretKey secretKey;
  minisign::NewKeyPair(publicKey, secretKey);
  std::string secretText = minisign::SecretKeyFileText(secretKey);
  const bool written = WriteNewFile(result.secretFile, secretText, 0600, result.error);
  std::fill(secretText.begin(), secretText.end(), '\0');
  if (!written) return result;
  if (!WriteNewFile(result.publicFile, minisign::PublicKeyFileText(publicKey), 0644, result.error)) {
    // Without its public half the secret key goes too, so a failure leaves no half pair that would
    // make the next attempt stop at the check above.
    QFile::remove(result.secretFile);
    return result;
  }
  result.made = true;
  result.keyId = FromStd(minisign::KeyIdText(publicKey.id));
  result.publicKeyLine = FromStd(minisign::PublicKeyLine(publicKey));
  return result;
}

// Defined here because unique_ptr needs the complete Keys type to destroy it.
SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;

bool SigningKey::Load(const QString& file, QString& error) {
  // The old key is dropped first and the new one stored only after it parses, so a failed load
  // leaves loaded() false.
  keys_.reset();
  if (!minisign::Ready()) {
    error = QStringLiteral("the crypto library cannot run here");
    return false;
  }
  QByteArray bytes;
  if (!ReadSmallFile(file, bytes, error)) return false;
  auto keys = std::make_unique<Keys>();
  std::string why;
  // The view points into `bytes`, so parsing has to come before the buffer is overwritten.
  const bool parsed = minisign::ParseSecretKey(std::string_view(bytes.constData(), size_t(bytes.size())), keys->secret, why);
  bytes.fill('\0');
  if (!parsed) {
    error = file + QStringLiteral(": ") + FromStd(why);
    return false;
  }
  keys->publicKey = minisign::PublicKeyOf(keys->secret);
  keys_ = std::move(keys);
  return true;
}

bool SigningKey::loaded() const { return bool(keys_); }
QString SigningKey::keyId() const { return keys_ ? FromStd(minisign::KeyIdText(keys_->publicKey.id)) : QString(); }
QString SigningKey::publicKeyLine() const { return keys_ ? FromStd(minisign::PublicKeyLine(keys_->publicKey)) : QString(); }
QString SigningKey::publicKeyFileText() const {
  return keys_ ? FromStd(minisign::PublicKeyFileText(keys_->publicKey)) : QString();
}

// A key must be loaded: without one this returns false and leaves `error` untouched. For
// /out/app.zip the signed comment names only app.zip, so the folder does not affect the signature.
bool SigningKey::SignDetached(const QString& file, QString& error) const {
  minisign::Hash hash;
  if (!keys_ || !Hash(file, nullptr, hash, error)) return false;
  const std::string text = minisign::SignatureFileText(keys_->secret, hash, TrustedComment(file));
  return WriteFileAtomic(file + kSignatureSuffix, QByteArray::fromStdString(text), &error);
}

bool SigningKey::MarkStub(const QString& exe, QString& error) const {
  const UniqueFd fd(::open(EncodeText(exe).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!fd.ok() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = QStringLiteral("cannot write ") + exe;
    return false;
  }
  return MarkStub(fd.get(), exe, error);
}

// Works with pread and pwrite, which leave the descriptor's file offset where the caller had it.
bool SigningKey::MarkStub(int fd, const QString& exe, QString& error) const {
  if (!keys_) return false;
  struct stat info {};
  QByteArray stub;
  // A file of 2147483648 bytes or more leaves `stub` empty, so the marker search below finds
  // nothing and the file is refused.
  if (::fstat(fd, &info) == 0 && info.st_size < (qint64(1) << 31)) stub.resize(qsizetype(info.st_size));
  qsizetype got = 0;
  // pread may return less than asked or be interrupted, so it repeats. An early end of file leaves
  // `got` short, which fails below.
  while (got < stub.size()) {
    const ssize_t n = ::pread(fd, stub.data() + got, size_t(stub.size() - got), off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  if (got != stub.size()) {
    error = QStringLiteral("cannot read ") + exe;
    return false;
  }
  const QByteArray marker(signedexe::kFieldMarker, qsizetype(signedexe::kMarkerSize + 1));
  const qsizetype at = stub.indexOf(marker);
  // A marker found at 5000 is sought again from 5001: a second one would leave it unclear which
  // field counts. The field must also lie wholly inside the file and still be in the unsigned
  // state.
  if (at < 0 || stub.indexOf(marker, at + 1) >= 0 || at + qsizetype(signedexe::kFieldSize) > stub.size() ||
      stub.at(at + qsizetype(signedexe::kStateOffset)) != char(signedexe::kUnsigned)) {
    error = exe + QStringLiteral(": the stub has no field for the publisher's key (a stub of an older Korvex?)");
    return false;
  }
  const std::string content = signedexe::FieldContent(keys_->publicKey);
  if (::pwrite(fd, content.data(), content.size(), off_t(at + qsizetype(signedexe::kStateOffset))) !=
      ssize_t(content.size())) {
    error = QStringLiteral("cannot write ") + exe;
    return false;
  }
  return true;
}

bool SigningKey::AppendSignature(const QString& exe, const QString& name, QString& error) const {
  const UniqueFd fd(::open(EncodeText(exe).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!fd.ok() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = QStringLiteral("cannot write ") + exe;
    return false;
  }
  if (!AppendSignature(fd.get(), exe, name, error)) return false;
  // Only this form syncs; callers of the descriptor form do it themselves.
  if (::fsync(fd.get()) != 0) {
    error = QStringLiteral("cannot write ") + exe;
    return false;
  }
  return true;
}

// Must be the last change to the EXE, since any later edit to the hashed bytes breaks the
// signature. With 5000000 bytes present, the hash covers offsets 0 to 4999999 and the trailer
// starts at 5000000. `name` goes into the signed comment, while `exe` serves for messages and may
// be a temporary name.
bool SigningKey::AppendSignature(int fd, const QString& exe, const QString& name, QString& error) const {
  struct stat info {};
  minisign::Hash hash;
  if (!keys_) return false;
  if (::fstat(fd, &info) != 0 || !minisign::HashFd(fd, uint64_t(info.st_size), hash)) {
    error = QStringLiteral("cannot read ") + exe;
    return false;
  }
  const uint64_t length = uint64_t(info.st_size);
  const std::string trailer =
      signedexe::Trailer(minisign::SignatureFileText(keys_->secret, hash, TrustedComment(name)), length);
  // The offset may stand anywhere after earlier reads and writes, so it is set to the end of the
  // hashed bytes.
  if (::lseek(fd, off_t(length), SEEK_SET) != off_t(length) || !WriteAllToFd(fd, trailer.data(), trailer.size())) {
    error = QStringLiteral("cannot write ") + exe;
    return false;
  }
  return true;
}

// Covers the files directly in each disk folder and in its subfolders whose names end in "~"; it
// goes no deeper.
bool SignDiskFolders(const QStringList& diskFolders, const SigningKey& key, QString& error) {
  // The files of a disk and of the folders that keep files of the same name apart; the runtime
  // beside Setup.exe is checked by its manifest when it loads, before anything could check it.
  const auto signFolder = [&key, &error](const QString& folder) {
    // The list is taken before signing starts, so signatures written in this pass do not turn up
    // in it.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& file : files) {
      // Skips signatures left by an earlier run, which would otherwise gain a second suffix, and
      // the key file, which is rewritten below.
      if (file.fileName().endsWith(kSignatureSuffix) || file.fileName() == kPublisherKeyFileName) continue;
      if (!key.SignDetached(file.absoluteFilePath(), error)) return false;
    }
    return true;
  };
  for (const QString& folder : diskFolders) {
    if (!signFolder(folder)) return false;
    for (const QFileInfo& apart : QDir(folder).entryInfoList({QStringLiteral("*~")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot))
      if (!signFolder(apart.absoluteFilePath())) return false;
  }
  // Written last, so the key file is put there only once every signature has succeeded. An empty
  // list writes nothing and counts as success.
  if (!diskFolders.isEmpty() &&
      !WriteFileAtomic(QDir(diskFolders.front()).filePath(kPublisherKeyFileName), key.publicKeyFileText().toUtf8(), &error))
    return false;
  return true;
}
