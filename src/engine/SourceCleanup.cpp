#include "engine/SourceCleanup.h"

#include <QDir>
#include <QFile>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "core/InstallerState.h"
#include "core/RuntimeFiles.h"
#include "core/RunHost.h"
#include "engine/UninstallRules.h"
#include "engine/UninstallRun.h"
#include "platform/DeferredDelete.h"
#include "platform/SpecialFolders.h"

bool CleanUpSource(const InstallerState& s, const QStringList& lines, RunHost& v) {
  if (!UnpackedBySelfExtractor(s.SourceDir, GetTempDir())) return false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString name = SourceCleanupName(lines[i]);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
    // One file of that bare name in the source folder, never a folder or what a link points to.
    RemoveFileAt(HostPath(s.SourceDir + QLatin1Char('/') + name));
    v.SetStatus(QString::number(i));
  }
  // The running installer's runtime goes with it, and the unpacked folder with its last files
  // (the self-extractor removes the rest once the program has ended).
  const QString installerFiles = InstallerDeleteCommand(s.SourceDir) + RemoveEmptyDirCommand(s.SourceDir);
  DeleteBatchOptions batch;
  batch.testMode = s.testMode();
  batch.delaySeconds = DeferredDeleteDelay();
  if (s.UseRegRunOnce == 1)
    SetRunOnceValue(QStringLiteral("Korv_Del03"), installerFiles, true, RunOnceOptions{s.SourceDir, batch});
  else if (s.UseRegRunOnce == 0)
    RunDeleteBatch(QLatin1Char('b'), installerFiles, batch);
  return true;
}
