// The installation run against cp -r on the same distribution, side by side in one run: a tree of
// 2,000 small files in 20 folders plus one 200 MB file, installed with FileDla=0 (the report log
// and the progress figure included, no window). Prints the best of three rounds each, the ratio,
// and the peak resident memory of this process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

constexpr qint64 kBigBytes = 200LL * 1024 * 1024;
constexpr int kSmallFiles = 2000;
constexpr int kFolders = 20;
constexpr int kRounds = 3;

// Answers the one question of a new installation and the closing box.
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString dist = dir.filePath(QStringLiteral("dist"));
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  QStringList outputList;
  qint64 total = 0;
  if (!WriteBenchTree(dist, kFolders, kSmallFiles, 1024, 15000, seed, outputList, total)) return 1;
  {
    // Written in pieces, so that the figure of peak memory below is the run's, not this file's.
    QFile big(dist + QStringLiteral("/big.bin"));
    if (!big.open(QIODevice::WriteOnly)) return 1;
    for (qint64 done = 0; done < kBigBytes; done += 1 << 20)
      if (big.write(Noise(1 << 20, seed)) != 1 << 20) return 1;
  }
  total += kBigBytes;
  outputList << QStringLiteral("-big.bin");
  QStringList setupLines = BuiltInSetupLines();
  WriteKey(setupLines, QStringLiteral("ApplicName"), QStringLiteral("Bench"));
  WriteFile(dist + QLatin1Char('/') + kSetupFileName, JoinTextLines(BuildSetupImage(setupLines, outputList)));

  Yes yes;
  SetDialogs(&yes);
  SetPauseSleeper([](int) {});  // FileDla=0 and no pauses: the copying itself is measured
  UseBenchSandbox(dir);

  double bestOurs = 1e9, bestCp = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    QDir(ours).removeRecursively();
    QDir(theirs).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {});

    InstallerState state;
    state.SourceDir = dist;
    state.ExecutablePath = dist + QStringLiteral("/Setup.exe");
    state.AppName = QStringLiteral("Bench");
    state.SpaceNeedKB = int(total / 1024);
    state.FileDelay = 0;
    Design design;
    PlainInstallView view(state);
    InstallChoices choices;
    choices.target = ours;
    QElapsedTimer t;
    t.start();
    LoadStartDesign(state, design);  // the start's load, as the program does it
    const InstallOutcome outcome = RunInstallation(state, design, choices, view).outcome;
    bestOurs = std::min(bestOurs, Seconds(t));
    if (outcome != InstallOutcome::Installed || !QFile::exists(ours + QStringLiteral("/big.bin"))) {
      std::fprintf(stderr, "bench_install: the installation did not complete (%s)\n", qPrintable(view.status));
      return 1;
    }
    QProcess::execute(QStringLiteral("sync"), {});
    t.restart();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("--preserve=mode,timestamps"),
                                                  dist, theirs}) != 0)
      return 1;
    bestCp = std::min(bestCp, Seconds(t));
    Report(QStringLiteral("c"));
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("install of %d files in %d folders + one 200 MB file (%.1f MB): %.3f s, cp -r %.3f s, ratio %.2f (aim <= 1.3)\n",
              kSmallFiles + 2, kFolders, double(total) / 1e6, bestOurs, bestCp, bestOurs / bestCp);
  std::printf("peak resident memory of the benchmark process: %.1f MB\n",
              double(usage.ru_maxrss) / 1024);
  SetDialogs(nullptr);
  return 0;
}
