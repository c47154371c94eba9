// Showing the designer window on a design of 50,000 output lines: the showing loads the design
// into the window's controls and fills the status line.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include <sys/resource.h>

#include "bench/BenchDesign.h"
#include "core/Design.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "designer/DesignForm.h"

// Saves a design of 50,000 lines to a scratch folder, points the state at that folder and times
// how long the form takes to show it. The Design object starts without these lines, so finding all
// of them in it afterwards, and their number in the label, proves that the showing loaded the
// file. The first showing is reported apart from the best, as it also bears one-time costs.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  if (!WriteLargeDesign(dir.path(), 50000)) return 1;

  InstallerState state;
  state.SourceDir = dir.path();
  state.SaveDir = dir.path() + QLatin1Char('/');
  QDir::setCurrent(dir.path());
  Design design;
  TDesignForm form(state, design);
  const int rounds = 5;
  double first = 0, best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    form.show();
    // Handles the pending window events inside the timed span; hiding and its events come after
    // the clock is read.
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (r == 0) first = ms;
    best = std::min(best, ms);
    form.hide();
    QApplication::processEvents();
  }
  if (design.OutputList().size() != 50000 || form.DoWhatLabel1->text() != QLatin1String("Out.lines: 50000")) {
    std::fprintf(stderr, "bench_designshow: the design was not shown (%s)\n", qPrintable(form.DoWhatLabel1->text()));
    return 1;
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("designer shown on 50,000 output lines: first %.1f ms, best %.1f ms of %d (aim < 500)\n", first, best,
              rounds);
  std::printf("peak resident memory of the benchmark process: %.1f MB\n", double(usage.ru_maxrss) / 1024);
  return 0;
}
