/*
 * Builds self-extracting programs for tests by zipping a folder and appending the archive to the
 * built stub, then tells from the files left behind what a run did. The archive passes through
 * made.zip in the sandbox root on its way into writeExe.
 */
#include "support/StubFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

void StubSandboxTest::SetUp() {
  // Must come first: path() needs the folder that the base SetUp creates.
  SandboxTest::SetUp();
  ASSERT_TRUE(QFileInfo(kStub).isFile()) << "build sfx_stub first";
  tmp = path(QStringLiteral("tmp"));
  QDir().mkpath(tmp);
  setEnv("TMPDIR", tmp);
  setEnv("SFX_RECORD", path(QStringLiteral("record.txt")));
}

QByteArray StubSandboxTest::zipFolder(const QString& folder, const QStringList& names, const QStringList& options) {
  QProcess p;
  p.setWorkingDirectory(folder);
  // zip adds to an archive that already exists, so entries of an earlier call would otherwise stay
  // in this one.
  QFile::remove(path(QStringLiteral("made.zip")));
  p.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q")} + options + QStringList{path(QStringLiteral("made.zip"))} + names);
  p.waitForFinished();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return readFile(QStringLiteral("made.zip"));
}

QString StubSandboxTest::writeExe(const QString& rel, const QByteArray& archive) {
  QFile stub(kStub);
  EXPECT_TRUE(stub.open(QIODevice::ReadOnly));
  const QString exe = writeFile(rel, stub.readAll() + archive);
  // writeFile makes an ordinary file; without the execute bit the program could not be started.
  QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return exe;
}

QStringList StubSandboxTest::tmpEntries() const {
  return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

bool StubSandboxTest::ranSetup() const { return QFileInfo::exists(path(QStringLiteral("record.txt"))); }
