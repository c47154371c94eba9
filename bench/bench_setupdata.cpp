// Load plus save of a design of 50,000 output lines through the designer window's controls.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchDesign.h"
#include "core/Design.h"
#include "core/InstallerState.h"
#include "core/SetupData.h"
#include "designer/DesignForm.h"

// Writes a large design into a temporary folder, then repeatedly loads and saves it by calling the
// form's button handlers directly. The form works on the state and design objects declared here,
// so the result can be checked through them after the last round. Failed preparation or a wrong
// result exits with 1; a slow time does not.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  if (!WriteLargeDesign(dir.path(), 50000)) return 1;

  InstallerState state;
  state.SourceDir = dir.path();
  state.SaveDir = dir.path() + QLatin1Char('/');
  Design design;
  TDesignForm form(state, design);
  const int rounds = 5;
  double best = 1e9, bestLoad = 0, bestSave = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    form.LoadButton1Click();
    const double load = t.nsecsElapsed() / 1e6;
    form.SaveAllButton1Click();
    const double total = t.nsecsElapsed() / 1e6;
    // Both parts come from the round with the best total, so the printed figures add up.
    if (total < best) {
      best = total;
      bestLoad = load;
      bestSave = total - load;
    }
  }
  if (design.OutputList().size() != 50000 || state.AppName != QLatin1String("Application New")) {
    std::fprintf(stderr, "bench_setupdata: the design did not survive load and save\n");
    return 1;
  }
  std::printf("setup data, 50,000 output lines: load %.1f ms + save %.1f ms = %.1f ms (best of %d; aim < 100)\n",
              bestLoad, bestSave, best, rounds);
  return 0;
}
