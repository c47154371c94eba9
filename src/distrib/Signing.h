#pragma once
// Signing the distributions with the author's Ed25519 key (minisign's formats): a detached
// "FILE.minisig" beside the ZIP and beside each file of the disks, and inside the EXE the stub's
// publisher field marked with the key and the signature behind the archive. Key files are made
// and read here too. The secret key never leaves this unit in any text.
#include <QString>
#include <QStringList>
#include <memory>

#include "core/Publisher.h"


// What a detached signature's name adds to its file's: ".minisig".
extern const QString kSignatureSuffix;

// $XDG_CONFIG_HOME/korvex/korvex.key, where "korvex key new" puts a key and --sign finds it.
QString DefaultSecretKeyFile();
// The public key file beside a secret key file: its name with ".key" replaced by (or else
// followed by) ".pub".
QString PublicKeyFileFor(const QString& secretKeyFile);

struct NewKeyResult {
  bool made = false;
  QString error;
  QString secretFile, publicFile;
  QString keyId;          // the key's short fingerprint
  QString publicKeyLine;  // what minisign -P takes
};
// Makes a key pair: the secret key file (mode 0600, its folder made 0700 when missing) and the
// public key file beside it. An existing key file is never replaced.
NewKeyResult MakeKeyPair(const QString& secretFile);

// A loaded secret key, wiped when it goes.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // Reads a secret key file; false with a message (never with the key's text).
  bool Load(const QString& file, QString& error);
  bool loaded() const;
  QString keyId() const;
  QString publicKeyLine() const;
  QString publicKeyFileText() const;

  // Writes `file` + ".minisig" over the whole file, replacing an older one.
  bool SignDetached(const QString& file, QString& error) const;
  // Marks the stub at the start of the EXE being made as signed with this key (its field must
  // stand in it exactly once), before the archive is appended.
  bool MarkStub(const QString& exe, QString& error) const;
  // The same through the EXE open for reading and writing as `fd`; `exe` names it in messages.
  bool MarkStub(int fd, const QString& exe, QString& error) const;
  // Appends the signature over every byte of the EXE being made, `name` its final file name.
  bool AppendSignature(const QString& exe, const QString& name, QString& error) const;
  // The same through the EXE open for reading and writing as `fd`; `exe` names it in messages.
  bool AppendSignature(int fd, const QString& exe, const QString& name, QString& error) const;

  struct Keys;

 private:
  std::unique_ptr<Keys> keys_;
};

// Signs every file of the disk folders (not the signatures themselves) and puts the public key
// on the first: false with a message at the first failure.
bool SignDiskFolders(const QStringList& diskFolders, const SigningKey& key, QString& error);

