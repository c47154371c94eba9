#pragma once
// Who published the distribution being installed, as far as a signature shows it: the key the
// self-extractor checked the whole EXE against (it tells Setup.exe through its environment), or
// the key on the first disk of a signed disk distribution, whose every file the installation
// checks against its signature before it copies it. Otherwise the distribution is unsigned.
#include <QString>

#include "base/Outcome.h"

struct DistributionPublisher {
  QString keyId;      // the key's short fingerprint; empty: unsigned
  QString publicKey;  // the public key's base64 line (minisign's -P form)
  bool signedDisks = false;
  bool isSigned() const { return !keyId.isEmpty(); }
};

// The publisher key file on the first disk of a signed disk distribution.
inline const QString kPublisherKeyFileName = QStringLiteral("korvex-publisher.pub");

// The publisher of the distribution in `sourceDir`. The self-extractor's word is read once per
// process and then taken out of the environment, so that no program started later inherits it.
DistributionPublisher FindDistributionPublisher(const QString& sourceDir);

// "Publisher key: <fingerprint>", or that the distribution is unsigned.
QString PublisherLine(const DistributionPublisher& publisher);
// The fingerprint of a public key's base64 line; empty when it is none.
QString KeyIdOfPublicKey(const QString& publicKeyLine);

// Whether `file` + ".minisig" is the publisher's signature over the file open as `fd`, read in
// full from its start; a failure with the reason when not.
Outcome CheckSignedSource(const DistributionPublisher& publisher, int fd, const QString& file);
// The same for bytes already read from `file` (the setup data as its design was loaded).
Outcome CheckSignedBytes(const DistributionPublisher& publisher, const QByteArray& bytes, const QString& file);
