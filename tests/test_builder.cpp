// The command-line builder as a user runs it: the built program started as "korvex build ..." in
// its own process without a display, making the three distributions of the example; the ZIP's
// names against the designer's ZIP list, the EXE installing unattended, and the failures that
// must end with a non-zero status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include "base/TextFile.h"
#include "base/Version.h"
#include "core/FolderTags.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "design/SizeCheck.h"
#include "distrib/DistributionHost.h"
#include "distrib/ZipDistribution.h"
#include "platform/SpecialFolders.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"

namespace {

// A design folder name that a shell or zip would take apart if anything lost its quoting.
const QString kDesign = QStringLiteral("-my design $HOME 'q' \"d\" [1] back\\slash");

}  // namespace

class BuilderTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    const QString example = QStringLiteral(KORVEX_SOURCE_DIR) + "/examples/demo";
    QDirIterator it(example, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      const QString copy = design(QDir(example).relativeFilePath(f));
      QDir().mkpath(QFileInfo(copy).absolutePath());
      ASSERT_TRUE(QFile::copy(f, copy)) << qPrintable(f);
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY), design("Setup.exe")));
  }

  QString design(const QString& rel = {}) const { return path(kDesign + (rel.isEmpty() ? QString() : "/" + rel)); }

  // Runs `program` as a process without a display in `workingDir`; `extra` adds to the environment.
  ProcessRun run(const QString& program, const QStringList& arguments, const QString& workingDir,
                 const QProcessEnvironment& extra = {}) {
    return RunChildProcess(program, arguments, workingDir, SandboxChildEnvironment(extra), 90000);
  }
  ProcessRun build(const QStringList& arguments, const QProcessEnvironment& extra = {}) {
    return run(QStringLiteral(KORVEX_BINARY), QStringList{"build"} + arguments, path(), extra);
  }

  ParsedSetup savedDesign() {
    QStringList lines;
    EXPECT_TRUE(ReadTextFileLines(design("setdata.ezz"), lines));
    return ParseSetupLines(lines);
  }

  QString appOut() const { return DistributionFolder("Demo Notes"); }

  // Adds lines to the design's output list, as a hand-made design would hold them.
  void addLines(const QStringList& lines) {
    ParsedSetup saved = savedDesign();
    ASSERT_TRUE(saved.good);
    saved.outputList << lines;
    writeFile(kDesign + "/setdata.ezz", JoinTextLines(BuildSetupImage(saved.setupLines, saved.outputList)));
  }
  QStringList zipNames(const QString& archive) {
    QProcess unzip;
    unzip.start("unzip", {"-Z1", archive});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  }
};

// Save All's work is done first: the list in order and SpaceNeed what the files need. The ZIP
// holds exactly the names the ZIP command lists for that design.
TEST_F(BuilderTest, ZipHoldsTheNamesOfTheDesignersZipList) {
  const ProcessRun r = build({"zip", kDesign});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  const QString archive = appOut() + "/Demo1_0.zip";
  EXPECT_EQ(r.lastLine(), archive);
  EXPECT_TRUE(r.out.contains("adding: notes.sh")) << qPrintable(r.out);

  const ParsedSetup saved = savedDesign();
  ASSERT_TRUE(saved.good);
  EXPECT_EQ(saved.outputList.value(0), "+SETUP.EXE");
  EXPECT_EQ(saved.outputList.value(1), "-SETDATA.EZZ");
  const SizeCheckResult sizes = CheckOutputListSizes(saved.outputList, design());
  EXPECT_EQ(ReadKey(saved.setupLines, "SpaceNeed"), QString::number(SpaceNeedKB(sizes.totalBytes)));

  QStringList expected;
  for (const QString& line : saved.outputList)
    if (IsCopyLine(line)) expected << ZipListName(design(), line);
  // And the runtime beside Setup.exe, laid out by the build.
  const QStringList runtime = RuntimeFilePaths(design());
  EXPECT_TRUE(runtime.contains("korvex-runtime/libQt6Widgets.so.6")) << qPrintable(runtime.join(' '));
  expected << runtime;
  expected.removeDuplicates();
  expected.sort();
  QProcess unzip;
  unzip.start("unzip", {"-Z1", archive});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  names.sort();
  EXPECT_EQ(names, expected);
  // No working file stays behind in the design folder.
  EXPECT_TRUE(QDir(design()).entryList({"#*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Without a folder the current one is built; the EXE passes "/s" through to the installer it holds.
TEST_F(BuilderTest, ExeInstallsUnattended) {
  const ProcessRun r = run(QStringLiteral(KORVEX_BINARY), {"build", "exe"}, design());
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  const QString exe = appOut() + "/Demo1_0_setup.exe";
  EXPECT_EQ(r.lastLine(), exe);
  EXPECT_TRUE(QFileInfo(appOut() + "/Demo1_0.zip").isFile());

  writeFile("answers.ini", "[answers]\naccept-licence=yes\n");
  const ProcessRun install = run(exe, {"/s", path("answers.ini")}, path());
  EXPECT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  const QString target = GetProgramFilesDir() + "/DemoNotes";
  for (const char* file : {"notes.sh", "License.txt", "Readme.txt", "Setup.exe"})
    EXPECT_TRUE(QFileInfo(target + "/" + file).isFile()) << qPrintable(file);
}

// The disks are made and made again: the folders of the last build give way.
TEST_F(BuilderTest, DisksAreMadeAgainAndAgain) {
  // One disk for everything: the first disk also carries the runtime, which with this test
  // build's large program no longer fits beside the example on a disk of 100000 kB.
  writeFile(kDesign + "/setdata.ezz", readFile(kDesign + "/setdata.ezz").replace("Source_Size=0", "Source_Size=400000"));
  for (int round = 0; round < 2; ++round) {
    const ProcessRun r = build({"disks", kDesign});
    ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
    EXPECT_EQ(r.lastLine(), appOut());
    for (const char* file : {"Setup.exe", "setdata.ezz", "notes.sh", "tips.txt", "help.txt_"})
      EXPECT_TRUE(QFileInfo(appOut() + "/disk1/" + file).isFile()) << qPrintable(file);
    EXPECT_TRUE(QFileInfo(appOut() + "/disk1/korvex-runtime/manifest").isFile());
  }
}

// Every failure ends with a non-zero status and the reason; the design file stays as it was.
TEST_F(BuilderTest, FailuresEndNonZero) {
  writeFile("nozip/.keep", "");
  QDir().mkpath(path("empty"));
  QProcessEnvironment noZip;
  noZip.insert("PATH", path("nozip"));
  struct Case {
    const char* name;
    QStringList arguments;
    QProcessEnvironment env;
    const char* removed;  // a file of the design taken away first
    int status;
    const char* said;     // in standard output or error
  };
  const std::vector<Case> cases = {
      {"missing file", {"zip", kDesign}, {}, "notes.sh", 1, "notes.sh"},
      {"missing file, disks", {"disks", kDesign}, {}, "data/tips.txt", 1, "tips.txt"},
      {"no zip program", {"zip", kDesign}, noZip, nullptr, 1, "KXZIP32.EXE"},
      {"no zip program, exe", {"exe", kDesign}, noZip, nullptr, 1, "KXZIP32.EXE"},
      {"unknown kind", {"tar", kDesign}, {}, nullptr, 2, "unknown distribution"},
      {"too many words", {"zip", kDesign, "x"}, {}, nullptr, 2, "unexpected argument"},
      {"no design", {"zip", path("empty")}, {}, nullptr, 2, "no valid setup data"},
      {"no folder", {"zip", path("nowhere")}, {}, nullptr, 2, "no such folder"},
  };
  QByteArray before;
  ASSERT_TRUE(ReadFileBytes(design("setdata.ezz"), before));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removed) {
      ASSERT_TRUE(QFile::rename(design(c.removed), path("removed")));
    }
    const ProcessRun r = build(c.arguments, c.env);
    EXPECT_EQ(r.status, c.status) << qPrintable(r.out + r.err);
    EXPECT_TRUE((r.out + r.err).contains(c.said)) << qPrintable(r.out + r.err);
    EXPECT_FALSE(QFileInfo::exists(appOut() + "/Demo1_0.zip"));
    EXPECT_FALSE(QFileInfo::exists(appOut() + "/disk1"));
    if (c.removed) {
      QByteArray after;
      EXPECT_TRUE(ReadFileBytes(design("setdata.ezz"), after));
      EXPECT_EQ(after, before);
      ASSERT_TRUE(QFile::rename(path("removed"), design(c.removed)));
    }
  }
}

TEST_F(BuilderTest, HelpAndVersion) {
  const ProcessRun version = run(QStringLiteral(KORVEX_BINARY), {"--version"}, path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.trimmed(), "korvex " + kKorvexVersion);
  const ProcessRun help = run(QStringLiteral(KORVEX_BINARY), {"--help"}, path());
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"/d", "/t", "/u", "/x", "/s", "build zip|exe|disks"})
    EXPECT_TRUE(help.out.contains(word)) << word;
}

// A line whose path climbs with "..", in any spelling, or whose name holds a line break ends
// every kind of build before anything is made or saved, and the log names it.
TEST_F(BuilderTest, HostileLinesEndTheBuild) {
  writeFile("outside.txt", "a host file");
  writeFile(kDesign + "/line\nfeed.txt", "x");
  const QStringList hostile{"+../../../../../../../../../../../../etc/passwd",
                            "-data\\..\\..\\outside.txt",
                            "-data/../../outside.txt",
                            "=data\\../..\\outside.txt",
                            "-\\..\\outside.txt",
                            "*..\\" + kDesign + "\\notes.sh",
                            "-data\\..\\notes.sh,back in",
                            "-line\nfeed.txt"};
  addLines(hostile);
  QByteArray before;
  ASSERT_TRUE(ReadFileBytes(design("setdata.ezz"), before));
  for (const char* kind : {"zip", "exe", "disks"}) {
    SCOPED_TRACE(kind);
    const ProcessRun r = build({kind, kDesign});
    EXPECT_EQ(r.status, 1) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains("ERROR: Path(s) with \"..\"")) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains("ERROR: File name(s) with a line break")) << qPrintable(r.out);
    for (const QString& line : hostile) EXPECT_TRUE(r.out.contains(line)) << qPrintable(line);
    EXPECT_FALSE(QFileInfo::exists(appOut())) << "nothing is made";
    QByteArray after;
    EXPECT_TRUE(ReadFileBytes(design("setdata.ezz"), after));
    EXPECT_EQ(after, before);
  }
}

// A file reached through a link out of the design folder is packed with a warning.
TEST_F(BuilderTest, LinkOutOfTheDesignIsPackedWithAWarning) {
  writeFile("shared/common.txt", "shared text");
  ASSERT_EQ(::symlink(qPrintable(path("shared/common.txt")), qPrintable(design("common.txt"))), 0);
  addLines({"-common.txt"});
  const ProcessRun r = build({"zip", kDesign});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("WARNING: File(s) found through a link out of the design folder")) << qPrintable(r.out);
  EXPECT_TRUE(r.out.contains("-common.txt"));
  EXPECT_TRUE(zipNames(r.lastLine()).contains("common.txt"));
}

// zip leaves out a listed name it cannot match and still ends well: the build does not.
TEST_F(BuilderTest, NameTheZipProgramDidNotMatchFailsTheBuild) {
  writeFile(kDesign + "/KXZIP32.EXE",
            "#!/bin/sh\necho '\tzip warning: name not matched: notes.sh'\nprintf x > \"$3\"\n");
  QFile::setPermissions(design("KXZIP32.EXE"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const ProcessRun r = build({"zip", kDesign});
  EXPECT_EQ(r.status, 1) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("name not matched: notes.sh")) << qPrintable(r.out);
}

// The design folder's copy of the program builds an EXE with the stub the package installed.
TEST_F(BuilderTest, DesignCopyFindsTheInstalledStub) {
  const QString stub = QStringLiteral(KORVEX_BINARY_DIR "/sfx_tuni.stb");
  ASSERT_TRUE(QFileInfo(stub).isFile());
  QDir().mkpath(path("packaged/korvex"));
  ASSERT_TRUE(QFile::copy(stub, path("packaged/korvex/sfx_tuni.stb")));
  QProcessEnvironment env;
  env.insert("XDG_DATA_DIRS", path("nothing here") + ":" + path("packaged"));
  const ProcessRun r = run(design("Setup.exe"), {"build", "exe"}, design(), env);
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  EXPECT_EQ(r.lastLine(), appOut() + "/Demo1_0_setup.exe");
}

// A folder made a design by a source build's program (whose stub lies beside it only): the
// folder's copy of the program builds the EXE with that stub; without the record of where it
// is, the warning names every folder it was sought in.
TEST_F(BuilderTest, DesignCopyFindsTheStubOfTheProgramThatMadeIt) {
  const QString folder = QStringLiteral("fresh app");
  writeFile(folder + "/readme.txt", "read me\n");
  const ProcessRun made = build({"design", path(folder)});
  ASSERT_EQ(made.status, 0) << qPrintable(made.out + made.err);
  const ProcessRun exe = run(path(folder + "/Setup.exe"), {"build", "exe"}, path(folder));
  ASSERT_EQ(exe.status, 0) << qPrintable(exe.out + exe.err);
  EXPECT_TRUE(exe.lastLine().endsWith("_setup.exe")) << qPrintable(exe.lastLine());
  QFile stub(KORVEX_BINARY_DIR "/sfx_tuni.stb"), exeFile(exe.lastLine());
  ASSERT_TRUE(stub.open(QIODevice::ReadOnly) && exeFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(exeFile.readAll().startsWith(stub.readAll()));

  QFile::remove(path("registry/store"));
  const ProcessRun lost = run(path(folder + "/Setup.exe"), {"build", "exe"}, path(folder));
  EXPECT_EQ(lost.status, 1);
  EXPECT_TRUE(lost.out.contains("The self-extractor stub sfx_tuni.stb was not found")) << qPrintable(lost.out);
  EXPECT_TRUE(lost.out.contains(path(folder))) << qPrintable(lost.out);
}

// Files whose names meet in the flat disk folder (bin/xcalc, app-defaults/XCalc) install from the
// disks with their own bytes.
TEST_F(BuilderTest, DisksKeepFilesWhoseNamesMeetApart) {
  writeFile(kDesign + "/bin/xcalc", "#!/bin/sh\necho the program\n");
  writeFile(kDesign + "/app-defaults/XCalc", "*customization: -color\n");
  addLines({"\\.bin", "\\.app-defaults", "-bin\\xcalc", "-app-defaults\\XCalc"});
  // One disk, as above: this test build's program and its runtime fill a disk of 100000 kB.
  writeFile(kDesign + "/setdata.ezz", readFile(kDesign + "/setdata.ezz").replace("Source_Size=0", "Source_Size=400000"));
  const ProcessRun r = build({"disks", kDesign});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  // (The example lists the installer twice, once with its item text; only that may meet itself.)
  EXPECT_FALSE(r.out.contains("double use?): bin") || r.out.contains("double use?): app-defaults"))
      << qPrintable(r.out);

  writeFile("answers.ini", "[answers]\naccept-licence=yes\n");
  const ProcessRun install = run(appOut() + "/disk1/Setup.exe", {"/s", path("answers.ini")}, path());
  EXPECT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  const QString target = GetProgramFilesDir() + "/DemoNotes";
  for (const char* file : {"bin/xcalc", "app-defaults/XCalc"}) {
    QByteArray installed;
    EXPECT_TRUE(ReadFileBytes(target + "/" + file, installed)) << file;
    EXPECT_EQ(installed, readFile(kDesign + "/" + file)) << file;
  }
}

// The automatic design without a window: a folder of plain files (no program, no setup data)
// becomes a saved design holding every file, with the program copied in, named as asked, and
// usable at once by the other builds.
TEST_F(BuilderTest, DesignMakesTheAutomaticDesignOfAFolder) {
  const QString folder = QStringLiteral("-new app $X 'q' [1]");
  writeFile(folder + "/readme.txt", "read me\n");
  writeFile(folder + "/lib/data 1.bin", QByteArray(3000, 'x'));
  writeFile(folder + "/lib/deeper/x.dat", "x");
  // No list line can name it: left out, and said.
  writeFile(folder + "/lib/deeper/b\\slash.dat", "b");
  const ProcessRun r = build({"design", path(folder), "--name", "Tool $HOME"});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  // Setup.exe, setdata.ezz, the three files; and the two folder lines.
  EXPECT_EQ(r.lastLine(), "Files= 5, Out.lines: 7");
  EXPECT_TRUE(r.out.contains("b\\slash.dat")) << qPrintable(r.out);
  EXPECT_TRUE(QFileInfo(path(folder + "/Setup.exe")).isExecutable());

  QStringList lines;
  ASSERT_TRUE(ReadTextFileLines(path(folder + "/setdata.ezz"), lines));
  const ParsedSetup saved = ParseSetupLines(lines);
  ASSERT_TRUE(saved.good);
  EXPECT_EQ(saved.outputList.value(0).toUpper(), "+SETUP.EXE");
  EXPECT_EQ(saved.outputList.value(1).toUpper(), "-SETDATA.EZZ");
  for (const char* line : {"+readme.txt", "\\.lib", "-lib\\data 1.bin", "\\.lib\\deeper", "-lib\\deeper\\x.dat"})
    EXPECT_TRUE(saved.outputList.contains(line)) << line << " in " << qPrintable(saved.outputList.join(" | "));
  EXPECT_EQ(ReadKey(saved.setupLines, "ApplicName"), "Tool $HOME");
  EXPECT_EQ(ReadKey(saved.setupLines, "Def_Group"), "Tool $HOME");
  EXPECT_EQ(ReadKey(saved.setupLines, "Def_Path"), "<program files>\\Tool $HOME");
  const SizeCheckResult sizes = CheckOutputListSizes(saved.outputList, path(folder));
  EXPECT_TRUE(sizes.missing.isEmpty());
  // Counted before the setup data file was saved with its new list, as Save All counts it.
  const qint64 spaceNeed = ReadKey(saved.setupLines, "SpaceNeed").toLongLong();
  EXPECT_LE(spaceNeed, SpaceNeedKB(sizes.totalBytes));
  EXPECT_GE(spaceNeed, SpaceNeedKB(sizes.totalBytes - QFileInfo(path(folder + "/setdata.ezz")).size()));

  const ProcessRun zip = build({"zip", path(folder)});
  EXPECT_EQ(zip.status, 0) << qPrintable(zip.out + zip.err);
}

// A design already there keeps its name, group and lists, and its Setup.exe; setup data that
// cannot be read is never written over; the options are checked before anything is done.
TEST_F(BuilderTest, DesignKeepsWhatTheFolderHolds) {
  const QByteArray program = readFile(kDesign + "/Setup.exe");
  ASSERT_FALSE(program.isEmpty());
  writeFile(kDesign + "/extra.txt", "new file");
  const ProcessRun again = build({"design", kDesign});
  ASSERT_EQ(again.status, 0) << qPrintable(again.out + again.err);
  const ParsedSetup saved = savedDesign();
  ASSERT_TRUE(saved.good);
  EXPECT_EQ(ReadKey(saved.setupLines, "ApplicName"), "Demo Notes");
  EXPECT_EQ(ReadKey(saved.setupLines, "Def_Group"), "Demo Notes");
  EXPECT_TRUE(saved.outputList.contains("+extra.txt")) << qPrintable(saved.outputList.join(" | "));
  EXPECT_EQ(readFile(kDesign + "/Setup.exe"), program);

  writeFile("bad/setdata.ezz", "not a design\n");
  writeFile("bad/a.txt", "a");
  struct Case {
    const char* name;
    QStringList arguments;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"unreadable setup data", {"design", path("bad")}, "no valid setup data"},
      {"name missing", {"design", path("bad"), "--name"}, "--name needs"},
      {"empty name", {"design", path("bad"), "--name", " "}, "empty application name"},
      {"two folders", {"design", path("bad"), path("bad")}, "unexpected argument"},
      {"name for a zip", {"zip", kDesign, "--name", "x"}, "unexpected argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun r = build(c.arguments);
    EXPECT_EQ(r.status, 2) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.err.contains(c.said)) << qPrintable(r.out + r.err);
    EXPECT_EQ(readFile("bad/setdata.ezz"), "not a design\n");
    EXPECT_FALSE(QFileInfo::exists(path("bad/Setup.exe")));
  }
}

namespace {

// The bytes of a file or folder name as a Linux folder holds them: Latin-1 (not UTF-8), as an
// older system or a copied archive leaves them, beside a name that mixes UTF-8 with Latin-1.
struct RawFile {
  QByteArray name;
  QByteArray content;
};
const std::vector<QByteArray> kLatinFolders = {"caf\xe9", "caf\xe9/d\xe9j\xe0 vu"};
const std::vector<RawFile> kLatinFiles = {
    {"r\xe9sum\xe9.txt", "r\xe9sum\xe9 in Latin-1\n"},
    {"mixed-\xc3\xa9-\xe9.txt", "UTF-8 and Latin-1\n"},
    {"caf\xe9/na\xefve.bin", QByteArray(5000, '\xe9')},
    {"caf\xe9/d\xe9j\xe0 vu/\xff\xfe.dat", "last\n"},
};

// Writes a file by the bytes of its name.
void WriteRaw(const QByteArray& path, const QByteArray& content) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.constData();
  ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
  ::close(fd);
}

// Writes the tree below `root` with raw system calls, so no text conversion touches a name.
void WriteRawTree(const QByteArray& root) {
  ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
  for (const QByteArray& folder : kLatinFolders) ASSERT_EQ(::mkdir((root + '/' + folder).constData(), 0755), 0);
  for (const RawFile& f : kLatinFiles) WriteRaw(root + '/' + f.name, f.content);
}

// The content of the file at the raw path, or nothing when it cannot be opened.
std::optional<QByteArray> ReadRaw(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray data;
  char buffer[8192];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
  ::close(fd);
  return data;
}

bool RawExists(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0;
}

// A word for the shell, in single quotes (the names here hold none).
QByteArray Quoted(const QByteArray& word) { return '\'' + word + '\''; }

}  // namespace

// Names that are not UTF-8 go through every step byte for byte: the automatic design lists them,
// the ZIP, the EXE and the disks carry them, the install from the EXE and from the disks makes
// them, and the uninstall takes them away again. The design folder and the targets have such
// names too, given on the command line and in the answer file as their bytes.
TEST_F(BuilderTest, LatinOneNamesAreDesignedBuiltInstalledAndUninstalled) {
  const QByteArray root = EncodeText(path("latin ")) + "\xe9t\xe9";
  WriteRawTree(root);
  // Started by a shell script holding the names' bytes: a QString argument would be UTF-8.
  const auto shell = [&](const QByteArray& command) {
    writeFile("run.sh", command + '\n');
    return run("/bin/sh", {path("run.sh")}, path());
  };
  const QByteArray korvex = Quoted(KORVEX_BINARY);
  const ProcessRun designed = shell(korvex + " build design " + Quoted(root) + " --name Latin");
  ASSERT_EQ(designed.status, 0) << qPrintable(designed.out + designed.err);
  // One disk for everything, as above.
  const std::optional<QByteArray> setup = ReadRaw(root + "/setdata.ezz");
  ASSERT_TRUE(setup && setup->contains("Source_Size=0"));
  WriteRaw(root + "/setdata.ezz", QByteArray(*setup).replace("Source_Size=0", "Source_Size=400000"));

  const ProcessRun zip = shell(korvex + " build zip " + Quoted(root));
  ASSERT_EQ(zip.status, 0) << qPrintable(zip.out + zip.err);
  QProcess unzip;
  unzip.start("unzip", {"-Z1", zip.lastLine()});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  const QList<QByteArray> names = unzip.readAllStandardOutput().split('\n');
  for (const RawFile& f : kLatinFiles) EXPECT_TRUE(names.contains(f.name)) << f.name.constData();

  // The EXE built from within the design folder, without naming it.
  const ProcessRun exe = shell("cd " + Quoted(root) + " && exec " + korvex + " build exe");
  ASSERT_EQ(exe.status, 0) << qPrintable(exe.out + exe.err);
  const ProcessRun disks = shell(korvex + " build disks " + Quoted(root));
  ASSERT_EQ(disks.status, 0) << qPrintable(disks.out + disks.err);

  struct Source {
    const char* what;
    QString program;
  };
  for (const Source& source : {Source{"exe", exe.lastLine()}, Source{"disks", disks.lastLine() + "/disk1/Setup.exe"}}) {
    SCOPED_TRACE(source.what);
    const QByteArray target = EncodeText(path("opt/")) + "from " + source.what + " \xe0 \xe9";
    writeFile("answers.ini", "[answers]\naccept-licence=yes\ntarget=" + target + "\n");
    const ProcessRun install = run(source.program, {"/s", path("answers.ini")}, path());
    ASSERT_EQ(install.status, 0) << qPrintable(install.out + install.err);
    for (const RawFile& f : kLatinFiles) EXPECT_EQ(ReadRaw(target + '/' + f.name), f.content) << f.name.constData();

    const ProcessRun uninstall = shell("exec " + Quoted(target + "/Setup.exe") + " /s");
    ASSERT_EQ(uninstall.status, 0) << qPrintable(uninstall.out + uninstall.err);
    EXPECT_TRUE(uninstall.out.contains("[SETUP Info] Uninstall finished OK.")) << qPrintable(uninstall.out);
    for (const RawFile& f : kLatinFiles) EXPECT_FALSE(RawExists(target + '/' + f.name)) << f.name.constData();
    for (const QByteArray& folder : kLatinFolders) EXPECT_FALSE(RawExists(target + '/' + folder)) << folder.constData();
    EXPECT_TRUE(WaitFor([&] { return !RawExists(target); }));
  }
}
