// The command-line builder as a user runs it: the built program started as "korvex build ..." in
// its own process without a display, making the three distributions of the example; the ZIP's
// names against the designer's ZIP list, the EXE installing unattended, and the failures that
// must end with a non-zero status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <QDir>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include "base/ControlText.h"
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
  // Every kind of build of a design holding refused lines ends with status 1 before anything is
  // made or saved, its log holding each of `errors` and naming each of `named`.
  void expectEveryBuildRefused(const QStringList& errors, const QStringList& named) {
    QByteArray before;
    ASSERT_TRUE(ReadFileBytes(design("setdata.ezz"), before));
    for (const char* kind : {"zip", "exe", "disks"}) {
      SCOPED_TRACE(kind);
      const ProcessRun r = build({kind, kDesign});
      EXPECT_EQ(r.status, 1) << qPrintable(r.out + r.err);
      for (const QString& error : errors) EXPECT_TRUE(r.out.contains(error)) << qPrintable(r.out);
      for (const QString& line : named) EXPECT_TRUE(r.out.contains(line)) << qPrintable(line);
      EXPECT_FALSE(QFileInfo::exists(appOut())) << "nothing is made";
      QByteArray after;
      EXPECT_TRUE(ReadFileBytes(design("setdata.ezz"), after));
      EXPECT_EQ(after, before);
    }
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
  // The example's own installer line, with its item text, and no second one.
  EXPECT_EQ(saved.outputList.value(0), "+SETUP.EXE,Uninstall Demo Notes");
  EXPECT_EQ(saved.outputList.filter("SETUP.EXE", Qt::CaseInsensitive).size(), 1) << qPrintable(saved.outputList.join('\n'));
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
  // The EXE carries the runtime in one xz pack, stored; the ZIP keeps it deflated, for any unzip.
  const QStringList inExe = zipNames(exe), inZip = zipNames(appOut() + "/Demo1_0.zip");
  EXPECT_TRUE(inExe.contains("korvex-runtime.kxpack")) << qPrintable(inExe.join(' '));
  EXPECT_TRUE(inExe.filter("korvex-runtime/").isEmpty()) << qPrintable(inExe.join(' '));
  EXPECT_TRUE(inZip.contains("korvex-runtime/manifest")) << qPrintable(inZip.join(' '));
  EXPECT_FALSE(inZip.contains("korvex-runtime.kxpack"));
  EXPECT_EQ(inExe.size(), inZip.size() - RuntimeFilePaths(design()).size() + 1);
  EXPECT_LT(QFileInfo(exe).size(), QFileInfo(appOut() + "/Demo1_0.zip").size());

  writeFile("answers.ini", "[answers]\naccept-licence=yes\n");
  const ProcessRun install = run(exe, {"/s", path("answers.ini")}, path());
  EXPECT_EQ(install.status, 0) << qPrintable(install.out + install.err);
  const QString target = GetProgramFilesDir() + "/DemoNotes";
  for (const char* file : {"notes.sh", "License.txt", "Readme.txt", "Setup.exe", "korvex-runtime/libQt6Core.so.6"})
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

// Signed distributions: the ZIP's signature verified by minisign, the EXE's by its stub, the
// installation recording the key; an update signed with another key, or unsigned, asks first.
TEST_F(BuilderTest, SignedExeAndZipVerifyAndUpdatesKeepTheirPublisher) {
  const QString korvex = QStringLiteral(KORVEX_BINARY);
  ASSERT_EQ(run(korvex, {"key", "new", path("author.key")}, path()).status, 0);
  ASSERT_EQ(run(korvex, {"key", "new", path("other.key")}, path()).status, 0);
  const auto keyId = [this](const char* pub) { return QString::fromUtf8(readFile(pub)).section('\n', 0, 0).section(' ', -1); };
  const QString author = keyId("author.pub"), other = keyId("other.pub");

  const ProcessRun zip = build({"zip", kDesign, "--sign", path("author.key")});
  ASSERT_EQ(zip.status, 0) << qPrintable(zip.out + zip.err);
  // Nothing of the secret key (its seed: base64 characters 84 to 124 of its line) is shown.
  const QString secretLine = QString::fromUtf8(readFile("author.key")).section('\n', 1, 1);
  for (int at = 84; at + 12 <= 124; at += 4) EXPECT_FALSE((zip.out + zip.err).contains(secretLine.mid(at, 12)));
  const QString archive = appOut() + "/Demo1_0.zip";
  const ProcessRun minisign = run("minisign", {"-V", "-p", path("author.pub"), "-m", archive}, path());
  EXPECT_EQ(minisign.status, 0) << qPrintable(minisign.out + minisign.err);
  EXPECT_NE(run("minisign", {"-V", "-p", path("other.pub"), "-m", archive}, path()).status, 0);

  writeFile("answers.ini", "[answers]\naccept-licence=yes\n");
  const QString exe = appOut() + "/Demo1_0_setup.exe";
  const auto buildExe = [&](const QStringList& sign) {
    const ProcessRun r = build(QStringList{"exe", kDesign} + sign);
    EXPECT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  };
  buildExe({"--sign=" + path("author.key")});
  const ProcessRun verified = run(exe, {"--sfx-verify"}, path());
  EXPECT_EQ(verified.status, 0) << qPrintable(verified.out + verified.err);
  EXPECT_TRUE(verified.out.contains("Publisher key: " + author)) << qPrintable(verified.out);
  const ProcessRun first = run(exe, {"/s", path("answers.ini")}, path());
  EXPECT_EQ(first.status, 0) << qPrintable(first.out + first.err);
  EXPECT_TRUE(first.out.contains("Publisher key: " + author)) << qPrintable(first.out);

  struct Update {
    const char* what;
    QStringList sign;
    const char* answer;  // to the publisher key question; nullptr: none given
    int status;
    bool asked;
  };
  const Update updates[] = {
      {"same key", {"--sign=" + path("author.key")}, nullptr, 0, false},
      {"other key", {"--sign=" + path("other.key")}, nullptr, 2, true},
      {"other key, accepted", {"--sign=" + path("other.key")}, "yes", 0, true},
      {"unsigned over signed", {}, nullptr, 2, true},
  };
  QString installed = author;
  for (const Update& u : updates) {
    SCOPED_TRACE(u.what);
    buildExe(u.sign);
    writeFile("update.ini", QByteArray("[answers]\naccept-licence=yes\n") +
                                (u.answer ? QByteArray("install-despite-other-publisher-key=") + u.answer + "\n" : ""));
    const ProcessRun r = run(exe, {"/s", path("update.ini")}, path());
    EXPECT_EQ(r.status, u.status) << qPrintable(r.out + r.err);
    EXPECT_EQ(r.out.contains("install-despite-other-publisher-key"), u.asked) << qPrintable(r.out);
    // The question names both keys: the installed one, and the update's when it is signed.
    if (u.asked) {
      EXPECT_TRUE(r.out.contains(installed)) << qPrintable(r.out);
      EXPECT_TRUE(r.out.contains(u.sign.isEmpty() ? QStringLiteral("NOT SIGNED") : other)) << qPrintable(r.out);
    }
    if (u.status == 0) installed = u.sign.isEmpty() ? QString() : u.sign.front().endsWith("other.key") ? other : author;
  }
  EXPECT_EQ(installed, other);
  // The last build was unsigned: no signature of an earlier archive stays beside its ZIP.
  EXPECT_FALSE(QFileInfo::exists(archive + ".minisig"));

  // A key that cannot be read ends the build before anything is made.
  writeFile("broken.key", "untrusted comment: x\nnot base64\n");
  const ProcessRun broken = build({"exe", kDesign, "--sign", path("broken.key")});
  EXPECT_EQ(broken.status, 2);
  EXPECT_TRUE(broken.err.contains("cannot sign")) << qPrintable(broken.err);
}

// A signed disk distribution: every disk file's signature verified by minisign, and the installer
// on the first disk refuses a file whose signature does not match before it copies it.
TEST_F(BuilderTest, SignedDisksVerifyAndAChangedFileIsNotInstalled) {
  const QString korvex = QStringLiteral(KORVEX_BINARY);
  ASSERT_EQ(run(korvex, {"key", "new", path("author.key")}, path()).status, 0);
  writeFile(kDesign + "/setdata.ezz", readFile(kDesign + "/setdata.ezz").replace("Source_Size=0", "Source_Size=400000"));
  const ProcessRun r = build({"disks", kDesign, "--sign", path("author.key")});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  const QString disk = appOut() + "/disk1";
  EXPECT_EQ(readFile(QDir(path()).relativeFilePath(disk + "/korvex-publisher.pub")), readFile("author.pub"));
  int files = 0;
  for (const QFileInfo& file : QDir(disk).entryInfoList(QDir::Files)) {
    if (file.fileName().endsWith(".minisig") || file.fileName() == "korvex-publisher.pub") continue;
    ++files;
    const ProcessRun v = run("minisign", {"-V", "-p", path("author.pub"), "-m", file.absoluteFilePath()}, path());
    EXPECT_EQ(v.status, 0) << qPrintable(file.fileName() + v.out + v.err);
  }
  EXPECT_GE(files, 5);

  writeFile("answers.ini", "[answers]\naccept-licence=yes\n");
  // Changed setup data is refused before any question or file.
  const QString setupData = disk + "/setdata.ezz";
  const QByteArray original = readFile(QDir(path()).relativeFilePath(setupData));
  writeFile(QDir(path()).relativeFilePath(setupData), original + "\r\n");
  const ProcessRun changedDesign = run(disk + "/Setup.exe", {"/s", path("answers.ini")}, path());
  EXPECT_EQ(changedDesign.status, 2) << qPrintable(changedDesign.out + changedDesign.err);
  EXPECT_TRUE(changedDesign.out.contains("Signature check failed, nothing installed")) << qPrintable(changedDesign.out);
  EXPECT_FALSE(changedDesign.out.contains("accept-licence")) << qPrintable(changedDesign.out);
  EXPECT_FALSE(QFileInfo::exists(GetProgramFilesDir() + "/DemoNotes"));
  writeFile(QDir(path()).relativeFilePath(setupData), original);

  const QString notes = disk + "/notes.sh";
  QFile change(notes);
  ASSERT_TRUE(change.open(QIODevice::Append));
  change.write("echo changed\n");
  change.close();
  const ProcessRun refused = run(disk + "/Setup.exe", {"/s", path("answers.ini")}, path());
  EXPECT_EQ(refused.status, 2) << qPrintable(refused.out + refused.err);
  EXPECT_TRUE(refused.out.contains("Signature check failed")) << qPrintable(refused.out);
  EXPECT_FALSE(QFileInfo::exists(GetProgramFilesDir() + "/DemoNotes/notes.sh"));

  // Built again (the old disks give way, signatures and all), it installs.
  const ProcessRun again = build({"disks", kDesign, "--sign", path("author.key")});
  ASSERT_EQ(again.status, 0) << qPrintable(again.out + again.err);
  const ProcessRun installed = run(disk + "/Setup.exe", {"/s", path("answers.ini")}, path());
  EXPECT_EQ(installed.status, 0) << qPrintable(installed.out + installed.err);
  EXPECT_TRUE(installed.out.contains("Publisher key: ")) << qPrintable(installed.out);
  EXPECT_TRUE(QFileInfo(GetProgramFilesDir() + "/DemoNotes/notes.sh").isFile());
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
  expectEveryBuildRefused({"ERROR: Path(s) with \"..\"", "ERROR: File name(s) with a line break"}, hostile);
}

// A line holding a control character ends every kind of build before anything is made or saved,
// and the log names it with the character shown: "..<NUL>" would pass the ".." check.
TEST_F(BuilderTest, ControlCharacterLinesEndTheBuild) {
  const QChar nul(u'\0');
  const QStringList hostile{"!.." + QString(nul) + "\\.." + QString(nul) + "\\outside.txt", "-notes" + QString(nul) + ".sh",
                            "\\.data\x1b" "x"};
  addLines(hostile);
  QStringList shown;
  for (const QString& line : hostile) shown << VisibleControls(line);
  expectEveryBuildRefused({"ERROR: Line(s) with a control character"}, shown);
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
  writeFile("tools/zip", "#!/bin/sh\necho '\tzip warning: name not matched: notes.sh'\nprintf x > \"$3\"\n");
  QFile::setPermissions(path("tools/zip"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const ProcessRun r = build({"zip", kDesign, "--zip", path("tools/zip")});
  EXPECT_EQ(r.status, 1) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("name not matched: notes.sh")) << qPrintable(r.out);
}

// A build runs "zip" from PATH or the program --zip names, never a program of the design folder:
// neither the folder's KXZIP32.EXE nor a "zip" PATH finds in it (as root in a CI job building a
// contributed design, that would run the design's code).
TEST_F(BuilderTest, ZipProgramsOfTheDesignFolderNeverRun) {
  const QByteArray planted = "#!/bin/sh\ntouch \"" + path("ran").toUtf8() + "\"\nexit 1\n";
  for (const char* name : {"KXZIP32.EXE", "zip"}) {
    writeFile(kDesign + "/" + name, planted);
    QFile::setPermissions(design(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const ProcessRun plain = build({"zip", kDesign});
  EXPECT_EQ(plain.status, 0) << qPrintable(plain.out + plain.err);
  EXPECT_FALSE(QFileInfo::exists(path("ran")));
  EXPECT_TRUE(zipNames(plain.lastLine()).contains("notes.sh"));

  QProcessEnvironment designFirst;
  designFirst.insert("PATH", design() + ":" + qEnvironmentVariable("PATH"));
  const ProcessRun onPath = build({"exe", kDesign}, designFirst);
  EXPECT_EQ(onPath.status, 1) << qPrintable(onPath.out + onPath.err);
  EXPECT_TRUE(onPath.out.contains("lies in the design folder, not run: " + design("zip"))) << qPrintable(onPath.out);
  EXPECT_FALSE(QFileInfo::exists(path("ran")));

  const ProcessRun named = build({"zip", kDesign, "--zip", "no-such-zip-program"});
  EXPECT_EQ(named.status, 1);
  EXPECT_TRUE(named.out.contains("\"no-such-zip-program\" is not on PATH")) << qPrintable(named.out);
  EXPECT_EQ(build({"zip", kDesign, "--zip"}).status, 2);
}

// A ZIP build that fails keeps the archive of the build before and says why zip made none.
TEST_F(BuilderTest, FailedZipKeepsTheEarlierArchive) {
  const ProcessRun first = build({"zip", kDesign});
  ASSERT_EQ(first.status, 0) << qPrintable(first.out + first.err);
  const QString archive = first.lastLine();
  QByteArray good;
  ASSERT_TRUE(ReadFileBytes(archive, good));
  writeFile("tools/zip", "#!/bin/sh\necho 'zip I/O error: No space left on device'\nprintf half > \"$3\"\nexit 14\n");
  QFile::setPermissions(path("tools/zip"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const ProcessRun failed = build({"zip", kDesign, "--zip", path("tools/zip")});
  EXPECT_EQ(failed.status, 1) << qPrintable(failed.out + failed.err);
  EXPECT_TRUE(failed.out.contains("No space left on device")) << qPrintable(failed.out);
  EXPECT_TRUE(failed.out.contains("the earlier archive is kept")) << qPrintable(failed.out);
  QByteArray after;
  ASSERT_TRUE(ReadFileBytes(archive, after));
  EXPECT_EQ(after, good);
  EXPECT_FALSE(QFileInfo::exists(archive + ".part"));
}

// The design folder's copy of the program builds an EXE with the stub the package installed.
TEST_F(BuilderTest, DesignCopyFindsTheInstalledStub) {
  const QString stub = QStringLiteral(KORVEX_BINARY_DIR "/sfx_tuni.stb");
  ASSERT_TRUE(QFileInfo(stub).isFile());
  QDir().mkpath(path("packaged/korvex"));
  ASSERT_TRUE(QFile::copy(stub, path("packaged/korvex/sfx_tuni.stb")));
  QProcessEnvironment env;
  env.insert("XDG_DATA_DIRS", path("nothing here") + ":" + path("packaged"));
  // And its windows library as the build folder has it, beside the program.
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY_DIR "/libkorvex-windows.so"), design("libkorvex-windows.so")));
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

// Two builds of one design in other folders, at other times, in other time zones and with other
// permission bits give the same bytes: with SOURCE_DATE_EPOCH every later date is clamped to it,
// without it a saved design keeps the dates its files have.
TEST_F(BuilderTest, TwoBuildsElsewhereGiveTheSameBytes) {
  const auto copyDesign = [this](const QString& to) {
    QDir().mkpath(QFileInfo(path(to)).absolutePath());
    QProcess cp;
    cp.start("cp", {"-a", "--", design(), path(to)});
    return cp.waitForFinished(30000) && cp.exitCode() == 0;
  };
  const auto buildIn = [this](const char* kind, const QString& folder, const QProcessEnvironment& env) {
    QFile::remove(appOut() + "/Demo1_0_setup.exe");
    const ProcessRun r = build({kind, path(folder)}, env);
    EXPECT_EQ(r.status, 0) << qPrintable(r.out + r.err);
    QByteArray zip, exe;
    EXPECT_TRUE(ReadFileBytes(appOut() + "/Demo1_0.zip", zip));
    ReadFileBytes(appOut() + "/Demo1_0_setup.exe", exe);
    return std::pair{zip, exe};
  };
  const auto later = [this](const QString& folder) {
    QProcess touch;
    touch.start("sh", {"-c", "find \"$1\" -exec touch -d '+2 hours' {} + && chmod -R g+w \"$1\"", "sh", path(folder)});
    return touch.waitForFinished(30000) && touch.exitCode() == 0;
  };
  struct Case {
    const char* name;
    bool epoch;         // SOURCE_DATE_EPOCH set before every date of the files
    bool savedFirst;    // the design built (and so saved) once before it is copied
    const char* kind;   // the EXE is the stub and an archive made as the ZIP is: once is enough
  } cases[] = {{"SOURCE_DATE_EPOCH, files touched later", true, false, "exe"}, {"the files' own dates", false, true, "zip"}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment first, second;
    if (c.epoch) {
      first.insert("SOURCE_DATE_EPOCH", "1600000000");
      second.insert("SOURCE_DATE_EPOCH", "1600000000");
    }
    first.insert("TZ", "UTC");
    second.insert("TZ", "Asia/Tokyo");
    if (c.savedFirst) buildIn("zip", kDesign, first);
    const QString a = QString("round%1/one").arg(round), b = QString("round%1/other place/two").arg(round);
    ++round;
    ASSERT_TRUE(copyDesign(a));
    ASSERT_TRUE(copyDesign(b));
    if (c.epoch) {
      ASSERT_TRUE(later(b));
    }
    const auto [zipA, exeA] = buildIn(c.kind, a, first);
    const auto [zipB, exeB] = buildIn(c.kind, b, second);
    ASSERT_FALSE(zipA.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(zipA, QCryptographicHash::Sha256).toHex(),
              QCryptographicHash::hash(zipB, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(exeA == exeB);
    if (!c.epoch) continue;
    EXPECT_FALSE(exeA.isEmpty());
    // No entry dated after the clamp (in UTC: the files' dates are later, some libraries' earlier),
    // and every mode 0644 or 0755 (the group's write bit gone).
    QProcess zipinfo;
    zipinfo.start("zipinfo", {"-T", appOut() + "/Demo1_0.zip"});
    ASSERT_TRUE(zipinfo.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(zipinfo.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    int entries = 0;
    for (const QString& line : lines) {
      if (!line.startsWith("-")) continue;
      ++entries;
      const QString date = line.simplified().section(' ', 6, 6);
      EXPECT_LE(date.compare(QLatin1String("20200913.122640")), 0) << qPrintable(line);
      if (line.endsWith(" notes.sh")) {
        EXPECT_EQ(date, "20200913.122640");
      }
      EXPECT_TRUE(line.startsWith("-rw-r--r--") || line.startsWith("-rwxr-xr-x")) << qPrintable(line);
    }
    EXPECT_GT(entries, 10);
  }
}

// The builder checks itself: a second build from a copy elsewhere, compared byte for byte.
TEST_F(BuilderTest, CheckReproducibleBuildsTwiceAndCompares) {
  const ProcessRun r = build({"zip", kDesign, "--check-reproducible"});
  ASSERT_EQ(r.status, 0) << qPrintable(r.out + r.err);
  EXPECT_TRUE(r.out.contains("Reproducible: both builds made the same 1 file(s)")) << qPrintable(r.out);
  EXPECT_EQ(r.lastLine(), appOut() + "/Demo1_0.zip");
  // No copy of the design stays in the temporary folder.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"korvex-reproducible-*"}, QDir::Dirs).isEmpty());

  // A zip program that stamps each archive with the time, given to both builds: named, status 1.
  const QString stamping = writeFile("stamping-zip", "#!/bin/sh\nzip \"$@\" && date +%s%N >> \"$3\"\n");
  QFile::setPermissions(stamping, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const ProcessRun stamped = build({"zip", kDesign, "--zip", stamping, "--check-reproducible"});
  EXPECT_EQ(stamped.status, 1) << qPrintable(stamped.out + stamped.err);
  EXPECT_TRUE(stamped.out.contains("** Not reproducible: Demo1_0.zip")) << qPrintable(stamped.out);
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"korvex-reproducible-*"}, QDir::Dirs).isEmpty());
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
