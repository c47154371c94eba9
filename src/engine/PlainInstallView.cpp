#include "engine/PlainInstallView.h"

#include <QDir>

#include "base/HostPath.h"
#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/MessageBoxes.h"
#include "core/SetupData.h"

bool PlainInstallView::StopRequested() const { return state.StopRequest; }

void PlainInstallView::ReloadDesign() {
  QStringList fileLines;
  const QString file = HostPath(QDir(state.SourceDir).filePath(kSetupFileName));
  const ParsedSetup parsed = ReadTextFileLines(file, fileLines) ? ParseSetupLines(fileLines) : ParsedSetup{};
  setupLines = parsed.setupLines;
  outputList = parsed.outputList;
  if (parsed.good) {
    state.AppName = ReadKey(setupLines, QStringLiteral("Applicname"));
  } else {
    state.AppName = QStringLiteral("?");
    ErrorBox(QStringLiteral("ERROR in Setup Configuration !"));
  }
}

void PlainInstallView::SaveDesign() {
  const QString file = state.SaveDir + kSetupFileName;
  QString error;
  if (!WriteFileAtomic(file, SetupFileBytes(setupLines, outputList), &error))
    WarningBox(QStringLiteral("Unable to write file: ") + file + QStringLiteral("\r\n\r\n") + error);
}
