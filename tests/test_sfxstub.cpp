// The self-extractor stub run as the end user runs it: the stub with an archive appended, started
// with TMPDIR in the sandbox and a recording Setup.exe inside the archive.
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/Sandbox.h"

namespace {

const QString kStub = QStringLiteral(KORVEX_BINARY_DIR "/sfx_tuni.stb");

// A Setup.exe that records its arguments, its folder and the modes of its neighbours.
const QByteArray kRecordingSetup =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; pwd; "
    "[ -x tool.sh ] && echo tool-exec; [ -x notes.txt ] || echo notes-plain; cat sub/data.txt; } > \"$SFX_RECORD\"\n"
    "exit 7\n";

struct Outcome {
  int status = -1;
  QString err;
};

}  // namespace

class SfxStubTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ASSERT_TRUE(QFileInfo(kStub).isFile()) << "build sfx_stub first";
    tmp = path("tmp");
    QDir().mkpath(tmp);
    setEnv("TMPDIR", tmp);
    setEnv("SFX_RECORD", path("record.txt"));
  }

  // The archive of a folder made with Info-ZIP zip.
  QByteArray zipFolder(const QString& folder, const QStringList& names = {"."}) {
    QProcess p;
    p.setWorkingDirectory(folder);
    QFile::remove(path("made.zip"));
    p.start("zip", QStringList{"-q", "-r", path("made.zip")} + names);
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0);
    return readFile("made.zip");
  }
  // A crafted archive: `code` is Python run with `z`, an open zipfile.ZipFile, and zipfile imported.
  QByteArray craft(const QString& code) {
    QProcess p;
    const QString script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + code + "\nz.close()\n";
    QFile::remove(path("crafted.zip"));
    p.start("python3", {"-c", script, path("crafted.zip")});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return readFile("crafted.zip");
  }
  // The stub followed by `archive`, run with `args`.
  Outcome run(const QByteArray& archive, const QStringList& args = {}) {
    QFile stub(kStub);
    EXPECT_TRUE(stub.open(QIODevice::ReadOnly));
    const QString exe = writeFile("app_setup.exe", stub.readAll() + archive);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    p.setWorkingDirectory(path());
    p.start(exe, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
  }
  QStringList tmpEntries() const { return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
  // Everything below the sandbox outside the sandbox's own files and tmp: nothing may appear.
  bool ranSetup() const { return QFileInfo::exists(path("record.txt")); }

  QString tmp;
};

TEST_F(SfxStubTest, UnpacksKeepsExecuteBitsPassesArgumentsAndStatus) {
  writeFile("app/Setup.exe", kRecordingSetup);
  writeFile("app/tool.sh", "#!/bin/sh\n");
  writeFile("app/notes.txt", "n");
  writeFile("app/sub/data.txt", "payload");
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::setPermissions(path("app/tool.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QStringList args{"/s", "a b", "it's \"q\"", "$HOME", "-lead", ""};
  const Outcome o = run(zipFolder(path("app")), args);
  EXPECT_EQ(o.status, 7) << o.err.toStdString();
  ASSERT_TRUE(ranSetup());
  const QStringList record = QString::fromUtf8(readFile("record.txt")).split('\n');
  EXPECT_EQ(record[0], "[/s][a b][it's \"q\"][$HOME][-lead][]");
  ASSERT_EQ(tmpEntries().size(), 1);
  const QString folder = tmp + "/" + tmpEntries()[0];
  EXPECT_EQ(record[1], folder);
  EXPECT_EQ(record[2], "tool-exec");
  EXPECT_EQ(record[3], "notes-plain");
  EXPECT_EQ(record[4], "payload");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SfxStubTest, FindsSetupWhateverItsLetterCase) {
  writeFile("app/SETUP.EXE", kRecordingSetup);
  writeFile("app/sub/data.txt", "x");
  QFile::setPermissions(path("app/SETUP.EXE"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(run(zipFolder(path("app")), {"x"}).status, 7);
  EXPECT_TRUE(ranSetup());
}

TEST_F(SfxStubTest, FlippedByteRunsAndWritesNothing) {
  writeFile("app/Setup.exe", kRecordingSetup);
  writeFile("app/sub/data.txt", QByteArray(5000, 'd'));
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QByteArray zip = zipFolder(path("app"), {"Setup.exe", "sub/data.txt"});
  // Inside the data of the first entry: behind its 30-byte header, its name and its extra field.
  ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
  const auto u16 = [&zip](int at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
  const int at = 30 + u16(26) + u16(28) + 2;
  zip[at] = char(zip[at] ^ 0x20);
  const Outcome o = run(zip);
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.status, 7);
  EXPECT_TRUE(o.err.contains("CRC") || o.err.contains("damaged")) << o.err.toStdString();
  EXPECT_FALSE(ranSetup());
  EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();
}

TEST_F(SfxStubTest, RefusesUnsafeEntriesBeforeWritingAnything) {
  const QString setup = "z.writestr(zipfile.ZipInfo('Setup.exe'), '#!/bin/sh\\ntouch \"$SFX_RECORD\"\\n')\n";
  const auto unixEntry = [](const char* name, const char* mode, const char* data) {
    return QString("i = zipfile.ZipInfo('%1')\ni.create_system = 3\ni.external_attr = %2 << 16\nz.writestr(i, '%3')\n")
        .arg(name, mode, data);
  };
  struct Case {
    const char* what;
    QString code;
  } cases[] = {
      {"parent", setup + "z.writestr('../escaped.txt', 'x')"},
      {"parent inside", setup + "z.writestr('a/../../escaped.txt', 'x')"},
      {"absolute", setup + "z.writestr(zipfile.ZipInfo('/tmp/abs.txt'), 'x')"},
      {"backslash", setup + "z.writestr('a\\\\..\\\\b.txt', 'x')"},
      {"drive", setup + "z.writestr('C:evil.txt', 'x')"},
      {"symlink", setup + unixEntry("link", "0o120777", "/etc/passwd")},
      {"fifo", setup + unixEntry("pipe", "0o010644", "")},
      {"device", setup + unixEntry("dev", "0o020644", "")},
      {"twice", setup + "z.writestr('a.txt', 'x')\nz.writestr('a.txt', 'y')"},
      {"file and folder", setup + "z.writestr('a', 'x')\nz.writestr('a/b', 'y')"},
      {"empty", "pass"},
      {"no setup", "z.writestr('readme.txt', 'x')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(craft(c.code));
    EXPECT_EQ(o.status, 2) << o.err.toStdString();
    EXPECT_TRUE(o.err.startsWith("sfx_tuni: ")) << o.err.toStdString();
    EXPECT_FALSE(ranSetup());
    EXPECT_TRUE(tmpEntries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/abs.txt"));
  }
}

TEST_F(SfxStubTest, WithoutArchiveItSaysSo) {
  const Outcome bare = run({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_TRUE(bare.err.contains("archive")) << bare.err.toStdString();
  const Outcome cut = run(craft("z.writestr('Setup.exe', 'x' * 1000)").left(200));
  EXPECT_EQ(cut.status, 2);
  EXPECT_TRUE(tmpEntries().isEmpty());

  QProcess p;
  p.start(kStub, {"--help"});
  p.waitForFinished();
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardOutput().contains("Usage:"));
}

TEST_F(SfxStubTest, IsStaticAndSmall) {
  EXPECT_LT(QFileInfo(kStub).size(), 1024 * 1024);
  QProcess p;
  p.start("ldd", {kStub});
  p.waitForFinished();
  EXPECT_TRUE((p.readAllStandardOutput() + p.readAllStandardError()).contains("not a dynamic executable"));
}

// A setup with a runtime starts only when every file its manifest lists came out of the archive;
// otherwise the stub names what is missing, ends with status 2 and leaves nothing behind.
TEST_F(SfxStubTest, ChecksTheRuntimeBeforeStarting) {
  writeFile("app/Setup.exe", kRecordingSetup);
  writeFile("app/sub/data.txt", "x");
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeFile("app/korvex-runtime/manifest",
            "# runtime\nfile libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\nfile libicudata.so.72\n"
            "desktop libc.so.6\nneeds GLIBC_2.34\n");
  writeFile("app/korvex-runtime/libQt6Core.so.6", "core");
  writeFile("app/korvex-runtime/libicudata.so.72", "");  // cut to nothing

  const Outcome o = run(zipFolder(path("app")));
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.err.contains("plugins/platforms/libqxcb.so")) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains("libicudata.so.72")) << o.err.toStdString();
  EXPECT_FALSE(o.err.contains("libQt6Core")) << o.err.toStdString();
  EXPECT_FALSE(ranSetup());
  EXPECT_TRUE(tmpEntries().isEmpty());

  // The manifest itself missing from a runtime folder is named too.
  QFile::remove(path("app/korvex-runtime/manifest"));
  const Outcome noManifest = run(zipFolder(path("app")));
  EXPECT_EQ(noManifest.status, 2);
  EXPECT_TRUE(noManifest.err.contains("korvex-runtime/manifest")) << noManifest.err.toStdString();

  writeFile("app/korvex-runtime/manifest", "file libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\n");
  writeFile("app/korvex-runtime/plugins/platforms/libqxcb.so", "xcb");
  EXPECT_EQ(run(zipFolder(path("app"))).status, 7);
  EXPECT_TRUE(ranSetup());
}
