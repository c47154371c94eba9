/*
 * Finds the key a distribution is published under and checks files or bytes against it.
 * FindDistributionPublisher prefers the key from the environment and falls back to the key file in
 * the source folder. The publisher it returns carries the key as text, which each check parses
 * again before verifying.
 */
#include "core/Publisher.h"

#include <QFile>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "base/TextFile.h"
#include "base/HostPath.h"
#include "base/Minisign.h"
#include "base/SignedExe.h"

namespace {

std::optional<minisign::PublicKey> ParseKey(const QByteArray& text) {
  minisign::PublicKey key;
  std::string error;
  if (!minisign::ParsePublicKey(text.toStdString(), key, error)) return std::nullopt;
  return key;
}

// What the self-extractor said, read once: a key id with the public key it belongs to.
const DistributionPublisher& FromSelfExtractor() {
  // The static initialiser runs once, so later calls get the stored answer although the variables
  // are gone by then. They are removed even when the key is rejected.
  static const DistributionPublisher told = [] {
    DistributionPublisher p;
    const QByteArray line = qgetenv(signedexe::kPublisherPublicKeyVariable);
    const std::optional<minisign::PublicKey> key = ParseKey(line);
    // The id is recomputed from the key and must match the one given; a mismatch leaves the
    // publisher unsigned.
    if (key && QString::fromStdString(minisign::KeyIdText(key->id)) == QString::fromLatin1(qgetenv(signedexe::kPublisherKeyIdVariable))) {
      p.keyId = QString::fromStdString(minisign::KeyIdText(key->id));
      p.publicKey = QString::fromLatin1(line);
    }
    ::unsetenv(signedexe::kPublisherKeyIdVariable);
    ::unsetenv(signedexe::kPublisherPublicKeyVariable);
    return p;
  }();
  return told;
}

}  // namespace

DistributionPublisher FindDistributionPublisher(const QString& sourceDir) {
  if (FromSelfExtractor().isSigned()) return FromSelfExtractor();
  DistributionPublisher p;
  QFile file(HostPath(sourceDir + QLatin1Char('/') + kPublisherKeyFileName));
  // The size is tested before opening, so a file above 4096 bytes is never read into memory. Such
  // a file, or one that cannot be opened, counts as unsigned.
  if (file.size() > 4096 || !file.open(QIODevice::ReadOnly)) return p;
  if (const std::optional<minisign::PublicKey> key = ParseKey(file.readAll())) {
    p.keyId = QString::fromStdString(minisign::KeyIdText(key->id));
    p.publicKey = QString::fromStdString(minisign::PublicKeyLine(*key));
    // Set only on this path; a publisher told by the environment keeps it false.
    p.signedDisks = true;
  }
  return p;
}

QString PublisherLine(const DistributionPublisher& publisher) {
  return publisher.isSigned() ? QStringLiteral("Publisher key: ") + publisher.keyId
                              : QStringLiteral("Publisher key: none (the distribution is unsigned)");
}

QString KeyIdOfPublicKey(const QString& publicKeyLine) {
  const std::optional<minisign::PublicKey> key = ParseKey(publicKeyLine.toLatin1());
  return key ? QString::fromStdString(minisign::KeyIdText(key->id)) : QString();
}

Outcome CheckSignedSource(const DistributionPublisher& publisher, int fd, const QString& file) {
  const std::optional<minisign::PublicKey> key = ParseKey(publisher.publicKey.toLatin1());
  std::string why;
  struct stat info {};
  // The order matters: the key must exist before it is dereferenced, and fstat must fill in the
  // size before it is passed on. When a step ahead of the verification fails, `why` is still empty
  // and the general message is used.
  if (!key || !minisign::Ready() || ::fstat(fd, &info) != 0 ||
      !minisign::VerifyDetachedFd(fd, uint64_t(info.st_size), EncodeText(file).toStdString(), *key, why))
    return Outcome::Failed(why.empty() ? file + QStringLiteral(": cannot be checked") : QString::fromStdString(why));
  return {};
}

// Works on the bytes in memory, so the result holds for exactly what the caller has read, even if
// the file changes afterwards.
Outcome CheckSignedBytes(const DistributionPublisher& publisher, const QByteArray& bytes, const QString& file) {
  const std::optional<minisign::PublicKey> key = ParseKey(publisher.publicKey.toLatin1());
  std::string why;
  if (!key || !minisign::Ready() ||
      !minisign::VerifyDetachedBytes(std::string_view(bytes.constData(), size_t(bytes.size())),
                                     EncodeText(file).toStdString(), *key, why))
    return Outcome::Failed(why.empty() ? file + QStringLiteral(": cannot be checked") : QString::fromStdString(why));
  return {};
}
