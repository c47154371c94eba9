/*
 * Judges whether a build can be repeated by comparing SHA-256 digests keyed by file name.
 * CheckReproducible copies the design folder, runs the program on the copy as a child process,
 * then has MadeDigests read the `made` paths again and DigestDifferences compare the result with
 * the first digests. Both builds write to the same paths, so the caller has to take the first
 * digests before this check starts.
 */
#include "app/ReproducibleCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "core/ReportLog.h"

namespace {

// Even an empty file has a digest of 64 hex digits, so an empty result can only mean a failed
// read.
QByteArray FileDigest(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
  return hash.result().toHex();
}

}  // namespace

// A path that doesn't exist still gets an entry, with an empty digest, so it shows up as a
// difference instead of vanishing. For a folder "/out/disks", the file "/out/disks/1/a.zip" gets
// the key "disks/1/a.zip".
QMap<QString, QByteArray> MadeDigests(const QStringList& made) {
  QMap<QString, QByteArray> digests;
  for (const QString& path : made) {
    const QFileInfo info(path);
    if (!info.isDir()) {
      digests.insert(info.fileName(), info.isFile() ? FileDigest(path) : QByteArray());
      continue;
    }
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      digests.insert(info.fileName() + QLatin1Char('/') + QDir(path).relativeFilePath(file), FileDigest(file));
    }
  }
  return digests;
}

// An empty first digest counts as a difference even when the second is empty too: two failed reads
// prove nothing. The second loop adds just the names missing from the first build, so no name is
// listed twice. With a and b in the first, a and c in the second and a unchanged, the result is b,
// c.
QStringList DigestDifferences(const QMap<QString, QByteArray>& first, const QMap<QString, QByteArray>& second) {
  QStringList names;
  for (auto it = first.begin(); it != first.end(); ++it)
    if (it.value().isEmpty() || second.value(it.key()) != it.value()) names << it.key();
  for (auto it = second.begin(); it != second.end(); ++it)
    if (!first.contains(it.key())) names << it.key();
  return names;
}

bool CheckReproducible(const QString& program, const QString& kindWord, const QString& designFolder,
                       const QStringList& options, const QStringList& made, const QMap<QString, QByteArray>& firstDigests) {
  // Removes itself with the copy on every return below.
  QTemporaryDir place(QDir::tempPath() + QStringLiteral("/korvex-reproducible-XXXXXX"));
  if (!place.isValid()) {
    Report(QStringLiteral("** Unable to make a folder for the second build below ") + QDir::tempPath());
    return false;
  }
  // Another folder, the files with their own dates and modes, as a second checkout would have them.
  const QString copy = place.filePath(QFileInfo(designFolder).fileName());
  QProcess cp;
  // "-a" keeps dates, modes and links; "--" keeps a folder name that starts with a dash from being
  // read as an option.
  cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--"), designFolder, copy});
  if (!cp.waitForFinished(-1) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0) {
    Report(QStringLiteral("** Unable to copy the design folder to ") + copy + QStringLiteral(": ") +
           QString::fromLocal8Bit(cp.readAllStandardError()).trimmed());
    return false;
  }
  Report(QStringLiteral("Second build, from ") + copy);
  QProcess second;
  // One channel keeps errors in their place among the other lines; the null input below means the
  // child can't wait for someone to type.
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.setStandardInputFile(QProcess::nullDevice());
  second.start(program, QStringList{QStringLiteral("build"), kindWord, copy} + options);
  const bool ended = second.waitForFinished(-1);
  for (const QString& line : QString::fromLocal8Bit(second.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    Report(QStringLiteral("  ") + line);
  if (!ended || second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0) {
    Report(QStringLiteral("** The second build failed"));
    return false;
  }
  // The `made` paths hold the second build's output by now.
  const QStringList differ = DigestDifferences(firstDigests, MadeDigests(made));
  if (!differ.isEmpty()) {
    for (const QString& name : differ) Report(QStringLiteral("** Not reproducible: ") + name);
    return false;
  }
  // The digests are equal here, so the first build's stand for both; with more than four files
  // only the count is reported.
  if (firstDigests.size() <= 4)
    for (auto it = firstDigests.begin(); it != firstDigests.end(); ++it)
      Report(QStringLiteral("SHA-256 ") + QString::fromLatin1(it.value()) + QStringLiteral("  ") + it.key());
  Report(QStringLiteral("Reproducible: both builds made the same ") + QString::number(firstDigests.size()) +
         QStringLiteral(" file(s), byte for byte"));
  return true;
}
