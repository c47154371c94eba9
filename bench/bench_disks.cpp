// The disk command on 10,000 small files against cp of the same files: the split with its
// look-ahead, the disk folders and the copies, side by side with one cp process copying the
// files into one folder. Three rounds each, alternating; the best round counts.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bench/BenchData.h"
#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "core/Design.h"
#include "core/SetupKeys.h"
#include "core/Dialogs.h"
#include "distrib/DiskRun.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kRounds = 3;
constexpr int kDiskKB = 16 * 1024;  // about ten disks for the data below

// The run calls back into this view to order and save the design and to ask or tell the user;
// questions and messages are passed on to the shared dialogs.
class BenchDiskView : public DiskRunHost {
 public:
  explicit BenchDiskView(Design& design) : design(design) {}
  // A reference to the very design handed to the run, so SaveDesign writes the current state; the
  // design must outlive the view.
  Design& design;
  // Must be set before the first SaveDesign, which writes to this path.
  QString designFile;
  // Ordering is left empty, so this callback adds no work to the measured time.
  void OrderOutputList() override {}
  bool SaveDesign() override { return design.Save(designFile).ok(); }

 protected:
  int Answer(const RunQuestion& question) override { return dialogs().Ask(question); }
  void Show(const RunMessage& message) override { dialogs().Tell(message); }
};

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Source files, disks and cp's copy all go below this one folder, so both sides work in the same
  // place.
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/korvex-bench-disks-XXXXXX"));
  if (!work.isValid()) return 1;
  const QString root = work.path();
  // The disks go below $HOME/SET_OUT: keep them in the scratch folder.
  qputenv("HOME", QFile::encodeName(root));
  const QString design = root + QStringLiteral("/design");
  QDir(root).mkdir(QStringLiteral("design"));

  uint64_t seed = 0x9e3779b97f4a7c15ULL;
  Design theDesign;
  BenchDiskView view(theDesign);
  view.designFile = design + QStringLiteral("/setdata.ezz");
  theDesign.SetKey(setup_key::kApplicName, QStringLiteral("Bench"));
  theDesign.SetKey(setup_key::kSourceSize, QString::number(kDiskKB));
  const QStringList designList{QStringLiteral("+SETUP.EXE"), QStringLiteral("-SETDATA.EZZ")};
  QStringList list = designList;
  qint64 bytes = 0;
  if (!WriteFile(design + QStringLiteral("/Setup.exe"), Noise(64 * 1024, seed))) return 1;
  for (int i = 0; i < kFiles; ++i) {
    // 7919 is odd and so shares no factor with 32768, which makes all 10,000 sizes differ. For i =
    // 5, 39595 % 32768 = 6827, giving 7339 bytes.
    const qint64 size = 512 + (i * 7919) % (32 * 1024);  // 0.5 to 32.5 KB
    const QString name = QStringLiteral("f%1.dat").arg(i, 5, 10, QLatin1Char('0'));
    if (!WriteFile(design + QLatin1Char('/') + name, Noise(size, seed))) return 1;
    list << QStringLiteral("-") + name;
    bytes += size;
  }
  theDesign.SetOutputList(list);
  // Puts the setup file on disk before any clock starts; the list names it and cp copies it too.
  if (!view.SaveDesign()) return 1;

  InstallerState state;
  state.SourceDir = design;
  const QString out = root + QStringLiteral("/SET_OUT");
  const QString cpDir = root + QStringLiteral("/cp");
  double ours = 1e30, theirs = 1e30;
  int disks = 0;
  for (int round = 0; round < kRounds; ++round) {
    QDir(out).removeRecursively();
    // The run gets the design by reference, so each round starts again from the full list.
    theDesign.SetOutputList(list);
    QElapsedTimer t;
    t.start();
    const DiskRunResult r = MakeDistributionDisks(state, theDesign, view);
    // Taken before the outcome is checked, but a failed run ends the program, so its time is never
    // printed.
    ours = std::min(ours, Seconds(t));
    if (r.outcome != DiskRunOutcome::Created) {
      std::fprintf(stderr, "bench_disks: the disk command failed\n");
      return 1;
    }
    disks = r.disks;

    QDir(cpDir).removeRecursively();
    QDir(root).mkdir(QStringLiteral("cp"));
    t.restart();
    // The trailing "/." copies the folder's contents straight into the empty folder made above.
    // The time includes starting the cp process.
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("-R"),
                                                 design + QStringLiteral("/."), cpDir}) != 0) {
      std::fprintf(stderr, "bench_disks: cp failed\n");
      return 1;
    }
    theirs = std::min(theirs, Seconds(t));
  }
  QDir(out).removeRecursively();
  QDir(cpDir).removeRecursively();

  struct rusage usage {};
  // Counts this process alone, from its start and with the making of the test data, but not the cp
  // child.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("bench_disks (best of %d rounds, %d files, %.1f MB, disks of %d kB, data below %s)\n", kRounds, kFiles,
              bytes / 1048576.0, kDiskKB, qPrintable(QDir::tempPath()));
  std::printf("  disk command    %8.3f s  (%d disks)\n", ours, disks);
  std::printf("  cp              %8.3f s  (one process, one folder)\n", theirs);
  // Divides the two best times, which may come from different rounds.
  std::printf("  ratio disk command / cp: %.2f (above 1: slower than cp)\n", ours / theirs);
  std::printf("  peak RSS: %ld kB\n", usage.ru_maxrss);
  return 0;
}
