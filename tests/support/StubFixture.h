#pragma once
// Test fixture for the suites that run the self-extractor stub as the end user runs it: the
// sandbox with TMPDIR at tmp/ and SFX_RECORD naming record.txt (for a Setup.exe in the archive
// that records what it was given), archives made with Info-ZIP zip, and EXEs made of the built
// stub with an archive behind it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "support/Sandbox.h"

// The stub the build made.
inline const QString kStub = QStringLiteral(KORVEX_BINARY_DIR "/sfx_tuni.stb");

class StubSandboxTest : public SandboxTest {
 protected:
  void SetUp() override;

  // The archive Info-ZIP zip makes in `folder` of `names` ("zip -q" + `options` + made.zip + names).
  QByteArray zipFolder(const QString& folder, const QStringList& names = {QStringLiteral(".")},
                       const QStringList& options = {QStringLiteral("-r")});
  // A copy of the stub at `rel` below the sandbox, runnable by its owner, with `archive` behind it;
  // returns its absolute path.
  QString writeExe(const QString& rel, const QByteArray& archive = {});
  // What the stub left in the temporary folder.
  QStringList tmpEntries() const;
  // Whether the Setup.exe of the archive ran (it wrote the record).
  bool ranSetup() const;

  QString tmp;
};
