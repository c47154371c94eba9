#pragma once
// The installation benchmarks' common part: a distribution's design, the answers of a user who
// says yes to everything, and one installation run without a window (FileDla=0, no pauses).
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

#include "bench/BenchData.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/Dialogs.h"
#include "core/InstallChoices.h"
#include "core/StartFolder.h"
#include "core/InstallerState.h"
#include "core/Pause.h"
#include "core/SetupData.h"
#include "engine/InstallRun.h"
#include "engine/PlainInstallView.h"

// Yes to the installation and to the update of an earlier one, OK to every box.
class BenchYes : public Dialogs {
 public:
  int MessageBox(const QString&, const QString&, BoxIcon, BoxButtons) override { return mrOk; }
  int MessageDlg(const QString&, MsgKind, MsgButtons, const QStringList&) override { return mrYes; }
  bool InputQuery(const QString&, const QString&, QString&) override { return false; }
  QString OpenFileName(const FileDialogRequest&) override { return {}; }
  QString SaveFileName(const FileDialogRequest&) override { return {}; }
  QString BrowseFolder(const QString&, const QString&, bool) override { return {}; }
  QColor PickColor(const QColor&, const QList<QColor>&) override { return {}; }
  int ShowModal(QWidget*) override { return mrOk; }
};

inline double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// The design of the product "Bench" in the distribution folder `dist`: the built-in setup lines
// with `outputList`.
inline bool WriteBenchDesign(const QString& dist, const QStringList& outputList) {
  QStringList setupLines = BuiltInSetupLines();
  WriteKey(setupLines, QStringLiteral("ApplicName"), QStringLiteral("Bench"));
  return WriteFile(dist + QLatin1Char('/') + kSetupFileName, JoinTextLines(BuildSetupImage(setupLines, outputList)));
}

// Answers with `yes` and leaves out the pauses, so that the copying itself is measured.
inline void AnswerBenchRuns(BenchYes& yes) {
  SetDialogs(&yes);
  SetPauseSleeper([](int) {});
}

// The distribution of an installation benchmark: a tree of WriteBenchTree in `dir`/dist with its
// design, the installer answering yes and keeping its stores in `dir`.
struct BenchDistribution {
  QString dist;
  QStringList outputList;
  qint64 total = 0;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
};
inline bool SetUpBenchInstall(const QTemporaryDir& dir, int folders, int files, int minBytes, int spreadBytes,
                              BenchYes& yes, BenchDistribution& d) {
  d.dist = dir.filePath(QStringLiteral("dist"));
  if (!WriteBenchTree(d.dist, folders, files, minBytes, spreadBytes, d.seed, d.outputList, d.total) ||
      !WriteBenchDesign(d.dist, d.outputList))
    return false;
  AnswerBenchRuns(yes);
  UseBenchSandbox(dir);
  return true;
}

// Installs the distribution `dist` (`total` bytes) into `target`, as the product `name` when one
// is given (else as its design names it); false, with what the run said on standard error under
// the name `bench`, when it did not complete.
inline bool RunBenchInstall(const QString& dist, const QString& target, qint64 total, const char* bench,
                            const QString& name = {}) {
  InstallerState state;
  state.SourceDir = dist;
  state.ExecutablePath = dist + QStringLiteral("/Setup.exe");
  state.AppName = QStringLiteral("Bench");
  state.SpaceNeedKB = int(total / 1024);
  state.FileDelay = 0;
  Design design;
  PlainInstallView view(state);
  view.dialogs = &dialogs();
  InstallChoices choices;
  choices.target = target;
  LoadStartDesign(state, design);  // the start's load, as the program does it
  if (!name.isEmpty()) state.AppName = name;
  if (RunInstallation(state, design, choices, view).outcome == InstallOutcome::Installed) return true;
  std::fprintf(stderr, "%s: the installation did not complete (%s)\n", bench, qPrintable(view.status));
  return false;
}
