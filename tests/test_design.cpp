// The design in memory without any window: what its observer hears, the facts an installation
// reads from it, and its load and save of setdata.ezz.
#include <QDir>
#include <QFile>

#include "base/TextFile.h"
#include "core/Design.h"
#include "core/InstallerState.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "core/StartFolder.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

namespace {

// Every notification as a word, so a test states what a view would have redrawn.
class Recorder : public DesignObserver {
 public:
  QStringList events;
  void SetupLinesChanged() override { events << "setup"; }
  void OutputListReset() override { events << "reset"; }
  void OutputLineChanged(qsizetype i) override { events << "line " + QString::number(i); }
  void OutputLineAppended(qsizetype i) override { events << "append " + QString::number(i); }
  void OutputLinesRemoved(const QList<qsizetype>& indexes) override {
    QStringList numbers;
    for (qsizetype i : indexes) numbers << QString::number(i);
    events << "remove " + numbers.join(',');
  }
};

QByteArray Image(const QStringList& setup, const QStringList& list) { return JoinTextLines(BuildSetupImage(setup, list)); }

}  // namespace

TEST(Design, ObserverHearsWhatChangedAndNothingElse) {
  Design design;
  EXPECT_EQ(design.SetupLines(), BuiltInSetupLines());
  EXPECT_EQ(design.OutputList(), BuiltInOutputList());
  Recorder seen;
  design.SetObserver(&seen);

  design.AppendOutputLine("-a");
  design.SetOutputLine(2, "-b");
  design.SetOutputLine(2, "-b");   // unchanged: nothing to redraw
  design.SetOutputLine(9, "-x");   // out of range: ignored
  design.SetKey("Ver", "2.0");
  design.SetKey("Ver", "2.0");     // unchanged
  design.RemoveOutputLines({0, 2, 0, 7});
  EXPECT_EQ(seen.events, (QStringList{"append 2", "line 2", "setup", "remove 2,0"}));
  EXPECT_EQ(design.OutputList(), QStringList{"-SETDATA.EZZ"});
  EXPECT_EQ(design.Key("VER"), "2.0");

  // A large share of a long list is taken out in one pass, in the same order of notice.
  QStringList many;
  for (int i = 0; i < 300; ++i) many << QString("-f%1").arg(i);
  design.SetOutputList(many);
  QList<qsizetype> odd;
  for (qsizetype i = 1; i < 300; i += 2) odd << i;
  seen.events.clear();
  design.RemoveOutputLines(odd);
  ASSERT_EQ(seen.events.size(), 1);
  EXPECT_TRUE(seen.events[0].startsWith("remove 299,297,")) << qPrintable(seen.events[0]);
  ASSERT_EQ(design.OutputList().size(), 150);
  EXPECT_EQ(design.OutputList()[1], "-f2");
  EXPECT_EQ(design.OutputList().last(), "-f298");
  design.SetObserver(nullptr);
}

// The application name is read strictly, as the designer reads keys; the product facts and the
// lock as the installer's start-up reads the file (blanks around keys and values do not count).
TEST(Design, FactsOfAnInstallation) {
  Design design;
  design.SetSetupLines({"[main]", "ApplicName= Demo ", " Ver = 2.5 ", "Producer=Acme Ltd.", "Locked= 1"});
  EXPECT_EQ(design.AppName(), " Demo ");
  const ProductFacts facts = design.Product();
  EXPECT_EQ(facts.version, "2.5");
  EXPECT_EQ(facts.publisher, "Acme Ltd.");
  EXPECT_EQ(facts.homePage, "?");
  EXPECT_TRUE(design.Locked());
  design.SetKey("Locked", "0");
  EXPECT_FALSE(design.Locked());
  design.SetKey("Locked", "yes");  // not a number: not locked, as the start-up reads it
  EXPECT_FALSE(design.Locked());
}

class DesignFileTest : public SandboxTest {};

TEST_F(DesignFileTest, LoadCompletesKeysAndNeverWritesSave) {
  Design design;
  // Missing: the design in memory stays.
  design.SetOutputList({"-kept"});
  EXPECT_EQ(design.Load(path("setdata.ezz")), DesignLoad::Missing);
  EXPECT_EQ(design.OutputList(), QStringList{"-kept"});
  EXPECT_FALSE(QFile::exists(path("setdata.ezz")));

  // Good: both lists replaced, the built-in keys completed after the design's own.
  writeFile("setdata.ezz", Image({"[main]", "ApplicName=Demo", "", "Custom=1"}, {"+SETUP.EXE", "-a.txt"}));
  EXPECT_EQ(design.Load(path("SETDATA.EZZ")), DesignLoad::Loaded);
  EXPECT_EQ(design.OutputList(), (QStringList{"+SETUP.EXE", "-a.txt"}));
  EXPECT_EQ(design.SetupLines().mid(0, 4), (QStringList{"[main]", "ApplicName=Demo", "", "Custom=1"}));
  EXPECT_EQ(design.Key("Def_Group"), "Application");

  // Saved: blank setup lines dropped, in the design and in the file.
  ASSERT_TRUE(design.Save(path("setdata.ezz")));
  EXPECT_FALSE(design.SetupLines().contains(""));
  EXPECT_EQ(readFile("setdata.ezz"), Image(design.SetupLines(), design.OutputList()));

  // Not a design: the built-in one, reported as bad.
  writeFile("setdata.ezz", "not a design");
  EXPECT_EQ(design.Load(path("setdata.ezz")), DesignLoad::Bad);
  EXPECT_EQ(design.SetupLines(), BuiltInSetupLines());
  EXPECT_EQ(design.OutputList(), BuiltInOutputList());
  EXPECT_EQ(readFile("setdata.ezz"), "not a design");

  const Outcome failed = design.Save(path("no/such/setdata.ezz"));
  EXPECT_FALSE(failed);
  EXPECT_NE(failed.code(), 0);
  EXPECT_FALSE(failed.message().isEmpty());
}

// One start of a folder: the design loaded, its settings read once and put into the state. The
// application name is the design's own line; a design without one has an empty name (the line
// the load adds is the designer's default) until it is saved.
TEST_F(DesignFileTest, StartFolderLoadsTheDesignAndAppliesItsSettings) {
  struct Case {
    const char* what;
    QStringList setupLines;
    QString appName;
  } cases[] = {
      {"named", {"[main]", "ApplicName=Demo", " SpaceNeed = $10 ", "Def_Path=<PF>\\Demo", "All_Users=1"}, "Demo"},
      {"without a name", {"[main]", "SpaceNeed=16", "Def_Path=<PF>\\Demo", "All_Users=1"}, ""},
      {"named by a blank", {"[main]", "ApplicName= ", "SpaceNeed=16", "Def_Path=<PF>\\Demo", "All_Users=1"}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("dist/setdata.ezz", Image(c.setupLines, {"+SETUP.EXE"}));
    InstallerState started;
    Design design;
    const FolderStart start = StartFolder(started, design, path("dist") + "/");
    ASSERT_EQ(start.load, DesignLoad::Loaded);
    EXPECT_EQ(start.setupFile, path("dist/setdata.ezz"));
    EXPECT_EQ(started.SourceDir, path("dist"));
    EXPECT_EQ(started.SaveDir, path("dist") + "/");
    EXPECT_EQ(started.AppName, c.appName);
    EXPECT_EQ(design.AppName(), c.appName);
    EXPECT_EQ(start.settings.applicName, c.appName);
    EXPECT_EQ(started.SpaceNeedKB, 16);
    EXPECT_EQ(started.AllUsersMode, 1);
    EXPECT_EQ(start.settings.defPath, "<PF>\\Demo");
    // Every key is there after the load; saved, the added name is the design's.
    EXPECT_EQ(design.Key("ApplicName"), c.appName.isEmpty() ? "Application New" : c.appName);
    ASSERT_TRUE(design.Save(path("dist/setdata.ezz")));
    EXPECT_EQ(design.AppName(), design.Key("ApplicName"));
  }

  // No design, or none that loads: the name says so, and nothing else is taken.
  InstallerState started;
  Design design;
  EXPECT_EQ(StartFolder(started, design, path("nowhere")).load, DesignLoad::Missing);
  EXPECT_EQ(started.AppName, "?");
  writeFile("bad/setdata.ezz", "ApplicName=NoSection\r\nSpace_Need=5\r\n");
  EXPECT_EQ(StartFolder(started, design, path("bad")).load, DesignLoad::Bad);
  EXPECT_EQ(started.AppName, "?");
  EXPECT_EQ(started.SpaceNeedKB, 0);
}

// A run's load: the application name from a good design, "?" and the error box otherwise; its
// save goes to SaveDir and takes the name from what it saved.
TEST_F(DesignFileTest, RunsLoadAndSaveThroughTheState) {
  Design design;
  DialogsRunHost host;
  state.SourceDir = path("dist");
  writeFile("dist/setdata.ezz", Image({"[main]", "ApplicName=Demo"}, {"+SETUP.EXE"}));
  EXPECT_TRUE(ReloadDesign(design, state, host));
  EXPECT_EQ(state.AppName, "Demo");
  EXPECT_TRUE(dlg.shown.empty());

  QFile::remove(path("dist/setdata.ezz"));
  dlg.expect(box::kBadSetupData);
  EXPECT_FALSE(ReloadDesign(design, state, host));
  EXPECT_EQ(state.AppName, "?");
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().text, "ERROR in Setup Configuration !  ");
  EXPECT_FALSE(QFile::exists(path("dist/setdata.ezz")));  // a run never writes a missing design

  design.SetKey("ApplicName", "Saved");
  QDir().mkpath(path("inst"));
  state.SaveDir = path("inst") + "/";
  EXPECT_TRUE(SaveDesign(design, state, host));
  EXPECT_EQ(state.AppName, "Saved");
  EXPECT_EQ(readFile("inst/setdata.ezz"), Image(design.SetupLines(), design.OutputList()));
}
