// Installing again over an installation (the update of an unchanged distribution) against
// cp -r over an existing copy: 10,000 files of at most 1 KB in 100 folders, installed once, then
// installed again into the same target with FileDla=0 (the report log and the progress figure
// included, no window), and copied again with cp over its copy; then the same with every file of
// the distribution newer, so that each one is replaced. Prints the best of three rounds each and
// the ratios.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bench/BenchData.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/StartFolder.h"
#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "core/Pause.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "engine/InstallRun.h"
#include "engine/PlainInstallView.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFolders = 100;
constexpr int kRounds = 3;

// Yes to the installation and to the update of the earlier one, OK to the closing box.
class Yes : public Dialogs {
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

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

bool Install(const QString& dist, const QString& target, qint64 total) {
  InstallerState state;
  state.SourceDir = dist;
  state.ExecutablePath = dist + QStringLiteral("/Setup.exe");
  state.AppName = QStringLiteral("Bench");
  state.SpaceNeedKB = int(total / 1024);
  state.FileDelay = 0;
  Design design;
  PlainInstallView view(state);
  InstallChoices choices;
  choices.target = target;
  LoadStartDesign(state, design);
  const InstallOutcome outcome = RunInstallation(state, design, choices, view).outcome;
  Report(QStringLiteral("c"));
  if (outcome == InstallOutcome::Installed) return true;
  std::fprintf(stderr, "bench_reinstall: the installation did not complete (%s)\n", qPrintable(view.status));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString dist = dir.filePath(QStringLiteral("dist"));
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  QStringList outputList;
  qint64 total = 0;
  if (!WriteBenchTree(dist, kFolders, kFiles, 24, 1001, seed, outputList, total)) return 1;
  QStringList setupLines = BuiltInSetupLines();
  WriteKey(setupLines, QStringLiteral("ApplicName"), QStringLiteral("Bench"));
  WriteFile(dist + QLatin1Char('/') + kSetupFileName, JoinTextLines(BuildSetupImage(setupLines, outputList)));

  Yes yes;
  SetDialogs(&yes);
  SetPauseSleeper([](int) {});  // FileDla=0 and no pauses: the copying itself is measured
  UseBenchSandbox(dir);

  const QString ours = dir.filePath(QStringLiteral("ours"));
  const QString theirs = dir.filePath(QStringLiteral("theirs"));
  const QStringList cp{QStringLiteral("-r"), QStringLiteral("--preserve=mode,timestamps"), dist + QStringLiteral("/."),
                       theirs};
  if (!Install(dist, ours, total) || QProcess::execute(QStringLiteral("cp"), cp) != 0) return 1;

  double bestOurs = 1e9, bestCp = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer t;
    t.start();
    if (!Install(dist, ours, total)) return 1;
    bestOurs = std::min(bestOurs, Seconds(t));
    QProcess::execute(QStringLiteral("sync"), {});
    t.restart();
    if (QProcess::execute(QStringLiteral("cp"), cp) != 0) return 1;
    bestCp = std::min(bestCp, Seconds(t));
  }
  std::printf("install again over %d files of at most 1 KB in %d folders (%.1f MB): %.3f s, cp -r over a copy %.3f s, "
              "ratio %.2f (aim <= 1.5)\n",
              kFiles + 1, kFolders, double(total) / 1e6, bestOurs, bestCp, bestOurs / bestCp);

  // Every file newer in the distribution: each one is replaced, its old one kept until the end.
  double bestReplaced = 1e9, bestCpReplaced = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const QDateTime later = QDateTime::currentDateTime().addSecs(10 * (round + 1));
    for (const QString& line : outputList) {
      QFile file(dist + QLatin1Char('/') + line.mid(1).replace(QLatin1Char('\\'), QLatin1Char('/')));
      if (!file.exists()) continue;  // "+SETUP.EXE" names Setup.exe without regard to case
      if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(later, QFileDevice::FileModificationTime)) return 1;
    }
    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer t;
    t.start();
    if (!Install(dist, ours, total)) return 1;
    bestReplaced = std::min(bestReplaced, Seconds(t));
    QProcess::execute(QStringLiteral("sync"), {});
    t.restart();
    if (QProcess::execute(QStringLiteral("cp"), cp) != 0) return 1;
    bestCpReplaced = std::min(bestCpReplaced, Seconds(t));
  }
  std::printf("install again with every file newer: %.3f s, cp -r over a copy %.3f s, ratio %.2f\n", bestReplaced,
              bestCpReplaced, bestReplaced / bestCpReplaced);
  SetDialogs(nullptr);
  return 0;
}
