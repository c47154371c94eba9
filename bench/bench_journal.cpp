// What the installation journal costs: the installation run of 10,000 small files in 100 folders,
// the journal's own work for the same run alone (an entry before each folder and file, the
// identities after them, the trips to the disk and the finishing list), and cp -r of the same
// distribution. Prints the best of three rounds each and the journal's share of the run.
#include <sys/stat.h>

#include <QCoreApplication>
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
#include "engine/InstallJournal.h"
#include "engine/InstallRun.h"
#include "engine/JournalUndo.h"
#include "engine/PlainInstallView.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFolders = 100;
constexpr int kRounds = 3;

// Says yes to the installation's question; the closing box needs no answer.
class Yes : public UnansweredDialogs {
 public:
  int MessageDlg(const QString&, MsgKind, MsgButtons, const QStringList&) override { return mrYes; }

 protected:
  void Write(const QString&, const QString&, BoxIcon) override {}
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
  if (!WriteBenchTree(dist, kFolders, kFiles, 512, 4000, seed, outputList, total)) return 1;
  QStringList setupLines = BuiltInSetupLines();
  WriteKey(setupLines, QStringLiteral("ApplicName"), QStringLiteral("Bench"));
  WriteFile(dist + QLatin1Char('/') + kSetupFileName, JoinTextLines(BuildSetupImage(setupLines, outputList)));

  Yes yes;
  SetDialogs(&yes);
  SetPauseSleeper([](int) {});
  UseBenchSandbox(dir);

  double bestRun = 1e9, bestJournal = 1e9, bestCp = 1e9;
  double journalParts[3] = {};  // its start, the entries, its end
  for (int round = 0; round < kRounds; ++round) {
    // A registry of its own each round: the installation must not find the last round's one.
    qputenv("KORVEX_REGISTRY", dir.filePath(QStringLiteral("registry%1").arg(round)).toUtf8());
    const QString ours = dir.filePath(QStringLiteral("ours%1").arg(round));
    const QString theirs = dir.filePath(QStringLiteral("theirs%1").arg(round));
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
    if (RunInstallation(state, design, choices, view).outcome != InstallOutcome::Installed) {
      std::fprintf(stderr, "bench_journal: the installation did not complete (%s)\n", qPrintable(view.status));
      return 1;
    }
    bestRun = std::min(bestRun, Seconds(t));
    Report(QStringLiteral("c"));

    // The journal's part of such a run, alone: the same entries for another target.
    const QString other = dir.filePath(QStringLiteral("journal%1").arg(round));
    QDir().mkpath(other);
    struct stat st {};
    ::stat(QFile::encodeName(dist + QStringLiteral("/Setup.exe")).constData(), &st);
    QProcess::execute(QStringLiteral("sync"), {});
    // The places are made before the clock starts: the run has them at hand too.
    QList<PlacePath> files;
    for (int i = 0; i < kFiles; ++i)
      files.append({other, {QStringLiteral("dir%1").arg(i % kFolders), QStringLiteral("file%1.dat").arg(i)}});
    t.restart();
    InstallJournal journal;
    if (!journal.begin(other, QStringLiteral("Bench"), QString())) return 1;
    const double begun = Seconds(t);
    for (int f = 0; f < kFolders; ++f) journal.folderMade({other, {QStringLiteral("dir%1").arg(f)}});
    for (const PlacePath& file : files) {
      journal.fileMade(file);
      journal.madeAs(file, st);
    }
    const double entered = Seconds(t);
    if (!journal.sync() || !journal.finish()) return 1;
    if (Seconds(t) < bestJournal) {
      bestJournal = Seconds(t);
      journalParts[0] = begun;
      journalParts[1] = entered - begun;
      journalParts[2] = bestJournal - entered;
    }
    ForgetMadeList(other);

    QProcess::execute(QStringLiteral("sync"), {});
    t.restart();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("--preserve=mode,timestamps"),
                                                  dist, theirs}) != 0)
      return 1;
    bestCp = std::min(bestCp, Seconds(t));
  }
  std::printf("install of %d files in %d folders (%.1f MB): %.3f s, of which the journal %.3f s (%.1f %%, aim <= 5 %%); "
              "cp -r %.3f s\n",
              kFiles, kFolders, double(total) / 1e6, bestRun, bestJournal, 100.0 * bestJournal / bestRun, bestCp);
  std::printf("the journal's part: start %.1f ms, %d entries %.1f ms, end %.1f ms\n", journalParts[0] * 1e3,
              kFolders + 2 * kFiles, journalParts[1] * 1e3, journalParts[2] * 1e3);
  SetDialogs(nullptr);
  return 0;
}
