// The disk command: the disk capacity, the split with its look-ahead, the folders and copies it
// makes in the sandbox, its failures, and an installation from the disks it made.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "base/ControlText.h"
#include "base/TextFile.h"
#include "core/Design.h"
#include "core/StartFolder.h"
#include "core/ReportLog.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "distrib/DiskRun.h"
#include "distrib/DiskSplit.h"
#include "engine/InstallRun.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"
#include "platform/PlaceFiles.h"

namespace {

constexpr qint64 kK = 1024;

// The split over made-up sizes: every name in `sizes` is a file, everything else is missing.
struct FakeFiles {
  std::map<QString, qint64> sizes;
  DiskSizeOf sizeOf() const {
    return [this](const QString& name) {
      const auto it = sizes.find(name);
      return it == sizes.end() ? qint64(-1) : it->second;
    };
  }
};

// "disk:name" for each file step, "new:n" for each new disk, "error:text" for each error.
QStringList Describe(const std::vector<DiskStep>& steps) {
  QStringList out;
  for (const DiskStep& s : steps) {
    if (s.kind == DiskStep::Kind::NewDisk) out << QStringLiteral("new:%1").arg(s.disk);
    if (s.kind == DiskStep::Kind::File) out << QStringLiteral("%1:%2").arg(s.disk).arg(s.name);
    if (s.kind == DiskStep::Kind::Error) out << QStringLiteral("error:") + s.error;
  }
  return out;
}

}  // namespace

TEST(DiskCapacity, SourceSizeValues) {
  struct Case {
    const char* value;
    std::optional<qint64> kb;
  } cases[] = {
      {"1440", 1440},   {"  1440", 1440},      {"$5A0", 1440}, {"$5a0", 1440},     {"0x5A0", 1440},
      {"0", 100000},    {"00", 100000},        {"+7", 7},      {"2147483647", 2147483647LL},
      {"", std::nullopt}, {" ", std::nullopt}, {"$", std::nullopt}, {"1440 ", std::nullopt},
      {"14x", std::nullopt}, {"1.44", std::nullopt}, {"abc", std::nullopt}, {"-1", std::nullopt},
      {"2147483648", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DiskCapacityKB(c.value), c.kb) << c.value;
}

TEST(DiskSplit, CopyLinesAndTheirNames) {
  EXPECT_EQ(DiskLineName("+Docs\\Manual.pdf,User manual^"), "Docs\\Manual.pdf");
  EXPECT_EQ(DiskLineName("-plain.txt"), "plain.txt");
  EXPECT_EQ(StoredFileName(DiskLineName("+Docs\\sub/Manual.pdf,Manual")), "Manual.pdf");
}

// Capacity 1000 kB, A 600, B 500, C 300 after the installer and the design: C is brought forward
// onto disk 1 and B starts disk 2; the list shows C before B.
TEST(DiskSplit, LaterFileFillsTheDisk) {
  FakeFiles f{{{"SETUP.EXE", 40 * kK}, {"SETDATA.EZZ", 2 * kK}, {"A", 600 * kK}, {"B", 500 * kK}, {"C", 300 * kK}}};
  QStringList list{"+SETUP.EXE", "-SETDATA.EZZ", "-A", "-B", "-C"};
  const auto steps = PlanDiskSplit(list, 1000 * kK, f.sizeOf());
  EXPECT_EQ(Describe(steps), (QStringList{"new:1", "1:SETUP.EXE", "1:SETDATA.EZZ", "1:A", "1:C", "new:2", "2:B"}));
  EXPECT_EQ(list, (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-A", "-C", "-B"}));
  EXPECT_EQ(steps[4].line, 3);
  EXPECT_EQ(steps[4].broughtFrom, 4);
}

// The runtime that travels with Setup.exe takes its room on the first disk before any file.
TEST(DiskSplit, RoomTakenOnTheFirstDisk) {
  FakeFiles f{{{"SETUP.EXE", 40 * kK}, {"SETDATA.EZZ", 2 * kK}, {"A", 600 * kK}, {"B", 500 * kK}, {"C", 300 * kK}}};
  QStringList list{"+SETUP.EXE", "-SETDATA.EZZ", "-A", "-B", "-C"};
  // 400 kB taken: after the installer and the design A no longer fits, B fills the disk best.
  const auto steps = PlanDiskSplit(list, 1000 * kK, f.sizeOf(), 400 * kK);
  EXPECT_EQ(Describe(steps), (QStringList{"new:1", "1:SETUP.EXE", "1:SETDATA.EZZ", "1:B", "new:2", "2:A", "2:C"}));
  EXPECT_EQ(list, (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-B", "-A", "-C"}));
}

TEST(DiskSplit, WalkCases) {
  struct Case {
    const char* name;
    std::map<QString, qint64> sizes;
    QStringList list;
    qint64 capacity;
    QStringList steps;
    QStringList after;
  } cases[] = {
      {"a file exactly as large as the space left fits",
       {{"a", 600}, {"b", 400}, {"c", 1}},
       {"-a", "-b", "-c"},
       1000,
       {"new:1", "1:a", "1:b", "new:2", "2:c"},
       {"-a", "-b", "-c"}},
      {"one byte more starts a new disk",
       {{"a", 600}, {"b", 401}},
       {"-a", "-b"},
       1000,
       {"new:1", "1:a", "new:2", "2:b"},
       {"-a", "-b"}},
      {"the best fit wins, the first of equals",
       {{"a", 700}, {"b", 400}, {"c", 100}, {"d", 250}, {"e", 250}},
       {"-a", "-b", "-c", "-d", "-e"},
       1000,
       {"new:1", "1:a", "1:d", "new:2", "2:c", "2:b", "2:e"},
       {"-a", "-d", "-c", "-b", "-e"}},
      {"an icon text after the comma plays no part in the look-ahead",
       {{"a", 900}, {"b", 500}, {"c", 100}},
       {"-a", "-b", "+c,Item, with commas^"},
       1000,
       {"new:1", "1:a", "1:c", "new:2", "2:b"},
       {"-a", "+c,Item, with commas^", "-b"}},
      {"only copy lines go on disks",
       {{"a", 10}, {"b", 10}},
       {"\\.dir", "!old", "-a", ".only", ">run", "\\\\root", "=b"},
       1000,
       {"new:1", "1:a", "1:b"},
       {"\\.dir", "!old", "-a", ".only", ">run", "\\\\root", "=b"}},
      {"a file not where the line says is taken flat",
       {{"flat.txt", 10}},
       {"-sub\\dir\\flat.txt"},
       1000,
       {"new:1", "1:flat.txt"},
       {"-sub\\dir\\flat.txt"}},
      {"a file larger than a disk stops the walk",
       {{"a", 10}, {"big", 1001}, {"c", 1}},
       {"-a", "-big", "-c"},
       1000,
       {"new:1", "1:a", "error:File too large: big"},
       {"-a", "-big", "-c"}},
      {"a missing file stops the walk",
       {{"a", 10}},
       {"-a", "-gone\\x.txt", "-a"},
       1000,
       {"new:1", "1:a", "error:File not found: x.txt"},
       {"-a", "-gone\\x.txt", "-a"}},
      {"the look-ahead reports every missing later file",
       {{"a", 900}, {"b", 500}, {"c", 50}},
       {"-a", "-b", "-x", "-c", "-y"},
       1000,
       {"new:1", "1:a", "error:File not found: x", "error:File not found: y", "1:c"},
       {"-a", "-c", "-x", "-b", "-y"}},
      {"capacities beyond 32 bits",
       {{"a", 3 * (qint64(1) << 30)}, {"b", 2 * (qint64(1) << 30)}},
       {"-a", "-b"},
       qint64(4) << 30,
       {"new:1", "1:a", "new:2", "2:b"},
       {"-a", "-b"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles f{c.sizes};
    QStringList list = c.list;
    EXPECT_EQ(Describe(PlanDiskSplit(list, c.capacity, f.sizeOf())), c.steps);
    EXPECT_EQ(list, c.after);
  }
}

// A front end that counts its calls; the design is saved to SourceDir's setdata.ezz.
class PlainDiskView : public Scripted<DiskRunHost> {
 public:
  PlainDiskView(InstallerState& state, Design& design) : state(state), design(design) {}
  InstallerState& state;
  Design& design;
  int ordered = 0, saved = 0;
  bool saveWorks = true;
  std::vector<bool> busy;

  void OrderOutputList() override { ++ordered; }
  bool SaveDesign() override {
    ++saved;
    return saveWorks && WriteFileAtomic(state.SourceDir + "/" + kSetupFileName,
                                        JoinTextLines(BuildSetupImage(design.SetupLines(), design.OutputList())));
  }
  void SetBusy(bool b) override { busy.push_back(b); }
};

class DiskRunTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    state.SourceDir = path("work");
    design.SetKey("ApplicName", "Demo App");
    design.SetKey("Source_Size", "1000");
    writeFile("work/Setup.exe", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path("work/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString sized(const QString& rel, qint64 bytes) { return writeFile("work/" + rel, QByteArray(bytes, 'x')); }
  // Writes the design as it stands into the work folder, then runs the command; "Test output
  // now ?" is answered with No unless the script says otherwise.
  DiskRunResult run(const DiskRunOptions& options = {}) {
    writeFile("work/setdata.ezz", JoinTextLines(BuildSetupImage(design.SetupLines(), design.OutputList())));
    const bool ownAnswer = !dlg.named.count(question::kDisksCreated);
    if (ownAnswer) dlg.answer(question::kDisksCreated, mrNo);
    const DiskRunResult result = MakeDistributionDisks(state, design, view, options);
    // A run that ends before its last question leaves this default unasked.
    if (ownAnswer && result.outcome != DiskRunOutcome::Created) dlg.named.erase(question::kDisksCreated);
    return result;
  }
  QString disk(int n) const { return home() + "/SET_OUT/Demo App/disk" + QString::number(n); }
  QStringList files(int n) const {
    return QDir(disk(n)).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  }
  QString abortReport() const {
    const QStringList log = ReportLines();
    const qsizetype at = log.indexOf("OPERATION ABORTED - ERRORS FOUND : ");
    return at < 0 ? QString() : log.mid(at + 1).join('|');
  }

  // Readies an installation from the disks beginning with `firstDisk` into inst/App that goes on
  // at every disk change; a file missing from the disk asked for cancels instead of asking for ever.
  // An installation from the disks that goes through to its closing box.
  void prepareInstall(ScriptedInstallView& install, const QString& firstDisk, int spaceKB) {
    state.SourceDir = firstDisk;
    state.ExecutablePath = firstDisk + "/Setup.exe";
    state.SpaceNeedKB = spaceKB;
    state.FileDelay = 0;
    choices.target = path("inst/App");
    choices.group = "Demo";
    install.answers = {{question::kInstallApplication, mrYes}, {question::kNextDisk, mrOk}};
    dlg.expect(box::kInstallationDone);
    dlg.onShow = [&install](const ShownDialog& d) {
      if (d.text.startsWith("File not found on this disk!")) install.answers[question::kNextDisk] = mrCancel;
    };
  }

  Design design;
  InstallChoices choices;  // of the installations from the disks
  PlainDiskView view{state, design};
};

// A design loaded without an ApplicName line goes below the name the designer shows for it, never
// into the output folder itself.
TEST_F(DiskRunTest, DesignWithoutANameGoesBelowTheNameTheDesignerShows) {
  sized("A.BIN", 10 * kK);
  QStringList lines = BuiltInSetupLines();
  WriteKey(lines, "ApplicName", "");
  WriteKey(lines, "Source_Size", "1000");
  writeFile("work/setdata.ezz", JoinTextLines(BuildSetupImage(lines, {"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN"})));
  ASSERT_EQ(design.Load(path("work/setdata.ezz")), DesignLoad::Loaded);
  ASSERT_EQ(design.AppName(), "");
  const DiskRunResult r = run();
  EXPECT_EQ(r.outcome, DiskRunOutcome::Created);
  EXPECT_EQ(r.lastDisk, home() + "/SET_OUT/Application New/disk1");
  EXPECT_FALSE(QFileInfo::exists(home() + "/SET_OUT/disk1"));
}

// The worked example: 600, 500 and 300 kB on disks of 1000 kB.
TEST_F(DiskRunTest, SplitsTheExampleOntoTwoDisks) {
  sized("A.BIN", 600 * kK);
  sized("data/B.BIN", 500 * kK);
  sized("C.BIN", 300 * kK);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "\\.data", "-A.BIN", "-data\\B.BIN", "-C.BIN,not an icon", ".old.ini"});
  Report("left from before");

  const DiskRunResult r = run();
  EXPECT_EQ(r.outcome, DiskRunOutcome::Created);
  EXPECT_EQ(r.disks, 2);
  EXPECT_EQ(view.ordered, 1);
  EXPECT_EQ(view.saved, 1);
  EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(state.AppName, "Demo App");
  EXPECT_EQ(files(1), (QStringList{"A.BIN", "C.BIN", "Setup.exe", "setdata.ezz"}));
  EXPECT_EQ(files(2), QStringList{"B.BIN"});
  EXPECT_EQ(QFile::permissions(disk(1) + "/Setup.exe") & QFile::ExeOwner, QFile::ExeOwner);
  EXPECT_EQ(design.OutputList(),
            (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "\\.data", "-A.BIN", "-C.BIN,not an icon", "-data\\B.BIN", ".old.ini"}));

  // The saved design, and its copy on the first disk, list C before B.
  EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk1/setdata.ezz"), readFile("work/setdata.ezz"));
  QStringList lines;
  ASSERT_TRUE(ReadTextFileLines(path("work/setdata.ezz"), lines));
  EXPECT_EQ(ParseSetupLines(lines).outputList, design.OutputList());

  EXPECT_EQ(ReportLines(), QStringList{});
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().kind, "MessageDlg");
  EXPECT_EQ(dlg.last().text, "Distribution Directories created, last one is: \r\n\r\n" + disk(2) +
                                 "\r\n\r\nTest output now ?");
  EXPECT_EQ(dlg.last().buttons, (QStringList{"&Yes", "&No"}));
}

// 0 stands for 100000 kB; 4194304 kB (4 GB) does not wrap round in bytes.
// The runtime beside Setup.exe goes onto the first disk with its folders and counts there; a
// build made again clears it away with the disk.
TEST_F(DiskRunTest, TheRuntimeGoesOnTheFirstDisk) {
  sized("korvex-runtime/libQt6Core.so.6", 500 * kK);
  sized("korvex-runtime/plugins/platforms/libqxcb.so", 10 * kK);
  writeFile("work/korvex-runtime/manifest", "file libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\n");
  sized("A.BIN", 600 * kK);
  sized("C.BIN", 300 * kK);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-C.BIN"});
  DiskRunOptions again;
  again.removeOldDisks = true;
  for (int round = 0; round < 2; ++round) {
    const DiskRunResult r = run(again);
    ASSERT_EQ(r.outcome, DiskRunOutcome::Created) << qPrintable(abortReport());
    EXPECT_EQ(r.disks, 2);
    EXPECT_EQ(files(1), (QStringList{"C.BIN", "Setup.exe", "setdata.ezz"}));
    EXPECT_EQ(files(2), QStringList{"A.BIN"});
    EXPECT_EQ(ReadRuntimeManifest(disk(1)), ReadRuntimeManifest(path("work")));
    EXPECT_TRUE(QFileInfo(disk(1) + "/korvex-runtime/plugins/platforms/libqxcb.so").isFile());
  }
  // A runtime larger than a disk can never travel.
  design.SetKey("Source_Size", "400");
  QDir(home() + "/SET_OUT").removeRecursively();
  EXPECT_EQ(run().outcome, DiskRunOutcome::Aborted);
  EXPECT_EQ(abortReport(), "|File too large: korvex-runtime");
}

TEST_F(DiskRunTest, LargeDisks) {
  sized("A.BIN", 600 * kK);
  sized("B.BIN", 500 * kK);
  for (const char* value : {"0", "4194304"}) {
    SCOPED_TRACE(value);
    QDir(home() + "/SET_OUT").removeRecursively();
    design.SetKey("Source_Size", value);
    design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-B.BIN"});
    EXPECT_EQ(run().disks, 1);
    EXPECT_EQ(files(1).size(), 4);
  }
}

TEST_F(DiskRunTest, WithoutASourceSizeNothingIsDone) {
  sized("A.BIN", 10);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN"});
  for (const char* value : {"", "x", "12 kB"}) {
    SCOPED_TRACE(value);
    dlg.shown.clear();
    design.SetKey("Source_Size", value);
    dlg.answer(mrOk);
    EXPECT_EQ(MakeDistributionDisks(state, design, view).outcome, DiskRunOutcome::NoCapacity);
    ASSERT_EQ(dlg.shown.size(), 1u);
    EXPECT_EQ(dlg.last().text, "Specify: Source_Size= in INI file  ");
    dlg.script.clear();
  }
  EXPECT_EQ(view.ordered, 0);
  EXPECT_FALSE(QFileInfo::exists(home() + "/SET_OUT"));
}

// Failures stop the walk and are reported together; the folders made so far stay, the design is
// not saved, the reordering stays in memory.
TEST_F(DiskRunTest, FailuresAreReportedAndStopTheWalk) {
  sized("A.BIN", 600 * kK);
  sized("B.BIN", 500 * kK);
  sized("C.BIN", 300 * kK);
  sized("BIG.BIN", 1000 * kK + 1);
  struct Case {
    const char* name;
    QStringList list;
    QString report;
    QStringList disk1;
    bool disk2;
  } cases[] = {
      {"larger than a disk",
       {"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-BIG.BIN", "-C.BIN"},
       "|File too large: BIG.BIN",
       {"A.BIN", "Setup.exe", "setdata.ezz"},
       false},
      {"not found",
       {"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-sub\\gone.txt", "-C.BIN"},
       "|File not found: gone.txt",
       {"A.BIN", "Setup.exe", "setdata.ezz"},
       false},
      {"missing files seen by the look-ahead",
       {"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-B.BIN", "-x1", "-C.BIN", "-x2"},
       "|File not found: x1|File not found: x2",
       {"A.BIN", "Setup.exe", "setdata.ezz"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(home() + "/SET_OUT").removeRecursively();
    ClearReport();
    dlg.shown.clear();
    view.saved = 0;
    design.SetOutputList(c.list);
    EXPECT_EQ(run().outcome, DiskRunOutcome::Aborted);
    dlg.script.clear();
    EXPECT_EQ(abortReport(), c.report);
    EXPECT_EQ(files(1), c.disk1);
    EXPECT_EQ(QFileInfo::exists(disk(2)), c.disk2);
    EXPECT_EQ(view.saved, 0);
    EXPECT_TRUE(dlg.shown.empty());
  }
  // The look-ahead had found C for disk 1 and exchanged it with B before it stopped.
  EXPECT_EQ(design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-C.BIN", "-x1", "-B.BIN", "-x2"}));
}

TEST_F(DiskRunTest, SecondRunStopsAtTheOldFolders) {
  sized("A.BIN", 600 * kK);
  sized("B.BIN", 500 * kK);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN", "-B.BIN"});
  ASSERT_EQ(run().outcome, DiskRunOutcome::Created);
  const QByteArray firstA = readFile("home/SET_OUT/Demo App/disk1/A.BIN");
  sized("A.BIN", 100 * kK);  // changed since; the old disk must not receive it

  ClearReport();
  EXPECT_EQ(run().outcome, DiskRunOutcome::Aborted);
  EXPECT_EQ(abortReport(), "|Remove old directory: " + disk(1));
  EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk1/A.BIN"), firstA);
  EXPECT_EQ(files(2), QStringList{"B.BIN"});

  // Told to clear the old disks first, the command removes what it put there and starts afresh.
  EXPECT_EQ(run({.removeOldDisks = true}).outcome, DiskRunOutcome::Created);
  EXPECT_EQ(QFileInfo(disk(1) + "/A.BIN").size(), 100 * kK);
  EXPECT_EQ(files(1), (QStringList{"A.BIN", "B.BIN", "Setup.exe", "setdata.ezz"}));
  EXPECT_FALSE(QFileInfo::exists(disk(2)));
}

// Clearing old disks never goes beyond the files the design names, and never through a link.
TEST_F(DiskRunTest, OldDiskRemovalKeepsWhatItDoesNotKnow) {
  const QString out = home() + "/SET_OUT/Demo App";
  writeFile("home/SET_OUT/Demo App/disk1/a.bin", "a");
  writeFile("home/SET_OUT/Demo App/disk1/notes.txt", "the user's");
  writeFile("home/SET_OUT/Demo App/DISK2/A.BIN", "a");
  writeFile("home/SET_OUT/Demo App/disk02/a.bin", "not a disk of ours");
  writeFile("elsewhere/a.bin", "precious");
  ASSERT_EQ(::symlink(qPrintable(path("elsewhere")), qPrintable(out + "/disk3")), 0);
  writeFile("home/SET_OUT/Demo App/disk4/sub/a.bin", "x");
  ASSERT_EQ(::symlink(qPrintable(path("elsewhere/a.bin")), qPrintable(out + "/disk4/setup.exe")), 0);

  // Folders of files kept apart go the same way, never through a link.
  writeFile("home/SET_OUT/Demo App/disk5/1~/X.TXT", "x");
  writeFile("home/SET_OUT/Demo App/disk5/a.bin", "a");
  writeFile("home/SET_OUT/Demo App/disk6/a.bin", "a");
  writeFile("elsewhere/x.txt", "precious too");
  ASSERT_EQ(::symlink(qPrintable(path("elsewhere")), qPrintable(out + "/disk6/1~")), 0);

  const QStringList left = RemoveOldDiskFolders(out, {"A.BIN", "setup.exe", "1~/x.txt"});
  EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
            (QSet<QString>{out + "/disk1", out + "/disk3", out + "/disk4", out + "/disk6"}));
  EXPECT_FALSE(QFileInfo::exists(out + "/disk5"));
  EXPECT_EQ(readFile("elsewhere/x.txt"), "precious too");
  EXPECT_EQ(QDir(out + "/disk1").entryList(QDir::Files), QStringList{"notes.txt"});
  EXPECT_FALSE(QFileInfo::exists(out + "/DISK2"));
  EXPECT_TRUE(QFileInfo::exists(out + "/disk02/a.bin"));
  EXPECT_EQ(readFile("elsewhere/a.bin"), "precious");
  EXPECT_TRUE(QFileInfo(out + "/disk3").isSymLink());
  EXPECT_FALSE(QFileInfo(out + "/disk4/setup.exe").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(out + "/disk4/sub/a.bin"));
  EXPECT_EQ(RemoveOldDiskFolders(path("nowhere"), {"a"}), QStringList{});
}

// One file named twice is put on the disk twice, with the warning; two files whose names meet
// in any letter case are kept apart instead (below).
TEST_F(DiskRunTest, SameFileTwiceOnOneDiskIsWarnedAbout) {
  writeFile("work/one/readme.txt", "first");
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-one\\readme.txt", "+ONE\\README.TXT,Read me"});
  writeFile("work/setdata.ezz", JoinTextLines(BuildSetupImage(design.SetupLines(), design.OutputList())));
  dlg.answer(mrOk);
  dlg.answer(mrNo);
  EXPECT_EQ(MakeDistributionDisks(state, design, view).outcome, DiskRunOutcome::Created);
  ASSERT_EQ(dlg.shown.size(), 2u);
  EXPECT_EQ(dlg.shown[0].text, "File already exists (double use?): ONE\\README.TXT  ");
  EXPECT_EQ(files(1), (QStringList{"Setup.exe", "readme.txt", "setdata.ezz"}));
  EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk1/readme.txt"), "first");
  EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk1/setdata.ezz"), readFile("work/setdata.ezz"));
}

// Which files cannot keep their names in a flat folder, and the names they get instead.
TEST(DiskSplit, StoredNamesKeepFilesApart) {
  // Files by name; a name not listed is no file.
  const std::map<QString, QString> files{
      {"SETUP.EXE", "setup"},       {"SETDATA.EZZ", "design"},   {"bin\\xcalc", "program"},
      {"app-defaults\\XCalc", "resources"}, {"XCALC", "top"},    {"docs\\setup.exe", "other setup"},
      {"a\\readme.txt", "readme"},  {"A\\README.TXT", "readme"}, {"tool.exe", "tool"},
      {"1~", "a file named like a folder"},    {"b\\x.dl_", "lz b"},        {"c\\X.DL_", "lz c"}};
  const DiskFileOf fileOf = [&files](const QString& name) {
    const auto it = files.find(name);
    return it == files.end() ? QString() : it->second;
  };
  struct Case {
    const char* what;
    QStringList list;
    QHash<QString, QString> names;
  } cases[] = {
      {"no meeting names", {"+SETUP.EXE", "-SETDATA.EZZ", "-bin\\xcalc", "-tool.exe"}, {}},
      {"one file by two names", {"+SETUP.EXE", "-a\\readme.txt", "-A\\README.TXT", "+a\\readme.txt,Read me"}, {}},
      {"a name found only flat is that file", {"-tool.exe", "-sub\\tool.exe"}, {}},
      {"the first keeps its name, the others get their own",
       {"+SETUP.EXE", "-bin\\xcalc", "-app-defaults\\XCalc", "-XCALC", "-bin\\xcalc", "-1~"},
       {{"app-defaults\\XCalc", "2~/XCalc"}, {"XCALC", "3~/XCALC"}}},
      {"the installer keeps its name",
       {"+SETUP.EXE", "-SETDATA.EZZ", "-docs\\setup.exe"},
       {{"docs\\setup.exe", "1~/setup.exe"}}},
      {"the ending stays", {"-b\\x.dl_", "-c\\X.DL_"}, {{"c\\X.DL_", "1~/X.DL_"}}},
      {"other lines and climbing names do not count",
       {"-bin\\xcalc", "\\.app-defaults", ".app-defaults\\XCalc", "-..\\app-defaults\\XCalc", "-gone\\xcalc"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DiskStoredNames(c.list, fileOf), c.names);
  }
}

// The split refuses a name that climbs out of the design folder before looking at any file.
TEST(DiskSplit, ClimbingNamesAreRefused) {
  FakeFiles f{{{"..\\secret", 1}, {"secret", 1}, {"a", 1}}};
  for (const char* line : {"-..\\secret", "-sub/../../secret", "-sub\\..\\a"}) {
    QStringList list{"-a", line};
    EXPECT_EQ(Describe(PlanDiskSplit(list, 1000, f.sizeOf())),
              (QStringList{"new:1", "1:a", QStringLiteral("error:Path with \"..\": ") + QString(line).mid(1)}))
        << line;
  }
  // A name with a control character is refused as well, unlooked at: the installation refuses its line.
  const QString controlled = QStringLiteral("sub\\b") + QChar(u'\x01');
  f.sizes[controlled] = 1;
  f.sizes["b" + QString(QChar(u'\x01'))] = 1;
  QStringList list{"-a", "-" + controlled};
  EXPECT_EQ(Describe(PlanDiskSplit(list, 1000, f.sizeOf())),
            (QStringList{"new:1", "1:a", QStringLiteral("error:Name with a control character: ") + VisibleControls(controlled)}));
}

TEST_F(DiskRunTest, UnreadableSourceIsUnableToCopy) {
  writeFile("work/a.txt", "a");
  ASSERT_EQ(::mkfifo(qPrintable(path("work/pipe")), 0600), 0);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-a.txt", "-pipe", "-a.txt"});
  EXPECT_EQ(run().outcome, DiskRunOutcome::Aborted);
  EXPECT_EQ(abortReport(), "|Unable to copy: pipe");
  EXPECT_FALSE(QFileInfo::exists(disk(1) + "/Pipe"));
}

// A design that cannot be saved is not announced as ready: its first disk would carry a stale one.
TEST_F(DiskRunTest, UnsavedDesignEndsTheCommand) {
  sized("A.BIN", 10);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-A.BIN"});
  view.saveWorks = false;
  EXPECT_EQ(run().outcome, DiskRunOutcome::NotSaved);
  EXPECT_TRUE(dlg.shown.empty());
}

// Hostile names travel to the disks as they are.
TEST_F(DiskRunTest, HostileNames) {
  const QStringList names{"-lead.txt", "with blank.txt", "quo\"te's.txt", "$HOME%x%.txt", "[br]{ce}.txt",
                          QString::fromUtf8("\xC3\xA4nd.txt")};
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ"});
  for (const QString& n : names) {
    writeFile("work/" + n, n.toUtf8());
    design.AppendOutputLine("-" + n);
  }
  EXPECT_EQ(run().outcome, DiskRunOutcome::Created);
  for (const QString& n : names) EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk1/" + n), n.toUtf8()) << qPrintable(n);
}

// The disks made here install completely, the installer asking for each next disk.
TEST_F(DiskRunTest, InstallationRunsFromTheDisks) {
  sized("A.BIN", 600 * kK);
  sized("docs/B.BIN", 500 * kK);
  sized("C.BIN", 300 * kK);
  sized("D.BIN", 900 * kK);
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "\\.docs", "-A.BIN", "-docs\\B.BIN", "-C.BIN", "-D.BIN"});
  ASSERT_EQ(run().outcome, DiskRunOutcome::Created);
  ASSERT_EQ(files(3), QStringList{"D.BIN"});

  Design installed;
  ScriptedInstallView install(state);
  prepareInstall(install, disk(1), 2400);
  LoadStartDesign(state, installed);
  EXPECT_EQ(RunInstallation(state, installed, choices, install).outcome, InstallOutcome::Installed);
  EXPECT_EQ(install.askedNames(),
            (QStringList{question::kInstallApplication, question::kNextDisk, question::kNextDisk}));
  EXPECT_EQ(install.asked[1].text, "Prepare next disk in \r\n\r\n" + disk(2));
  EXPECT_EQ(install.asked[2].text, "Prepare next disk in \r\n\r\n" + disk(3));
  for (const char* f : {"A.BIN", "docs/B.BIN", "C.BIN", "D.BIN"})
    EXPECT_EQ(readFile(QString("inst/App/") + f), readFile(QString("work/") + f)) << f;
  EXPECT_TRUE(QFileInfo(path("inst/App/Setup.exe")).isFile());
}

// Files whose names meet in a flat disk folder (bin/xcalc and app-defaults/XCalc, here on two
// disks, the second found first by the installation) each install with their own bytes.
TEST_F(DiskRunTest, NamesThatMeetInstallTheirOwnBytes) {
  sized("bin/xcalc", 600 * kK);
  writeFile("work/app-defaults/XCalc", QByteArray(500 * kK, 'r'));
  writeFile("work/XCALC.TXT", "top");
  writeFile("work/doc/xcalc.txt", "doc");
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "\\.bin", "\\.app-defaults", "\\.doc",
                     "-bin\\xcalc", "-app-defaults\\XCalc", "-doc\\xcalc.txt", "-XCALC.TXT"});
  ASSERT_EQ(run({.removeOldDisks = true}).outcome, DiskRunOutcome::Created);
  EXPECT_EQ(files(1), (QStringList{"Setup.exe", "setdata.ezz", "xcalc", "xcalc.txt"}));
  EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk1/1~/XCALC.TXT"), "top");
  EXPECT_EQ(files(2), QStringList{});
  EXPECT_EQ(readFile("home/SET_OUT/Demo App/disk2/1~/XCalc"), readFile("work/app-defaults/XCalc"));
  // Only the first disk's design carries the names; the design folder's stays as saved.
  QStringList lines;
  ASSERT_TRUE(ReadTextFileLines(disk(1) + "/setdata.ezz", lines));
  const ParsedSetup onDisk = ParseSetupLines(lines);
  ASSERT_TRUE(onDisk.good);
  EXPECT_EQ(ReadDiskNames(onDisk.setupLines), (QHash<qsizetype, QString>{{7, "1~/XCALC.TXT"}, {8, "1~/XCalc"}}));
  EXPECT_EQ(onDisk.outputList, design.OutputList());
  ASSERT_TRUE(ReadTextFileLines(path("work/setdata.ezz"), lines));
  EXPECT_TRUE(ReadDiskNames(ParseSetupLines(lines).setupLines).isEmpty());
  EXPECT_TRUE(dlg.shown.size() == 1u) << qPrintable(dlg.last().text);  // no "double use?"

  Design installed;
  ScriptedInstallView install(state);
  prepareInstall(install, disk(1), 1200);
  LoadStartDesign(state, installed);
  EXPECT_EQ(RunInstallation(state, installed, choices, install).outcome, InstallOutcome::Installed);
  for (const char* f : {"bin/xcalc", "app-defaults/XCalc", "doc/xcalc.txt", "XCALC.TXT"})
    EXPECT_EQ(readFile(QString("inst/App/") + f), readFile(QString("work/") + f)) << f;

  // Built again, the renamed files of the last build give way like the others.
  state.SourceDir = path("work");
  ClearReport();
  dlg.onShow = nullptr;
  EXPECT_EQ(run({.removeOldDisks = true}).outcome, DiskRunOutcome::Created);
  EXPECT_EQ(QDir(disk(2)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"1~"});
}

// Disks without stored names install as they always did: each file by its path, else flat.
TEST_F(DiskRunTest, DisksWithoutStoredNamesInstallAsBefore) {
  writeFile("old/disk1/Setup.exe", "#!/bin/sh\n");
  writeFile("old/disk1/a.txt", "a");
  writeFile("old/disk2/b.txt", "b");
  design.SetOutputList({"+SETUP.EXE", "-SETDATA.EZZ", "-x\\a.txt", "-b.txt"});
  writeFile("old/disk1/setdata.ezz", JoinTextLines(BuildSetupImage(design.SetupLines(), design.OutputList())));
  Design installed;
  ScriptedInstallView install(state);
  prepareInstall(install, path("old/disk1"), 1);
  LoadStartDesign(state, installed);
  EXPECT_EQ(RunInstallation(state, installed, choices, install).outcome, InstallOutcome::Installed);
  EXPECT_EQ(install.askedNames(), (QStringList{question::kInstallApplication, question::kNextDisk}));
  EXPECT_EQ(readFile("inst/App/x/a.txt"), "a");
  EXPECT_EQ(readFile("inst/App/b.txt"), "b");
}
