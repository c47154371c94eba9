#pragma once
// The ZIP distribution: every file the output list copies, packed from the design folder into one
// archive by the external zip program, which runs detached through a one-line script while the
// designer polls for the finished archive.
#include <QString>
#include <QStringList>

#include <optional>

class Design;

#include "core/InstallerState.h"
#include "distrib/DistributionHost.h"

// Working files in the design folder, all removed when the command ends.
inline const QString kZipListFile = QStringLiteral("#Set_up.lis");
inline const QString kZipScriptFile = QStringLiteral("#Del_me2.sh");
inline const QString kZipReportFile = QStringLiteral("#Report.txt");
// The runtime's names, packed with their folders whatever the sub-folder option says.
inline const QString kZipRuntimeListFile = QStringLiteral("#Set_rt.lis");
inline const QString kZipProgramName = QStringLiteral("KXZIP32.EXE");
inline const QString kZipFilter = QStringLiteral("ZIP files (*.zip)|*.zip");
// Milliseconds between two "not yet finished" questions.
inline constexpr int kZipWaitMs = 2800;

// The proposed archive name: the first five characters of the application name without blanks
// at their two ends, the version with every "." as "_", and ".zip" ("Application New", "1.00"
// give "Appli1_00.zip").
QString ProposedZipName(const QString& appName, const QString& version);
// The name a copy line puts into the list, relative to `sourceDir` with "/" between folders and
// the letter case of the file found: the line's path when that file exists, else its bare name.
// It holds no "." or empty folder name (zip would store them, and the stub refuses such entries).
// `found` tells whether the name exists below `sourceDir`. Empty when the line's path climbs with
// ".." or holds a control character, a line break or a NUL (StoredNameClimbs, HasControlCharacter):
// such a name is never packed (zip reads its list by lines, and the system a name up to a NUL).
QString ZipListName(const QString& sourceDir, const QString& line, bool* found = nullptr);
// The zip program: sourceDir/KXZIP32.EXE, else winDir/KXZIP32.EXE, else "zip" when PATH has it;
// empty when there is none.
QString FindZipProgram(const QString& sourceDir, const QString& winDir);
// The script line that packs the listed files: the program, " -o -X " (with sub-folders) or
// " -j -o -X ", the archive, "-@" reading the names from the list file, and its messages into the
// report file. Every path is quoted for /bin/sh.
QString ZipCommandLine(const QString& zipProgram, bool withSubdirs, const QString& archive);

// The script line of the command: ZipCommandLine into `archive` + ".part" beside the archive, with
// the names of the runtime beside Setup.exe in the same list, then the whole renamed to `archive`
// when zip ended well: the archive appears only when it is complete, and a failed run keeps the
// earlier one. Without sub-folders the runtime still needs its folders: it is added (listed in
// kZipRuntimeListFile) with them before the rename.
QString ZipScriptLine(const QString& zipProgram, bool withSubdirs, const QString& archive, bool withRuntime);

// The whole script: zip's DOS dates in UTC (they stand in the archive without a zone), then
// ZipScriptLine. A shell script ends its lines with a line feed alone.
QString ZipScriptText(const QString& zipProgram, bool withSubdirs, const QString& archive, bool withRuntime);

enum class ZipOutcome {
  Cancelled,       // the user cancelled the file dialog
  NoZipProgram,    // the warning "KXZIP32.EXE" was shown
  MissingDeclined, // the user declined to go on without the missing files
  Created,         // the archive is there
  NotCreated,      // the user stopped waiting and no archive is there
  IoError,         // the design folder or the list file could not be used
  NoRuntime,       // the runtime beside Setup.exe could not be made (the error box named why)
};

struct ZipResult {
  ZipOutcome outcome = ZipOutcome::Cancelled;
  QString archive;  // the archive chosen, empty when cancelled before
};

// The ZIP command on the design, packing the files with their folders when `withSubdirs` is set
// (else flat). Sets state.AppName from the design; the user is reached through `host` alone. The
// zip program is `zipProgram` when given (empty: there is none), else FindZipProgram's. A failed
// run keeps the earlier archive, and its box says why the zip program made none.
ZipResult RunZipDistribution(DistributionHost& host, InstallerState& state, const Design& design, bool withSubdirs,
                             const std::optional<QString>& zipProgram = std::nullopt);
