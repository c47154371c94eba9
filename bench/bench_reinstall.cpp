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
#include "bench/BenchInstall.h"
#include "core/ReportLog.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFolders = 100;
constexpr int kRounds = 3;

// The run with its report log cleared after it, inside the figure.
bool Install(const QString& dist, const QString& target, qint64 total) {
  const bool installed = RunBenchInstall(dist, target, total, "bench_reinstall");
  ClearReport();
  return installed;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  BenchYes yes;
  BenchDistribution d;
  if (!dir.isValid() || !SetUpBenchInstall(dir, kFolders, kFiles, 24, 1001, yes, d)) return 1;
  const QString& dist = d.dist;
  const QStringList& outputList = d.outputList;
  const qint64 total = d.total;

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
