#include "distrib/SfxExe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"
#include "core/FileHelpers.h"
#include "core/RunNames.h"
#include "core/Programs.h"
#include "platform/PlaceFiles.h"
#include "platform/Registry.h"
#include "distrib/Signing.h"
#include "platform/SpecialFolders.h"

namespace {

QString InFolder(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// The program's settings, beside the uninstall entries of the products it installed.
const QString kProgramKey = QStringLiteral("SOFTWARE\\Korvex");
const QString kStubDirValue = QStringLiteral("SfxStubDir");

void AddFolder(QStringList& dirs, const QString& dir) {
  if (!dir.isEmpty() && !dirs.contains(dir)) dirs << dir;
}

// The program's own folder and <its prefix>/share/korvex, for the file and for the running program.
QStringList OwnDataDirs(const QString& executablePath) {
  QStringList dirs;
  for (const QString& exe : {executablePath, QCoreApplication::applicationFilePath()}) {
    if (exe.isEmpty()) continue;
    const QString folder = QFileInfo(exe).absolutePath();
    AddFolder(dirs, folder);
    AddFolder(dirs, QDir::cleanPath(folder + QStringLiteral("/../share/korvex")));
  }
  return dirs;
}

}  // namespace

// A dot counts only within the file name: "/out/game.zip" gives "/out/game_setup.exe", but in
// "/a.b/disk" the last dot is at 2, before the name's start at 5, so the result is
// "/a.b/disk_setup.exe".
QString SfxExeName(const QString& archive) {
  const qsizetype nameStart = archive.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = archive.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot >= nameStart ? archive.left(dot) : archive;
  return stem + QStringLiteral("_setup.exe");
}

QStringList ProductDataDirs(const QString& executablePath) {
  QStringList dirs = OwnDataDirs(executablePath);
  // A copy of the program in a design folder finds the stub of the program that made the design,
  // or the one the package put in place.
  AddFolder(dirs, RecordedSfxStubDir());
  for (const QString& dir : XdgDataDirs()) AddFolder(dirs, QDir::cleanPath(dir + QStringLiteral("/korvex")));
  AddFolder(dirs, QStringLiteral(KORVEX_INSTALL_DATADIR));
  return dirs;
}

void RecordSfxStubOf(const QString& executablePath) {
  for (const QString& dir : OwnDataDirs(executablePath)) {
    if (!IsRegularFileAt(InFolder(dir, kSfxStubName))) continue;
    // A store that cannot be written leaves the copy to the other places.
    if (RegCreateKey(kProgramKey)) RegWriteString(kProgramKey, kStubDirValue, dir);
    return;
  }
}

QString RecordedSfxStubDir() {
  const QString dir = RegReadString(kProgramKey, kStubDirValue).value_or(QString());
  return QDir::isAbsolutePath(dir) ? QDir::cleanPath(dir) : QString();
}

QStringList SfxStubPlaces(const QString& sourceDir, const QString& winDir, const QStringList& dataDirs) {
  QStringList places{sourceDir, winDir};
  for (const QString& dir : dataDirs) AddFolder(places, dir);
  return places;
}

QString FindSfxStub(const QString& sourceDir, const QString& winDir, const QStringList& dataDirs) {
  const QString inSource = HostPath(InFolder(sourceDir, kSfxStubName));
  if (IsRegularFileAt(inSource)) return inSource;
  const QString inWinDir = HostPath(InFolder(winDir, kSfxStubName));
  if (IsRegularFileAt(inWinDir)) return inWinDir;
  for (const QString& dir : dataDirs) {
    const QString candidate = InFolder(dir, kSfxStubName);
    if (IsRegularFileAt(candidate)) return candidate;
  }
  return inWinDir;
}

QString NoSfxStubText(const QStringList& places) {
  return QStringLiteral("The self-extractor stub ") + kSfxStubName +
         QStringLiteral(" was not found, so no EXE was made. It was sought in these folders:\r\n") +
         places.join(QStringLiteral("\r\n"));
}

std::optional<FileIoError> AppendFileBlocks(const QString& target, const QString& source) {
  const QString targetPath = HostPath(target);
  UniqueFd out(::open(EncodeText(targetPath).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat targetInfo {};
  if (out.get() < 0 || ::fstat(out.get(), &targetInfo) != 0 || !S_ISREG(targetInfo.st_mode))
    return FileIoError{QStringLiteral("Unable to write file: "), target};
  if (std::optional<FileIoError> error = AppendFdBlocks(out.get(), target, source)) return error;
  if (::fsync(out.get()) != 0 && errno != EINVAL && errno != EROFS) return FileIoError{QStringLiteral("Unable to write file: "), target};
  if (!out.close()) return FileIoError{QStringLiteral("Unable to write file: "), target};
  return std::nullopt;
}

std::optional<FileIoError> AppendFdBlocks(int out, const QString& target, const QString& source) {
  const QString sourcePath = HostPath(source);
  const auto readError = [&source] { return FileIoError{QStringLiteral("Unable to read file: "), source}; };
  const auto writeError = [&target] { return FileIoError{QStringLiteral("Unable to write file: "), target}; };

  struct stat targetInfo {};
  if (::fstat(out, &targetInfo) != 0 || !S_ISREG(targetInfo.st_mode)) return writeError();
  const off_t start = ::lseek(out, 0, SEEK_END);
  if (start < 0) return writeError();

  // Non-blocking open: a FIFO must not hang the designer before it is refused.
  UniqueFd in(::open(EncodeText(sourcePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat sourceInfo {};
  if (in.get() < 0 || ::fstat(in.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return readError();
  if (sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino) return readError();

  // A failed append must not leave a half-made program that starts and then finds no archive.
  const auto undo = [out, start](FileIoError error) {
    if (::ftruncate(out, start) != 0) {
      // Nothing more to do: the caller removes the target.
    }
    return error;
  };
  const BlockCopy blocks = CopyFdBlocks(in.get(), out, kAppendBlockBytes);
  if (blocks.end == BlockCopyEnd::ReadFailed) return undo(readError());
  if (blocks.end == BlockCopyEnd::WriteFailed) return undo(writeError());
  if (!in.close()) return undo(readError());
  return std::nullopt;
}

SfxResult RunSfxExe(DistributionHost& host, const InstallerState& state, const SigningKey* key) {
  SfxResult result;
  FileDialogRequest request;
  request.filter = kSfxOpenFilter;
  request.filterIndex = kSfxOpenFilterIndex;
  request.dir = DistributionFolder(state.AppName);
  request.mustExist = true;
  const QString archive = host.OpenFileName(request);
  if (archive.isEmpty()) return result;
  return MakeSfxExe(host, state, archive, archive, key);
}

SfxResult MakeSfxExe(DistributionHost& host, const InstallerState& state, const QString& archive, const QString& joined,
                     const SigningKey* key) {
  SfxResult result;
  const QString exeName = SfxExeName(archive);
  const QStringList dataDirs = ProductDataDirs(state.ExecutablePath);
  const QString stub = FindSfxStub(state.SourceDir, state.WinDir, dataDirs);
  // The EXE is made under a name of its own beside its place and takes that place only when it is
  // whole: a failure keeps the EXE of an earlier build. It is created under the normalised name;
  // an older EXE of another spelling goes when the new one is in place, so none carries an old
  // archive.
  result.exe = CopyTargetName(stub, exeName);
  const QString otherSpelling = HostPath(exeName);

  QString from;
  struct stat stubInfo {};
  const UniqueFd in = OpenSourceFile(stub, from, stubInfo);
  // Which step failed (its box and outcome), and why.
  std::optional<SfxOutcome> failed;
  QString why;
  const auto fill = [&](int out) {
    if (CopyFdContent(in.get(), out, stubInfo.st_size).end != BlockCopyEnd::Done) {
      failed = SfxOutcome::NoStub;
      return false;
    }
    if (key && !key->MarkStub(out, result.exe, why)) {
      failed = SfxOutcome::NotSigned;
      return false;
    }
    if (const std::optional<FileIoError> error = AppendFdBlocks(out, result.exe, joined)) {
      failed = SfxOutcome::AppendFailed;
      why = error->text();
      return false;
    }
    if (key && !key->AppendSignature(out, result.exe, result.exe, why)) {
      failed = SfxOutcome::NotSigned;
      return false;
    }
    return true;
  };
  // The EXE keeps the stub's permission bits: it is a program.
  const FileResult made = in.ok() ? ReplaceAt(result.exe, int(stubInfo.st_mode & 0777), fill)
                                  : FileResult{ENOENT, {}};
  if (!in.ok() || failed == SfxOutcome::NoStub) {
    // A stub that is there but cannot be copied is named by its path.
    host.Tell({box::kNoStub, TellKind::Warning,
               IsRegularFileAt(stub) ? stub : NoSfxStubText(SfxStubPlaces(state.SourceDir, state.WinDir, dataDirs))});
    result.outcome = SfxOutcome::NoStub;
    return result;
  }
  if (failed) {
    host.Tell({*failed == SfxOutcome::NotSigned ? box::kNotSigned : box::kArchiveNotAppended, TellKind::Error, why});
    result.outcome = *failed;
    return result;
  }
  if (!made.ok()) {
    host.Tell({box::kFileNotWritten, TellKind::Error, QStringLiteral("Unable to write file: ") + result.exe});
    result.outcome = SfxOutcome::AppendFailed;
    return result;
  }
  if (otherSpelling != result.exe && IsRegularFileAt(otherSpelling)) RemoveFileAt(otherSpelling);
  if (!IsRegularFileAt(result.exe)) {
    host.Tell({box::kExeNotMade, TellKind::Warning, result.exe});
    result.outcome = SfxOutcome::NotCreated;
    return result;
  }
  result.outcome = SfxOutcome::Created;
  if (host.Ask(RunQuestion(question::kSfxCreated, QStringLiteral("CREATED!\r\n\r\nTest EXE : \r\n\r\n") + result.exe,
                           MsgKind::Confirmation, mbYes | mbNo)) == mrYes)
    OpenDocument(result.exe, false, host);
  return result;
}
