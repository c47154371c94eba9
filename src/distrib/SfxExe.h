#pragma once
// The self-extracting EXE: a copy of the stub program "sfx_tuni.stb" with a ZIP distribution
// appended unchanged behind it. The stub finds the archive behind its own bytes when it runs.
#include <QString>
#include <QStringList>
#include <optional>

#include "core/InstallerState.h"
#include "distrib/DistributionHost.h"

class SigningKey;

inline const QString kSfxStubName = QStringLiteral("sfx_tuni.stb");
inline const QString kSfxOpenFilter =
    QStringLiteral("Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*|ZIP files (*.zip)|*.zip");
inline constexpr int kSfxOpenFilterIndex = 4;
inline constexpr qint64 kAppendBlockBytes = 32768;

// The EXE beside the archive: its path with the extension replaced by "_setup.exe" (a path
// without an extension gets it appended).
QString SfxExeName(const QString& archive);
// The folders the program's own data lives in: the program's folder (the build folder while
// developing), <its prefix>/share/korvex, the folder of the stub recorded by RecordSfxStubOf,
// korvex/ below each folder of XDG_DATA_DIRS, and the data folder of the installed program, so
// that a copy in a design folder finds the stub of the program that put it there or the
// installed one.
QStringList ProductDataDirs(const QString& executablePath);
// Records where the program `executablePath` has its stub (the first of its own data folders
// that holds one), before it puts a copy of itself into a design folder: that copy has none of
// those folders (a source build's stub lies beside the build's program only). Nothing is recorded
// when it has none; an earlier record stays then.
void RecordSfxStubOf(const QString& executablePath);
// The folder recorded by RecordSfxStubOf; empty when none is.
QString RecordedSfxStubDir();
// The folders the stub is sought in, in order: sourceDir, winDir, then `dataDirs`.
QStringList SfxStubPlaces(const QString& sourceDir, const QString& winDir, const QStringList& dataDirs);
// The stub: sourceDir/sfx_tuni.stb, else winDir/sfx_tuni.stb, else the first of `dataDirs` that
// has it; when none has it, the Windows folder's path.
QString FindSfxStub(const QString& sourceDir, const QString& winDir, const QStringList& dataDirs);
// The warning when no place has the stub, naming the places.
QString NoSfxStubText(const QStringList& places);

// Why an append failed: what went wrong and the file it went wrong with.
struct FileIoError {
  QString what;  // "Unable to read file: ", "Unable to write file: "
  QString file;
  QString text() const { return what + file; }
};
// Appends the whole content of `source` to the end of the existing file `target` in blocks of
// 32768 bytes. On a failure `target` is cut back to its former length. `source` must be a regular
// file (a FIFO or a device would block or never end).
std::optional<FileIoError> AppendFileBlocks(const QString& target, const QString& source);
// The same into the regular file open for writing as `out` (`target` names it in messages); the
// caller syncs it.
std::optional<FileIoError> AppendFdBlocks(int out, const QString& target, const QString& source);

enum class SfxOutcome { Cancelled, NoStub, AppendFailed, NotSigned, Created, NotCreated };
struct SfxResult {
  SfxOutcome outcome = SfxOutcome::Cancelled;
  QString exe;
};

// The EXE command: asks for the archive below the distribution folder of state.AppName, joins
// the stub and the archive, and offers to start the result. The EXE replaces an earlier one only
// when it is whole: a failure shows its box and leaves the earlier EXE (or none) as it was.
// With a key, the EXE is signed: its stub marked with the key, the signature behind the archive.
SfxResult RunSfxExe(DistributionHost& host, const InstallerState& state, const SigningKey* key = nullptr);
// The EXE of the chosen `archive` (its name is SfxExeName(archive)), with the stub joined to
// `joined`: the chosen archive itself in the window, a copy with the runtime packed for the builder.
SfxResult MakeSfxExe(DistributionHost& host, const InstallerState& state, const QString& archive, const QString& joined,
                     const SigningKey* key = nullptr);
