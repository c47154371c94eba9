/*
 * Loads and saves an installer view's design through real files without a window: the lists are
 * read from SourceDir and written to SaveDir.
 */
#include "support/ScriptedRunHost.h"

#include <QDir>

#include "base/HostPath.h"
#include "base/TextFile.h"
#include "core/MessageBoxes.h"
#include "core/SetupData.h"

void ScriptedInstallView::ReloadDesign() {
  QStringList fileLines;
  const QString file = HostPath(QDir(state.SourceDir).filePath(kSetupFileName));
  const ParsedSetup parsed = ReadTextFileLines(file, fileLines) ? ParseSetupLines(fileLines) : ParsedSetup{};
  // Both lists are replaced even when parsing failed, so no lines of an earlier design survive a
  // bad reload.
  setupLines = parsed.setupLines;
  outputList = parsed.outputList;
  if (parsed.good) {
    state.AppName = ReadKey(setupLines, QStringLiteral("Applicname"));
  } else {
    state.AppName = QStringLiteral("?");
    ErrorBox(QStringLiteral("ERROR in Setup Configuration !"));
  }
}

void ScriptedInstallView::SaveDesign() {
  // Joined without a separator, so SaveDir has to end in one.
  WriteFileAtomic(state.SaveDir + kSetupFileName, JoinTextLines(BuildSetupImage(setupLines, outputList)));
}
