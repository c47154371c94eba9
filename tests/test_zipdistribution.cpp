// The ZIP distribution and the EXE made from it, run without any window: the real zip program
// packing the bundled example, the working files, the waiting and its questions, the zip program
// lookup, and the joining of the stub and the archive.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "base/TextFile.h"
#include "core/Design.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "distrib/SfxExe.h"
#include "distrib/ZipDistribution.h"
#include "distrib/ZipReproducible.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

namespace {

// Path of the finished stub in the build folder. The EXE tests copy it into the sandbox under its
// lookup name, and read it again to compare bytes; SfxExeTest stops in SetUp when it is not there.
const QString kStub = QStringLiteral(KORVEX_BINARY_DIR "/sfx_tuni.stb");

// A host that really waits (zip is a real process) and records every wait between questions.
class TestHost : public Scripted<DistributionHost> {
 public:
  bool realWaits = true;
  std::vector<int> waits;
  std::vector<int> waitedBeforeQuestion;  // the waiting since the previous question, per question
  void Wait(int ms) override {
    waits.push_back(ms);
    sinceQuestion_ += ms;
    if (realWaits) QThread::msleep(ms);
  }
  int Answer(const RunQuestion& q) override {
    waitedBeforeQuestion.push_back(sinceQuestion_);
    sinceQuestion_ = 0;
    // A zip that never finishes fails the test instead of hanging it.
    if (q.name == question::kZipNotFinished && realWaits && ++notFinished_ > 20) return mrCancel;
    return Scripted<DistributionHost>::Answer(q);
  }
  // The file dialogs are the scripted ones, as the designer window's are its dialogs.
  QString SaveFileName(const FileDialogRequest& request) override { return dialogs().SaveFileName(request); }
  QString OpenFileName(const FileDialogRequest& request) override { return dialogs().OpenFileName(request); }

 private:
  int sinceQuestion_ = 0;
  // Counted over the life of the host, so two runs in one test share it. The first 20 questions
  // get the scripted answer; the 21st is cancelled here and does not reach the base class.
  int notFinished_ = 0;
};

// Returns standard output and standard error as one text, so a tool's complaints can be searched
// and printed like its normal output. The exit code is stored only when the caller passes a
// pointer for it.
QString RunTool(const QString& program, const QStringList& args, int* status = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForFinished(60000);
  if (status) *status = p.exitCode();
  return QString::fromUtf8(p.readAll());
}

// The names `unzip -l` lists, in order.
QStringList ZipNames(const QString& archive) {
  QProcess p;
  // -Z1 prints bare entry names, one a line, without the header and totals of a normal listing.
  // Only standard output is read, so a warning cannot turn up as a name.
  p.start("unzip", {"-Z1", archive});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

// The name is cut to five characters first and trimmed afterwards: "  Ab Cd" becomes "  Ab " and
// then "Ab", where trimming first would have kept "Ab Cd". Dots of the version and slashes of both
// parts turn into underscores, so "/etc/" with "1" gives "_etc_1.zip".
TEST(ZipNaming, ProposedNameTakesFiveCharactersAndTheVersion) {
  struct Case {
    const char* app;
    const char* ver;
    const char* name;
  } cases[] = {
      {"Application New", "1.00", "Appli1_00.zip"},
      {"Demo", "2.5.1", "Demo2_5_1.zip"},
      {"Big Tool", "1.0", "Big T1_0.zip"},  // only the ends of the five are trimmed
      {"  Ab Cd", "3", "Ab3.zip"},
      {"", "", ".zip"},
      // Parts from a design file never make the name a path.
      {"/etc/", "1", "_etc_1.zip"},
      {"a/b", "1/2", "a_b1_2.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposedZipName(c.app, c.ver), c.name) << c.app;
}


// The flag tells whether folders are kept; false adds -j, which makes zip drop them. An apostrophe
// closes the quoted text, is written escaped and opens it again, so a'b arrives as one word. The
// list and report names are relative, so the line depends on being run in the design folder.
TEST(ZipNaming, CommandLineQuotesEveryPath) {
  EXPECT_EQ(ZipCommandLine("zip", true, "/h/SET_OUT/Application New/Appli1_00.zip"),
            "'zip' -o -X  '/h/SET_OUT/Application New/Appli1_00.zip'   -@ < '#Set_up.lis' >'#Report.txt' 2>&1");
  EXPECT_EQ(ZipCommandLine("/w/KXZIP32.EXE", false, "/o/a'b.zip"),
            "'/w/KXZIP32.EXE' -j -o -X  '/o/a'\\''b.zip'   -@ < '#Set_up.lis' >'#Report.txt' 2>&1");
}

// The archive is made beside the earlier one and appears, renamed, only when zip ended well; a
// flat archive gets the runtime with its folders before that.
TEST(ZipNaming, FlatArchiveAddsTheRuntimeWithItsFoldersBeforeItAppears) {
  EXPECT_EQ(ZipScriptLine("zip", true, "/o/a.zip", true),
            ZipCommandLine("zip", true, "/o/a.zip.part") + " && mv -f -- '/o/a.zip.part' '/o/a.zip'");
  EXPECT_EQ(ZipScriptLine("zip", false, "/o/a.zip", false),
            ZipCommandLine("zip", false, "/o/a.zip.part") + " && mv -f -- '/o/a.zip.part' '/o/a.zip'");
  EXPECT_EQ(ZipScriptLine("zip", false, "/o/a'b.zip", true),
            ZipCommandLine("zip", false, "/o/a'b.zip.part") +
                " && 'zip' -o -X '/o/a'\\''b.zip.part' -@ < '#Set_rt.lis' >>'#Report.txt' 2>&1"
                " && mv -f -- '/o/a'\\''b.zip.part' '/o/a'\\''b.zip'");
}

// Only the last extension of the file name goes: "a.b.zip" keeps its "a.b". A dot in a folder
// name, as in "/o.d/noext", does not count as the start of an extension.
TEST(SfxNaming, ExeNameReplacesTheExtension) {
  struct Case {
    const char* archive;
    const char* exe;
  } cases[] = {
      {"/o/Appli1_00.zip", "/o/Appli1_00_setup.exe"},
      {"/o/a.b.zip", "/o/a.b_setup.exe"},
      {"/o.d/noext", "/o.d/noext_setup.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(SfxExeName(c.archive), c.exe);
}

using DistributionFolderTest = SandboxTest;

// The application name comes from a design file: whatever it holds, the output folder is one
// folder right below the root, and the names users give their applications stay as they are.
TEST_F(DistributionFolderTest, StaysOneFolderBelowTheRoot) {
  // Both kinds of slash become underscores first, then leading dots are dropped, and a name with
  // nothing left becomes "_". So "../../.config/autostart" turns into ".._.._.config_autostart"
  // and then "_.._.config_autostart". Dots further inside stay, as in "a..b", and so do characters
  // that mean something to a shell.
  struct Case {
    QString app;
    QString folder;
  } cases[] = {
      {"Demo Notes", "Demo Notes"},
      {"it's $HOME `x` \"q\" %1 (a) [b] {c} ;&|", "it's $HOME `x` \"q\" %1 (a) [b] {c} ;&|"},
      {"-lead", "-lead"},
      {"a..b", "a..b"},
      {"?", "?"},
      {"Übersicht 表", "Übersicht 表"},
      {"../../.config/autostart", "_.._.config_autostart"},
      {"/etc", "_etc"},
      {"a/b", "a_b"},
      {"a\\..\\b", "a_.._b"},
      {"..", "_"},
      {".", "_"},
      {"...", "_"},
      {"", "_"},
      {"   ", "_"},
      {"/", "_"},
      {".hidden", "hidden"},
  };
  const QString root = home() + "/SET_OUT";
  EXPECT_EQ(DistributionRoot(), root);
  for (const Case& c : cases) {
    const QString folder = DistributionFolder(c.app);
    EXPECT_EQ(folder, root + "/" + c.folder) << c.app.toStdString();
    // Checks the rule itself apart from the expected text: after any ".." has been resolved, the
    // parent must be exactly the root, neither above it nor deeper.
    EXPECT_EQ(QFileInfo(QDir::cleanPath(folder)).absolutePath(), root) << c.app.toStdString();
  }
}

// Works on a private copy of the bundled example, because a run writes its list, script and report
// files into the design folder. The zip program is really started unless a test puts in its own
// launcher.
class ZipDistributionTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    src = path("design");
    const QString example = QStringLiteral(KORVEX_SOURCE_DIR) + "/examples/demo";
    QDirIterator it(example, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      const QString copy = src + "/" + QDir(example).relativeFilePath(f);
      // QFile::copy does not create folders, so the subfolder has to exist before a file of the
      // example can be copied into it.
      QDir().mkpath(QFileInfo(copy).absolutePath());
      ASSERT_TRUE(QFile::copy(f, copy));
    }
    // The example's output list includes Setup.exe, so a file of that name has to be there to be
    // packed. Its content does not matter to these tests.
    writeFile("design/Setup.exe", "#!/bin/sh\n");
    state.SourceDir = src;
    state.WinDir = path("win");
    ASSERT_EQ(design.Load(src + "/setdata.ezz"), DesignLoad::Loaded);
    // Yes means wait on, so a slow machine only costs more rounds, up to the limit in TestHost. No
    // to the question about the created archive keeps a desktop program from being opened.
    host.answers[question::kZipNotFinished] = mrYes;
    host.answers[question::kZipCreated] = mrNo;
  }
  void TearDown() override {
    // Launchers set by the tests capture local variables by reference, and those are gone once the
    // test body has returned. The launcher must be dropped before anything else can call it.
    SetLauncher({});
    SandboxTest::TearDown();
  }
  QString outFolder() const { return home() + "/SET_OUT/Demo Notes"; }
  // Covers the list, the script and the report. The separate list for the runtime is not among
  // them, so the runtime test checks that one itself.
  bool workingFilesGone() const {
    for (const QString& f : {kZipListFile, kZipScriptFile, kZipReportFile})
      if (QFileInfo::exists(src + "/" + f)) return false;
    return true;
  }
  // The files the example's output list copies, as stored with folders.
  QStringList copiedFiles() const {
    // Names come in output-list order and with their folders, so a test of a flat archive has to
    // strip the folders. A missing file still yields a name, and a line that climbs out of the
    // design folder yields an empty one.
    QStringList names;
    for (const QString& line : design.OutputList())
      if (IsCopyLine(line)) names << ZipListName(src, line);
    return names;
  }

  QString src;
  Design design;
  bool withSubdirs = true;
  TestHost host;
};

TEST_F(ZipDistributionTest, PacksTheExampleWithAndWithoutFolders) {
  for (const bool subdirs : {true, false}) {
    SCOPED_TRACE(subdirs);
    withSubdirs = subdirs;
    const QString archive = outFolder() + (subdirs ? "/with dirs.zip" : "/flat.zip");
    dlg.answer(Answer::Text(archive));
    const ZipResult r = RunZipDistribution(host, state, design, withSubdirs);
    ASSERT_EQ(r.outcome, ZipOutcome::Created);
    EXPECT_EQ(state.AppName, "Demo Notes");
    EXPECT_EQ(dlg.last().kind, "SaveFile");
    EXPECT_EQ(dlg.last().file.dir, outFolder());
    EXPECT_EQ(dlg.last().file.fileName, "Demo1_0.zip");  // "Demo " trimmed
    EXPECT_EQ(dlg.last().file.filter, "ZIP files (*.zip)|*.zip");

    QStringList expected = copiedFiles();
    ASSERT_TRUE(expected.contains("Setup.exe"));
    // Without a file in a folder both rounds would expect the same names, and the test could not
    // tell whether the folders had been kept or dropped.
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const QString& n) { return n.contains('/'); }))
        << "the example should hold a file in a folder";
    if (!subdirs)
      for (QString& n : expected) n = QFileInfo(n).fileName();
    QStringList listed = ZipNames(archive);
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(RunTool("unzip", {"-l", archive}).contains("Setup.exe"));
    EXPECT_TRUE(workingFilesGone());
  }
}

// The runtime beside Setup.exe goes into every archive with its folders, also into a flat one.
TEST_F(ZipDistributionTest, TheRuntimeKeepsItsFolders) {
  writeFile("design/korvex-runtime/libQt6Core.so.6", "core");
  writeFile("design/korvex-runtime/plugins/platforms/libqxcb.so", "xcb");
  // The manifest names the two libraries by their paths below korvex-runtime; the manifest itself
  // is packed with them, which makes three entries.
  writeFile("design/korvex-runtime/manifest", "file libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\n");
  const QStringList runtime{"korvex-runtime/libQt6Core.so.6", "korvex-runtime/plugins/platforms/libqxcb.so",
                            "korvex-runtime/manifest"};
  for (const bool subdirs : {true, false}) {
    SCOPED_TRACE(subdirs);
    withSubdirs = subdirs;
    const QString archive = outFolder() + (subdirs ? "/with dirs.zip" : "/flat.zip");
    dlg.answer(Answer::Text(archive));
    ASSERT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Created);
    QStringList expected = copiedFiles();
    if (!subdirs)
      for (QString& n : expected) n = QFileInfo(n).fileName();
    // Added after the names were flattened, because the runtime keeps its folders even in the flat
    // archive.
    expected << runtime;
    QStringList listed = ZipNames(archive);
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(QFileInfo::exists(archive + ".part"));
    EXPECT_TRUE(workingFilesGone());
    EXPECT_FALSE(QFileInfo::exists(src + "/" + kZipRuntimeListFile));
  }
}

TEST_F(ZipDistributionTest, CreatedArchiveOpensAndLoadsTheZipOutput) {
  std::vector<LaunchRequest> launched;
  // Records every launch but only pretends to run xdg-open, answering 0 for success. Everything
  // else is really started, since the archive has to be made before the question about opening it
  // can come.
  Launcher real = [&launched](const LaunchRequest& r) {
    launched.push_back(r);
    return r.argv.contains("xdg-open") ? 0 : SpawnDetached(r);
  };
  SetLauncher(real);
  host.answers[question::kZipCreated] = mrYes;
  const QString archive = outFolder() + "/Demo 1_0.zip";
  dlg.answer(Answer::Text(archive));
  ASSERT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Created);
  EXPECT_EQ(host.asked.back().text, "CREATED!\r\n\r\nOpen /Test archive: \r\n\r\n" + archive);
  // The first launch is the script that runs zip, the second the opening of the archive.
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[1].argv, (QStringList{"xdg-open", archive}));
  // The log now holds what zip printed.
  EXPECT_TRUE(ReportLines().join('\n').contains("adding: Setup.exe")) << ReportLines().join('\n').toStdString();
  // The report was read into the log before it was deleted; in the other order the lines checked
  // above would be lost.
  EXPECT_TRUE(workingFilesGone());
}

TEST_F(ZipDistributionTest, HostileArchiveNamesReachZipWhole) {
  // The first name holds quotes, a variable, backticks, brackets and a backslash that a shell
  // would act on if the quoting failed. The second looks like an option, but zip receives the full
  // path, which begins with a slash.
  for (const QString& name : {QString("it's $HOME `x` \"q\" %1 (a) [b] \\c.zip"), QString("-lead.zip")}) {
    const QString archive = outFolder() + "/" + name;
    dlg.answer(Answer::Text(archive));
    ASSERT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Created) << name.toStdString();
    EXPECT_TRUE(QFileInfo(archive).isFile());
  }
  // Nothing else appeared beside them.
  EXPECT_EQ(QDir(outFolder()).entryList(QDir::Files).size(), 2);
}

// A design naming its application "../../escaped" and its version "/x" make and offer nothing
// outside the root.
TEST_F(ZipDistributionTest, HostileApplicationNameStaysBelowTheRoot) {
  // The folder becomes "_.._escaped". The file name takes the first five characters, "../..", as
  // ".._.." and adds "_x" from the version; it keeps its leading dots, since without a separator
  // it names a plain file.
  design.SetKey("ApplicName", "../../escaped");
  design.SetKey("Ver", "/x");
  dlg.answer(Answer::Cancel());
  EXPECT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Cancelled);
  EXPECT_EQ(dlg.last().file.dir, home() + "/SET_OUT/_.._escaped");
  EXPECT_EQ(dlg.last().file.fileName, ".._.._x.zip");
  EXPECT_TRUE(QFileInfo(home() + "/SET_OUT/_.._escaped").isDir());
  // Where home/SET_OUT/../../escaped would lead if the application name were used as it is.
  EXPECT_FALSE(QFileInfo::exists(path("escaped")));

  dlg.answer(Answer::Cancel());
  // Gets no design: the folder it offers follows state.AppName, which the zip run had already set
  // although it was cancelled.
  RunSfxExe(host, state);
  EXPECT_EQ(dlg.last().kind, "OpenFile");
  EXPECT_EQ(dlg.last().file.dir, home() + "/SET_OUT/_.._escaped");
}

TEST_F(ZipDistributionTest, MissingZipProgramWarnsAndDoesNothingElse) {
  dlg.expect(box::kNoZipProgram);
  // An empty folder as the whole PATH hides the system's zip, so the lookup has nothing to fall
  // back on.
  setEnv("PATH", path("emptybin"));
  QDir().mkpath(path("emptybin"));
  std::vector<LaunchRequest> launched;
  SetLauncher([&launched](const LaunchRequest& r) { launched.push_back(r); return 0; });
  const QString archive = outFolder() + "/a.zip";
  // The program is looked for before an earlier archive is removed, so a run that cannot start
  // leaves the old one as it was.
  writeFile("home/SET_OUT/Demo Notes/a.zip", "old");
  dlg.answer(Answer::Text(archive));
  EXPECT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::NoZipProgram);
  ASSERT_EQ(dlg.shown.size(), 2u);
  EXPECT_EQ(dlg.shown[1].kind, "MessageBox");
  EXPECT_EQ(dlg.shown[1].text, "KXZIP32.EXE  ");
  EXPECT_TRUE(host.asked.empty());
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(readFile("home/SET_OUT/Demo Notes/a.zip"), "old");
  EXPECT_TRUE(ReportLines().contains("** KXZIP32.EXE"));
  EXPECT_TRUE(workingFilesGone());
}

// Files are added from the weaker place to the stronger, so each step shows the new one winning
// over the last. Nothing found gives an empty string. The lower-case kxzip32.exe shows that the
// case of the name does not matter, and a zip found through PATH is returned as the bare word.
TEST_F(ZipDistributionTest, ZipProgramIsSoughtInTheDesignThenWindowsFolderThenPath) {
  setEnv("PATH", path("emptybin"));
  EXPECT_EQ(FindZipProgram(src, state.WinDir), "");
  writeFile("win/kxzip32.exe", "#!/bin/sh\n");
  EXPECT_EQ(FindZipProgram(src, state.WinDir), path("win/kxzip32.exe"));
  writeFile("design/KXZIP32.EXE", "#!/bin/sh\n");
  EXPECT_EQ(FindZipProgram(src, state.WinDir), src + "/KXZIP32.EXE");
  QFile::remove(src + "/KXZIP32.EXE");
  QFile::remove(path("win/kxzip32.exe"));
  setEnv("PATH", "/usr/bin:/bin");
  EXPECT_EQ(FindZipProgram(src, state.WinDir), "zip");
}

TEST_F(ZipDistributionTest, OwnZipProgramGetsTheListAndTheOptions) {
  // A KXZIP32.EXE of the design that records its arguments and input and makes the archive.
  writeFile("design/KXZIP32.EXE",
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\ncat > input.txt\n"
            "printf %s \"$TZ\" > tz.txt\necho packed\nprintf x > \"$4\"\n");
  QFile::setPermissions(src + "/KXZIP32.EXE", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  withSubdirs = false;
  const QString archive = outFolder() + "/own.zip";
  dlg.answer(Answer::Text(archive));
  ASSERT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Created);
  // Made beside the archive, which it becomes when the program ended well.
  EXPECT_EQ(readFile("design/args.txt"), "[-j][-o][-X][" + archive.toUtf8() + ".part][-@]");
  EXPECT_EQ(readFile("home/SET_OUT/Demo Notes/own.zip"), "x");
  EXPECT_EQ(readFile("design/input.txt"), JoinTextLines(copiedFiles()));
  // The DOS dates it writes are in UTC, whatever the zone of the machine; what it made that is
  // no ZIP archive stays as it made it.
  EXPECT_EQ(readFile("design/tz.txt"), "UTC0");
  QByteArray made;
  EXPECT_TRUE(ReadFileBytes(archive, made));
  EXPECT_EQ(made, "x");
}

TEST_F(ZipDistributionTest, ListNamesFollowTheFilesFound) {
  writeFile("design/docs/Manual.txt", "m");
  writeFile("design/only.txt", "o");
  struct Case {
    const char* line;
    const char* name;
    bool found;
  } cases[] = {
      {"+docs\\manual.txt,Manual", "docs/Manual.txt", true},
      {"+elsewhere\\only.txt", "only.txt", true},
      {"+SETUP.EXE", "Setup.exe", true},
      {"-gone\\nothing.txt", "nothing.txt", false},
      // zip stores "." and empty folder names as written, and the stub refuses such entries.
      {"+docs\\.\\manual.txt", "docs/Manual.txt", true},
      {"+docs\\\\manual.txt", "docs/Manual.txt", true},
      {"+\\docs\\manual.txt", "docs/Manual.txt", true},
      // Never packed: it could take any file of the machine, or lose its name in the list.
      {"+docs\\..\\..\\elsewhere.txt", "", false},
      {"+docs\\..\\only.txt", "", false},
      {"-only.txt\nx", "", false},
      {"-only.txt\tx", "", false},
  };
  for (const Case& c : cases) {
    bool found = false;
    EXPECT_EQ(ZipListName(src, c.line, &found), c.name) << c.line;
    EXPECT_EQ(found, c.found) << c.line;
  }
  // A NUL would end the name where the system reads it: "only.txt" would be packed for it.
  EXPECT_EQ(ZipListName(src, QStringLiteral("-only.txt") + QChar(u'\0') + "x"), "");
}

// A line that climbs out of the design folder is asked about like a missing file and never
// reaches zip's list, even when the file it names is there.
TEST_F(ZipDistributionTest, ClimbingLinesAreNeverPacked) {
  // Lies right beside the design folder, so both lines below lead to a file that exists. Only the
  // ".." in them can keep it out of the archive.
  writeFile("secret.txt", "host file");
  design.AppendOutputLine("-..\\secret.txt");
  design.AppendOutputLine("-docs/../../secret.txt,x");
  host.answers[question::kZipMissingFiles] = mrYes;
  const QString archive = outFolder() + "/a.zip";
  dlg.answer(Answer::Text(archive));
  ASSERT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Created);
  ASSERT_EQ(host.askedNames().value(0), question::kZipMissingFiles);
  // Refused lines are shown with their path as written, less the sign and the label, while a file
  // that is merely missing is shown by its bare name.
  EXPECT_EQ(host.asked[0].text, "Continue? File(s) not found: \r\n\r\n..\\secret.txt\r\ndocs/../../secret.txt\r\n");
  QStringList names = ZipNames(archive);
  QStringList expected = copiedFiles();
  // ZipListName gave an empty string for each of the two climbing lines, and those have no entry
  // in the archive.
  expected.removeAll(QString());
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected);
}

TEST_F(ZipDistributionTest, MissingFilesCancelledLeavesNothing) {
  std::vector<LaunchRequest> launched;
  SetLauncher([&launched](const LaunchRequest& r) { launched.push_back(r); return 0; });
  design.AppendOutputLine("+lost file.txt");
  design.AppendOutputLine("-sub\\gone.dat");
  host.answers[question::kZipMissingFiles] = mrCancel;
  dlg.answer(Answer::Text(outFolder() + "/a.zip"));
  EXPECT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::MissingDeclined);
  ASSERT_EQ(host.askedNames(), QStringList{question::kZipMissingFiles});
  EXPECT_EQ(host.asked[0].text, "Continue? File(s) not found: \r\n\r\nlost file.txt\r\ngone.dat\r\n");
  EXPECT_EQ(host.asked[0].buttons, mbYes | mbCancel);
  // The question comes before zip is started, so declining it leaves neither a process nor an
  // archive behind.
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(QFileInfo::exists(outFolder() + "/a.zip"));
  EXPECT_TRUE(workingFilesGone());
}

// An earlier archive stays while zip has not finished, and is never taken for the new one.
TEST_F(ZipDistributionTest, WaitAsksEveryWhileAndAStaleArchiveIsNeverCreated) {
  dlg.expect(box::kZipNotMade);
  // The script starts but zip never finishes.
  std::vector<LaunchRequest> launched;
  SetLauncher([&launched](const LaunchRequest& r) { launched.push_back(r); return 0; });
  host.realWaits = false;
  writeFile("home/SET_OUT/Demo Notes/a.zip", "stale");
  int asks = 0;
  host.answers.erase(question::kZipNotFinished);
  dlg.onShow = [&asks, this](const ShownDialog& d) {
    if (d.text.startsWith("ZIP not yet finished")) dlg.answer(++asks < 3 ? mrYes : mrCancel);
  };
  dlg.answer(Answer::Text(outFolder() + "/a.zip"));
  EXPECT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::NotCreated);
  EXPECT_EQ(host.askedNames(),
            (QStringList{question::kZipNotFinished, question::kZipNotFinished, question::kZipNotFinished}));
  // 200 ms after the list and after the script, then 2.8 s before each question.
  EXPECT_EQ(host.waitedBeforeQuestion, (std::vector<int>{400 + kZipWaitMs, kZipWaitMs, kZipWaitMs}));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].argv, (QStringList{"/bin/sh", src + "/" + kZipScriptFile}));
  EXPECT_FALSE(launched[0].shown);
  EXPECT_EQ(dlg.last().kind, "MessageBox");
  EXPECT_EQ(dlg.last().text, outFolder() + "/a.zip\r\n\r\nThe zip program did not finish or left no archive; the earlier archive is kept.  ");
  EXPECT_EQ(readFile("home/SET_OUT/Demo Notes/a.zip"), "stale");
  EXPECT_TRUE(workingFilesGone());
}

TEST_F(ZipDistributionTest, CancelledDialogEndsWithTheFolderMade) {
  dlg.answer(Answer::Cancel());
  EXPECT_EQ(RunZipDistribution(host, state, design, withSubdirs).outcome, ZipOutcome::Cancelled);
  // The output folder is made before the dialog opens, because the dialog starts in it, so it
  // remains after a cancel.
  EXPECT_TRUE(QFileInfo(outFolder()).isDir());
  EXPECT_TRUE(host.asked.empty());
}

// --- EXE from ZIP ---

class SfxExeTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    state.WinDir = path("win");
    // Set by hand because no zip run comes first here, and the open dialog takes its folder from
    // this name.
    state.AppName = "Demo";
    ASSERT_TRUE(QFileInfo(kStub).isFile()) << "build sfx_stub first";
    host.answers[question::kSfxCreated] = mrNo;
  }
  void TearDown() override {
    SetLauncher({});
    SandboxTest::TearDown();
  }
  // Zips from inside zsrc so that the entries carry names relative to it, and returns the bytes of
  // the archive for comparison with the tail of an EXE. Missing folders of the target are made
  // first.
  QByteArray makeZip(const QString& name) {
    writeFile("zsrc/Setup.exe", "#!/bin/sh\nexit 0\n");
    writeFile("zsrc/readme.txt", QByteArray(70000, 'r'));
    QDir().mkpath(QFileInfo(path(name)).absolutePath());
    QProcess p;
    p.setWorkingDirectory(path("zsrc"));
    p.start("zip", {"-q", "-r", path(name), "."});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0);
    return readFile(name);
  }
  TestHost host;
};

TEST_F(SfxExeTest, ExeIsTheStubFollowedByTheArchive) {
  QFile::copy(kStub, path("sfx_tuni.stb"));
  const QByteArray zip = makeZip("home/SET_OUT/Demo/appli1_00.zip");
  // Has to be replaced, not added to: the comparison of all bytes below would fail if any of this
  // text were left.
  writeFile("home/SET_OUT/Demo/Appli1_00_setup.exe", "old exe with an old archive");
  dlg.answer(Answer::Text(path("home/SET_OUT/Demo/appli1_00.zip")));
  const SfxResult r = RunSfxExe(host, state);
  ASSERT_EQ(r.outcome, SfxOutcome::Created);
  EXPECT_EQ(dlg.shown[0].kind, "OpenFile");
  EXPECT_EQ(dlg.shown[0].file.filterIndex, 4);
  EXPECT_EQ(dlg.shown[0].file.dir, home() + "/SET_OUT/Demo");
  EXPECT_TRUE(dlg.shown[0].file.mustExist);
  // The archive was chosen as "appli1_00.zip", yet the EXE begins with a capital. SfxExeName keeps
  // the case it is given, so the run raises the first letter itself; files standing for an earlier
  // EXE need the capital too.
  EXPECT_EQ(r.exe, path("home/SET_OUT/Demo/Appli1_00_setup.exe"));
  QFile stub(kStub);
  ASSERT_TRUE(stub.open(QIODevice::ReadOnly));
  // Nothing may lie between the two parts or after them. Zip readers look for the directory at the
  // end of the file, so the whole still opens as an archive.
  EXPECT_EQ(readFile("home/SET_OUT/Demo/Appli1_00_setup.exe"), stub.readAll() + zip);
  EXPECT_TRUE(QFileInfo(r.exe).isExecutable());
  EXPECT_EQ(host.asked.back().text, "CREATED!\r\n\r\nTest EXE : \r\n\r\n" + r.exe);
  int status = -1;
  const QString tested = RunTool("unzip", {"-t", r.exe}, &status);
  EXPECT_TRUE(tested.contains("No errors detected")) << tested.toStdString();
  EXPECT_LE(status, 1);  // 1: the stub's bytes in front, which unzip warns about
}

TEST_F(SfxExeTest, StubIsSoughtInTheDesignThenWindowsThenDataFolders) {
  const QStringList data{path("data1"), path("data2")};
  // With no stub anywhere the answer is still a path, the one in the Windows folder, which gives
  // the warning about a missing stub something to name.
  EXPECT_EQ(FindSfxStub(path(), state.WinDir, data), state.WinDir + "/sfx_tuni.stb");
  writeFile("data2/sfx_tuni.stb", "2");
  EXPECT_EQ(FindSfxStub(path(), state.WinDir, data), path("data2/sfx_tuni.stb"));
  writeFile("win/sfx_tuni.stb", "w");
  EXPECT_EQ(FindSfxStub(path(), state.WinDir, data), path("win/sfx_tuni.stb"));
  writeFile("SFX_TUNI.STB", "s");
  EXPECT_EQ(FindSfxStub(path(), state.WinDir, data), path("SFX_TUNI.STB"));
  // The program's own folder: the build folder while developing.
  EXPECT_TRUE(ProductDataDirs(KORVEX_BINARY_DIR "/korvex").contains(KORVEX_BINARY_DIR));
}

// A copy of the program in a design folder finds the stub where the package put it: below
// XDG_DATA_DIRS or the installed program's data folder.
TEST_F(SfxExeTest, StubOfTheInstalledProgramIsFound) {
  const QStringList dirs = ProductDataDirs(path("design/Setup.exe"));
  for (const QString& dir : XdgDataDirs()) EXPECT_TRUE(dirs.contains(dir + "/korvex")) << qPrintable(dir);
  EXPECT_TRUE(dirs.contains(KORVEX_INSTALL_DATADIR));
  // The program's own places come first.
  EXPECT_EQ(dirs.value(0), path("design"));
  // Neither the design folder nor the Windows folder holds a stub here, so the search has to get
  // as far as the data folders.
  writeFile("sys/usr/share/korvex/sfx_tuni.stb", "packaged");
  EXPECT_EQ(FindSfxStub(path("design"), state.WinDir, dirs), path("sys/usr/share/korvex/sfx_tuni.stb"));
}

// A source build's stub lies beside its program only: the program records where it is before it
// copies itself into a design folder, and the copy there finds it after its own places. A program
// without a stub beside it leaves the record as it is.
TEST_F(SfxExeTest, StubOfTheProgramThatMadeTheDesignIsFound) {
  writeFile("build/sfx_tuni.stb", "built");
  RecordSfxStubOf(path("design/Setup.exe"));
  EXPECT_EQ(RecordedSfxStubDir(), "");
  RecordSfxStubOf(path("build/korvex"));
  EXPECT_EQ(RecordedSfxStubDir(), path("build"));
  RecordSfxStubOf(path("design/Setup.exe"));
  EXPECT_EQ(RecordedSfxStubDir(), path("build"));

  const QStringList dirs = ProductDataDirs(path("design/Setup.exe"));
  ASSERT_TRUE(dirs.contains(path("build")));
  EXPECT_LT(dirs.indexOf(path("build")), dirs.indexOf(XdgDataDirs().value(0) + "/korvex"));
  writeFile("sys/usr/share/korvex/sfx_tuni.stb", "packaged");
  EXPECT_EQ(FindSfxStub(path("design"), state.WinDir, dirs), path("build/sfx_tuni.stb"));
}

// A build that fails keeps the EXE of the one before.
TEST_F(SfxExeTest, FailureKeepsTheEarlierExe) {
  for (const QString& failure : {box::kArchiveNotAppended, box::kNoStub}) dlg.expect(failure);
  QDir().mkpath(path("out/broken.zip"));  // opens, but cannot be read
  makeZip("out/good.zip");
  writeFile("out/Broken_setup.exe", "the earlier good exe");
  writeFile("out/Good_setup.exe", "the earlier good exe");
  struct Case {
    const char* what;
    const char* archive;
    bool stub;
    SfxOutcome outcome;
    const char* exe;
  } cases[] = {
      {"append fails", "out/broken.zip", true, SfxOutcome::AppendFailed, "out/Broken_setup.exe"},
      {"no stub", "out/good.zip", false, SfxOutcome::NoStub, "out/Good_setup.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed in every round, so that the row's own flag alone decides whether a stub is found.
    QFile::remove(path("sfx_tuni.stb"));
    if (c.stub) QFile::copy(kStub, path("sfx_tuni.stb"));
    dlg.answer(Answer::Text(path(c.archive)));
    EXPECT_EQ(RunSfxExe(host, state).outcome, c.outcome);
    EXPECT_EQ(readFile(c.exe), "the earlier good exe");
    dlg.script.clear();
  }
  // Hidden files are listed too, so a leftover work file would show up. broken.zip is a folder and
  // therefore not in the list.
  EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"Broken_setup.exe", "Good_setup.exe", "good.zip"}));
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(SfxExeTest, NoStubWarnsWithItsPath) {
  dlg.expect(box::kNoStub);
  makeZip("a.zip");
  dlg.answer(Answer::Text(path("a.zip")));
  state.SourceDir = path("design");
  state.ExecutablePath = path("design/Setup.exe");
  EXPECT_EQ(RunSfxExe(host, state).outcome, SfxOutcome::NoStub);
  // In words, with every folder it was sought in.
  const QString text = dlg.last().text;
  EXPECT_TRUE(text.startsWith("The self-extractor stub sfx_tuni.stb was not found, so no EXE was made.")) << qPrintable(text);
  for (const QString& place : SfxStubPlaces(state.SourceDir, state.WinDir, ProductDataDirs(state.ExecutablePath)))
    EXPECT_TRUE(text.contains("\r\n" + place + "\r\n") || text.contains("\r\n" + place + "  ")) << qPrintable(place);
  EXPECT_TRUE(text.contains("\r\n" + path("design") + "\r\n")) << qPrintable(text);
  EXPECT_FALSE(QFileInfo::exists(path("A_setup.exe")));
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(SfxExeTest, FailedAppendLeavesNoHalfMadeExe) {
  dlg.expect(box::kArchiveNotAppended);
  QFile::copy(kStub, path("sfx_tuni.stb"));
  // A folder chosen as the archive opens but cannot be read.
  QDir().mkpath(path("broken.zip"));
  dlg.answer(Answer::Text(path("broken.zip")));
  EXPECT_EQ(RunSfxExe(host, state).outcome, SfxOutcome::AppendFailed);
  EXPECT_EQ(dlg.last().text, "Unable to read file: " + path("broken.zip") + "  ");
  // The stub was there and could be copied, so the failure comes at the second part. With no
  // earlier EXE to keep, nothing may stand under the final name.
  EXPECT_FALSE(QFileInfo::exists(path("Broken_setup.exe")));
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(SfxExeTest, AppendKeepsEveryByteAtBlockBoundaries) {
  // The sizes lie just below, on and just above 32768, on its double, and at zero, where the
  // append succeeds and leaves the target as it was.
  for (const int size : {0, 1, 32767, 32768, 32769, 65536, 100000}) {
    SCOPED_TRACE(size);
    QByteArray source(size, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all blocks of 32768 alike. The added i
    // / 251 tells them apart: byte 0 is 0 and byte 32768 is 130, so a lost, doubled or swapped
    // block is noticed.
    for (int i = 0; i < size; ++i) source[i] = char(i * 7 + i / 251);
    writeFile("t.bin", "HEAD");
    writeFile("s.bin", source);
    EXPECT_FALSE(AppendFileBlocks(path("t.bin"), path("s.bin")).has_value());
    EXPECT_EQ(readFile("t.bin"), "HEAD" + source);
  }
}

TEST_F(SfxExeTest, AppendErrorsNameTheFileAndUndoThePart) {
  writeFile("t.bin", "HEAD");
  ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600);
  // The first two rows fail on the source and must leave the target alone. The last one shows that
  // a missing target is an error and is not created.
  struct Case {
    QString source;
    QString target;
    QString text;
  } cases[] = {
      {path("missing"), path("t.bin"), "Unable to read file: " + path("missing")},
      {path("fifo"), path("t.bin"), "Unable to read file: " + path("fifo")},  // refused, never blocks
      {path("t.bin"), path("no target"), "Unable to write file: " + path("no target")},
  };
  for (const Case& c : cases) {
    const auto error = AppendFileBlocks(c.target, c.source);
    ASSERT_TRUE(error.has_value()) << c.source.toStdString();
    EXPECT_EQ(error->text(), c.text);
  }
  EXPECT_EQ(readFile("t.bin"), "HEAD");

  // A full disk (a file size limit here): the target is cut back to what it held.
  writeFile("big.bin", QByteArray(200000, 'b'));
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that the code can report.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the old value can be put back. 100000 lets part of the
  // 200000 bytes in after "HEAD", so there is really something to cut back.
  small.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto error = AppendFileBlocks(path("t.bin"), path("big.bin"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  // Checked only after the limit and the handler are restored: a failing ASSERT leaves the
  // function at once, and the tests that follow would run under the small limit.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->text(), "Unable to write file: " + path("t.bin"));
  EXPECT_EQ(readFile("t.bin"), "HEAD");
}

TEST(ZipReproducible, DatesInUtcAndModesOfTheFileAlone) {
  struct DateCase {
    qint64 seconds;
    uint32_t dos;
  } dates[] = {
      {0, 0x00210000},                                      // before 1980: its first day
      {315532800, 0x00210000},                              // 1980-01-01 00:00:00
      {1600000000, (40u << 9 | 9u << 5 | 13u) << 16 | (12u << 11 | 26u << 5 | 20u)},  // 2020-09-13 12:26:40
      {1600000001, (40u << 9 | 9u << 5 | 13u) << 16 | (12u << 11 | 26u << 5 | 20u)},  // odd seconds round down
      {qint64(1) << 40, (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u)},  // after 2107
  };
  for (const DateCase& c : dates) EXPECT_EQ(DosDateTimeUtc(c.seconds), c.dos) << c.seconds;

  struct ModeCase {
    uint32_t mode;
    unsigned host;
    uint32_t normalised;
  } modes[] = {
      {0100664, 3, 0100644}, {0100600, 3, 0100644}, {0100775, 3, 0100755}, {0100700, 3, 0100755},
      {0100444, 3, 0100444},  // read-only stays read-only
      {0100500, 3, 0100555}, {040775, 3, 040755}, {040700, 3, 040755},
      {0120777, 3, 0120777},  // a link is no file of ours to change
      {0100664, 0, 0100664},  // another host's attributes mean something else
  };
  for (const ModeCase& c : modes)
    EXPECT_EQ(NormalisedExternalAttributes(c.mode << 16 | 0x20, c.host), c.normalised << 16 | 0x20) << std::oct << c.mode;
}

// A file that is no ZIP archive (a zip program of one's own made it) is left exactly as it is.
TEST_F(ZipDistributionTest, NoArchiveIsLeftAloneByTheNormalisation) {
  for (const QByteArray& content : {QByteArray("x"), QByteArray(30, 'P') + QByteArray("PK\x05\x06", 4) + QByteArray(18, '\xff')}) {
    const QString file = writeFile("own.zip", content);
    EXPECT_EQ(NormaliseZipArchive(file, 1600000000), ZipNormalised::NotZip);
    EXPECT_EQ(readFile("own.zip"), content);
  }
}
