// Save All of a design of 50,000 output lines whose files lie on disk: ordering, the size check
// and the plain save, through the designer window's controls; also the two rules alone.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <random>

#include "bench/BenchData.h"
#include "core/Design.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "design/OutputOrder.h"
#include "design/SizeCheck.h"
#include "designer/DesignForm.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;

  // 50,000 lines: the installer's two, folder lines and files in 500 folders, every tenth an icon
  // line, every files' name written in another case than on disk half of the time.
  constexpr int kLines = 50000;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  WriteFile(dir.filePath("Setup.exe"), Noise(4096, seed));
  WriteFile(dir.filePath("setdata.ezz"), Noise(1024, seed));
  QStringList list = BuiltInOutputList();
  for (int folder = 0; list.size() < kLines; ++folder) {
    const QString sub = QStringLiteral("data/sub%1").arg(folder);
    QDir(dir.path()).mkpath(sub);
    list << QStringLiteral("\\.data\\sub%1").arg(folder);
    for (int i = 0; i < 99 && list.size() < kLines; ++i) {
      const QString name = QStringLiteral("file%1.%2").arg(i).arg(i % 10 ? "dat" : "txt");
      WriteFile(dir.path() + QLatin1Char('/') + sub + QLatin1Char('/') + name, Noise(64 + (i % 7) * 8, seed));
      const QString listed = i % 2 ? name.toUpper() : name;
      list << (i % 10 ? QStringLiteral("-data\\sub%1\\%2") : QStringLiteral("+data\\sub%1\\%2,Item %2")).arg(folder).arg(listed);
    }
  }
  std::mt19937 shuffle(7);
  std::shuffle(list.begin(), list.end(), shuffle);

  InstallerState state;
  state.SourceDir = dir.path();
  state.SaveDir = dir.path() + QLatin1Char('/');
  Design design;
  TDesignForm form(state, design);
  QDir::setCurrent(dir.path());

  const int rounds = 5;
  double best = 1e9, bestOrder = 0, bestCheck = 0, bestSave = 0, first = 0;
  for (int r = 0; r < rounds; ++r) {
    design.SetOutputList(list);  // unsorted every round
    QElapsedTimer t;
    t.start();
    form.OrderButtonClick(Sender::Code);
    const double order = t.nsecsElapsed() / 1e6;
    form.CheckSizeButton1Click(Sender::Code);
    const double check = t.nsecsElapsed() / 1e6;
    if (!form.SaveSetupFile()) return 1;
    const double total = t.nsecsElapsed() / 1e6;
    if (r == 0) first = total;
    if (total < best) {
      best = total;
      bestOrder = order;
      bestCheck = check - order;
      bestSave = total - check;
    }
  }
  const QString spaceNeed = ReadKey(design.SetupLines(), QStringLiteral("SpaceNeed"));
  if (design.OutputList().size() != kLines || design.OutputList().first() != QLatin1String("+SETUP.EXE") ||
      spaceNeed.toLongLong() < 3000 || design.OutputList().join(QLatin1Char('\n')).contains(QLatin1String(", ??"))) {
    std::fprintf(stderr, "bench_designsave: the design did not come through ordering and the size check intact\n");
    return 1;
  }
  std::printf("design Save All, 50,000 lines on disk: order %.1f ms + size check %.1f ms + save %.1f ms = %.1f ms "
              "(best of %d, first %.1f; aim < 300)\n",
              bestOrder, bestCheck, bestSave, best, rounds, first);

  // The rules alone, without the list control.
  double bestRules = 1e9;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    const OrderedOutputList ordered = OrderOutputList(list);
    const SizeCheckResult checked = CheckOutputListSizes(ordered.list, dir.path());
    bestRules = std::min(bestRules, t.nsecsElapsed() / 1e6);
    if (!checked.missing.isEmpty()) return 1;
  }
  std::printf("order + size check alone: %.1f ms (best of %d); peak RSS %.1f MB\n", bestRules, rounds, PeakRssMB());

  // How ordering grows with the list: the same lines repeated under other folder names, measured
  // in CPU time (a busy machine stretches wall time), best of three; the slope of log time over
  // log size is 1 for linear growth and about 1.1 for a sort.
  QList<double> sizes, times;
  for (int copies : {1, 2, 4, 8}) {
    QStringList big;
    for (int c = 0; c < copies; ++c)
      for (const QString& line : list) big << QString(line).replace(QStringLiteral("data\\"), QStringLiteral("d%1\\").arg(c));
    double bestOrder = 1e9;
    for (int r = 0; r < 3; ++r) {
      const double start = CpuMs();
      const OrderedOutputList ordered = OrderOutputList(big);
      bestOrder = std::min(bestOrder, CpuMs() - start);
      if (ordered.list.size() != big.size()) return 1;
    }
    sizes << big.size();
    times << bestOrder;
    std::printf("order of %lld lines: %.1f ms CPU\n", qlonglong(big.size()), bestOrder);
  }
  std::printf("order growth, log-log slope from %lld to %lld lines: %.2f\n", qlonglong(sizes.first()),
              qlonglong(sizes.last()), std::log(times.last() / times.first()) / std::log(sizes.last() / sizes.first()));
  return 0;
}
