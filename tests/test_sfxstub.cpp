// The self-extractor stub run as the end user runs it: the stub with an archive appended, started
// with TMPDIR in the sandbox and a recording Setup.exe inside the archive.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "SfxDesktopLibs.h"
#include "support/Sandbox.h"
#include "support/StubFixture.h"

namespace {

// A Setup.exe that records its arguments, its folder and the modes of its neighbours.
const QByteArray kRecordingSetup =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; pwd; "
    "[ -x tool.sh ] && echo tool-exec; [ -x notes.txt ] || echo notes-plain; cat sub/data.txt; } > \"$SFX_RECORD\"\n"
    "echo own > made-by-setup.txt\n"
    "exit 7\n";

// Builds raw archives with any field set by hand: `raw_zip(entries, zip64)`, each entry a dict with
// name and data, and optionally method (0 or 8), flags, size, crc and mode as recorded, csize_add (bytes
// added to the recorded compressed size) and share (the index of an earlier entry whose local
// record and fields it takes).
const char* const kRawZip = R"PY(
import struct, zlib
def raw_zip(entries, zip64=False):
    out = b''; cd = b''; placed = []
    for e in entries:
        if 'share' in e: e = dict(entries[e['share']], **e)
        name = e['name'].encode() if isinstance(e['name'], str) else e['name']
        data = e.get('data', b''); method = e.get('method', 0)
        comp = zlib.compress(data)[2:-4] if method == 8 else data
        if 'share' in e:
            off, comp = placed[e['share']]
        else:
            off = len(out)
            out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, e.get('flags', 0), method, 0, 0x21, zlib.crc32(data), len(comp),
                               len(data), len(name), 0) + name + comp
        placed.append((off, comp))
        size = e.get('size', len(data)); csize = len(comp) + e.get('csize_add', 0)
        small = (lambda v: 0xffffffff) if zip64 else (lambda v: v)
        extra = struct.pack('<HHQQQ', 1, 24, size, csize, off) if zip64 else b''
        cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x0300 | 45, 45, e.get('flags', 0), method, 0, 0x21,
                          e.get('crc', zlib.crc32(data)), small(csize), small(size), len(name), len(extra), 0, 0, 0,
                          e.get('mode', 0o100644) << 16, small(off)) + name + extra
    cd_off = len(out); out += cd; n = len(entries)
    if zip64:
        record = len(out)
        out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, n, n, len(cd), cd_off)
        out += struct.pack('<IIQI', 0x07064b50, 0, record, 1)
        return out + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, 0)
    return out + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(cd), cd_off, 0)
SETUP = {'name': 'Setup.exe', 'data': b'#!/bin/sh\ntouch "$SFX_RECORD"\n', 'mode': 0o100755}
import lzma
PACK = 'korvex-runtime.kxpack'
# A pack of `files` (dicts with name, data, and optionally mode, mtime, and crc and size as recorded);
# `stream` replaces the xz stream, `index_add` is added to the recorded length of the index.
def make_pack(files, stream=None, index_add=0):
    index = b''; content = b''
    for f in files:
        name = f['name'].encode(); d = f.get('data', b'')
        index += struct.pack('<QIIqH', f.get('size', len(d)), f.get('crc', zlib.crc32(d)), f.get('mode', 0o644),
                             f.get('mtime', 1600000000), len(name)) + name
        content += d
    if stream is None: stream = lzma.compress(content, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64)
    return b'KXPACK1\n' + struct.pack('<II', len(files), len(index) + index_add) + index + stream
LIB = {'name': 'korvex-runtime/lib/a.so', 'data': b'library ' * 5000, 'mode': 0o755}
MANIFEST = {'name': 'korvex-runtime/manifest', 'data': b'file lib/a.so\n'}
PACK_SETUP = {'name': 'Setup.exe', 'mode': 0o100755, 'data':
    b'#!/bin/sh\n{ cat korvex-runtime/lib/a.so; [ -x korvex-runtime/lib/a.so ] && echo; echo exec; } > "$SFX_RECORD"\n'}
)PY";

// The system's Python, which starts quicker than a version manager's wrapper.
QString Python() { return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"); }

struct StubRun {
  int status = -1;
  QString err;
  QString out;
};

}  // namespace

class SfxStubTest : public StubSandboxTest {
 protected:

  // app/: the recording Setup.exe, an executable tool.sh, a plain notes.txt and sub/data.txt.
  void layOutRecordingApp() {
    writeFile("app/Setup.exe", kRecordingSetup);
    writeFile("app/tool.sh", "#!/bin/sh\n");
    writeFile("app/notes.txt", "n");
    writeFile("app/sub/data.txt", "payload");
    QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path("app/tool.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // A crafted archive: `code` is Python run with `z`, an open zipfile.ZipFile, zipfile imported and
  // raw_zip defined; setting `raw` to bytes writes those instead.
  QByteArray craft(const QString& code) {
    QProcess p;
    const QString script = QString(kRawZip) + "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\nraw = None\n" +
                           code + "\nz.close()\nif raw is not None: open(sys.argv[1], 'wb').write(raw)\n";
    QFile::remove(path("crafted.zip"));
    p.start(Python(), {"-c", script, path("crafted.zip")});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return readFile("crafted.zip");
  }
  // The stub followed by `archive`, written as app_setup.exe.
  QString makeExe(const QByteArray& archive) { return writeExe("app_setup.exe", archive); }
  // The stub followed by `archive`, run with `args`; `shell` runs it through /bin/sh with that
  // command before it ("ulimit -f 64; exec").
  StubRun run(const QByteArray& archive, const QStringList& args = {}, const QString& shell = {}) {
    const QString exe = makeExe(archive);
    QProcess p;
    p.setWorkingDirectory(path());
    if (shell.isEmpty())
      p.start(exe, args);
    else
      p.start("/bin/sh", QStringList{"-c", shell + " \"$0\" \"$@\"", exe} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
  }
  // Runs app_setup.exe with `args` under GNU time: its status and the peak memory, in KB, of the
  // stub and what it started.
  std::pair<int, int> runMeasured(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(path());
    p.start("/usr/bin/time", QStringList{"-f", "peak %M", "-o", path("peak.txt"), path("app_setup.exe")} + args);
    EXPECT_TRUE(p.waitForFinished(300000));
    const QString peak = QString::fromUtf8(readFile("peak.txt")).trimmed();
    EXPECT_TRUE(peak.startsWith("peak ")) << peak.toStdString();
    return {p.exitCode(), peak.mid(5).toInt()};
  }
};

TEST_F(SfxStubTest, UnpacksKeepsExecuteBitsPassesArgumentsAndStatus) {
  layOutRecordingApp();
  const QStringList args{"/s", "a b", "it's \"q\"", "$HOME", "-lead", ""};
  const StubRun o = run(zipFolder(path("app")), args);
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
  // What it unpacked is gone once Setup.exe has ended; what Setup.exe made stays with its folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"made-by-setup.txt"});
  EXPECT_TRUE(o.err.contains("kept " + folder)) << o.err.toStdString();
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
  const StubRun o = run(zip);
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
  const QString big = "{'name': 'big.txt', 'data': b'x' * 100000, 'method': 8}";
  struct Case {
    const char* what;
    QString code;
    const char* said = "";  // in the message
  } cases[] = {
      {"parent", setup + "z.writestr('../escaped.txt', 'x')", "refused name: ../escaped.txt"},
      {"parent inside", setup + "z.writestr('a/../../escaped.txt', 'x')", "refused name"},
      {"absolute", setup + "z.writestr(zipfile.ZipInfo('/tmp/abs.txt'), 'x')", "refused name"},
      {"backslash", setup + "z.writestr('a\\\\..\\\\b.txt', 'x')", "refused name: a\\\\..\\\\b.txt"},
      {"drive", setup + "z.writestr('C:evil.txt', 'x')", "refused name"},
      {"symlink", setup + unixEntry("link", "0o120777", "/etc/passwd"), "links are refused"},
      {"fifo", setup + unixEntry("pipe", "0o010644", ""), "special files are refused"},
      {"device", setup + unixEntry("dev", "0o020644", ""), "special files are refused"},
      {"twice", setup + "z.writestr('a.txt', 'x')\nz.writestr('a.txt', 'y')", "a.txt: stored twice"},
      {"file and folder", setup + "z.writestr('a', 'x')\nz.writestr('a/b', 'y')", "a: both a file and a folder"},
      {"empty", "pass", "the archive holds no files"},
      {"no setup", "z.writestr('readme.txt', 'x')", "the archive holds no Setup.exe"},
      {"two programs", setup + "z.writestr('SETUP.EXE', 'x')", "a name clash"},
      {"a program and a folder", setup + "z.writestr('setup.exe/x', 'x')", "a name clash"},
      {"bzip2", setup + "z.writestr('a.txt', 'x' * 100, zipfile.ZIP_BZIP2)", "unsupported compression method 12 (bzip2)"},
      {"lzma", setup + "z.writestr('a.txt', 'x' * 100, zipfile.ZIP_LZMA)", "unsupported compression method 14 (LZMA)"},
      {"encrypted", "raw = raw_zip([SETUP, {'name': 'a', 'data': b'x', 'flags': 1}])", "a: encrypted entries are not supported"},
      // Many names for one compressed record: 100 KB would unpack as often as names point at it.
      {"one record, many names", "raw = raw_zip([SETUP, " + big + ", {'name': 'b', 'share': 1}, {'name': 'c', 'share': 1}])",
       "big.txt and b: their data overlap"},
      {"data into the directory", "raw = raw_zip([SETUP, {'name': 'a', 'data': b'abc', 'method': 8, 'csize_add': 60}])",
       "a: its data overlaps the directory of the archive"},
      {"data into the directory, zip64",
       "raw = raw_zip([SETUP, {'name': 'a', 'data': b'abc', 'method': 8, 'csize_add': 60}], zip64=True)", "overlaps the directory"},
      {"shorter than recorded", "raw = raw_zip([SETUP, {'name': 'a', 'data': b'abc', 'method': 8, 'size': 4}])",
       "a: shorter than recorded"},
      {"longer than recorded", "raw = raw_zip([SETUP, {'name': 'a', 'data': b'abcd', 'method': 8, 'size': 3}])",
       "a: longer than recorded"},
      // A claim larger than any disk is refused before a byte is written.
      {"larger than the free space", "raw = raw_zip([SETUP, {'name': 'a', 'data': b'a', 'method': 8, 'size': 1 << 60}], zip64=True)",
       "not enough free space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StubRun o = run(craft(c.code));
    EXPECT_EQ(o.status, 2) << o.err.toStdString();
    EXPECT_TRUE(o.err.startsWith("sfx_tuni: ")) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.said)) << o.err.toStdString();
    EXPECT_FALSE(ranSetup());
    EXPECT_TRUE(tmpEntries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/abs.txt"));
  }
}

TEST_F(SfxStubTest, WithoutArchiveItSaysSo) {
  const StubRun bare = run({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_TRUE(bare.err.contains("archive")) << bare.err.toStdString();
  const StubRun cut = run(craft("z.writestr('Setup.exe', 'x' * 1000)").left(200));
  EXPECT_EQ(cut.status, 2);
  EXPECT_TRUE(tmpEntries().isEmpty());

  QProcess p;
  p.start(kStub, {"--sfx-help"});
  p.waitForFinished();
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardOutput().contains("Usage:"));
}

TEST_F(SfxStubTest, IsStaticAndSmall) {
  // About 0.95 MiB of C and C++ libraries and the xz decoder, and 0.2 MiB of libsodium for the
  // signature check.
  EXPECT_LT(QFileInfo(kStub).size(), 1536 * 1024);
  QProcess p;
  p.start("ldd", {kStub});
  p.waitForFinished();
  EXPECT_TRUE((p.readAllStandardOutput() + p.readAllStandardError()).contains("not a dynamic executable"));
}

// Info-ZIP writes ZIP64 end records from 65,535 entries on (and always with -fz); their offsets do
// not count the stub's bytes in front.
TEST_F(SfxStubTest, ReadsZip64ArchivesBehindItsBytes) {
  writeFile("app/Setup.exe", kRecordingSetup);
  writeFile("app/sub/data.txt", "payload");
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess zip;
  zip.setWorkingDirectory(path("app"));
  zip.start("zip", {"-q", "-r", "-fz", path("forced.zip"), "."});
  ASSERT_TRUE(zip.waitForFinished(60000));
  const QByteArray forced = readFile("forced.zip");
  ASSERT_TRUE(forced.contains("PK\x06\x06")) << "zip -fz wrote no ZIP64 end record";
  const StubRun o = run(forced, {"x"});
  EXPECT_EQ(o.status, 7) << o.err.toStdString();
  EXPECT_TRUE(readFile("record.txt").contains("payload"));

  // 65,536 files (links to a few, which keeps the test quick) packed by zip itself.
  QProcess links;
  links.setWorkingDirectory(path());
  links.start(Python(), {"-c",
                          "import os\n"
                          "os.makedirs('many', exist_ok=True)\n"
                          "for k in range(4): open('many/s%d' % k, 'w').write('content %d' % k)\n"
                          "for d in range(256):\n"
                          "    os.mkdir('many/d%d' % d)\n"
                          "    for f in range(256): os.link('many/s%d' % (d // 64), 'many/d%d/f%d' % (d, f))\n"
                          "for k in range(4): os.unlink('many/s%d' % k)\n"
                          "open('many/Setup.exe', 'w').write('#!/bin/sh\\n')\n"});
  ASSERT_TRUE(links.waitForFinished(300000));
  ASSERT_EQ(links.exitCode(), 0) << links.readAllStandardError().toStdString();
  zip.setWorkingDirectory(path("many"));
  zip.start("zip", {"-q", "-r", "-0", path("many.zip"), "."});
  ASSERT_TRUE(zip.waitForFinished(600000));
  ASSERT_EQ(zip.exitCode(), 0);
  QDir(path("many")).removeRecursively();
  const QByteArray many = readFile("many.zip");
  ASSERT_TRUE(many.contains("PK\x06\x06"));
  const StubRun listed = run(many, {"--sfx-list"});
  EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
  EXPECT_TRUE(listed.out.trimmed().endsWith(" 65537 files")) << listed.out.right(200).toStdString();
  EXPECT_TRUE(listed.out.contains(" d255/f255\n"));
  // Every entry read and checked, with the directory of 65,793 names held in little memory.
  const auto [status, peakKB] = runMeasured({"--sfx-test"});
  EXPECT_EQ(status, 0);
  EXPECT_LT(peakKB, 16 * 1024);
}

// Unpacked whatever the size of an entry, in bounded blocks: the stub's peak memory stays far
// below the 24 MB entry.
TEST_F(SfxStubTest, MemoryStaysBoundedWhateverTheEntry) {
  QFile noise(path("app/noise.bin"));
  QDir().mkpath(path("app"));
  ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
  QByteArray block(1 << 20, '\0');
  for (int mb = 0; mb < 24; ++mb) {
    for (uint32_t i = 0; i < uint32_t(block.size()); ++i) block[i] = char((i * 7919u + uint32_t(mb) * 104729u) ^ (i >> 5) * 31u);
    noise.write(block);
  }
  noise.close();
  writeFile("app/Setup.exe", "#!/bin/sh\ncmp -s noise.bin \"$SFX_ORIGINAL\" && touch \"$SFX_RECORD\"\n");
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  setEnv("SFX_ORIGINAL", path("app/noise.bin"));
  QProcess zip;
  zip.setWorkingDirectory(path("app"));
  zip.start("zip", {"-q", "-0", path("noise.zip"), "Setup.exe", "noise.bin"});
  ASSERT_TRUE(zip.waitForFinished(60000));
  makeExe(readFile("noise.zip"));
  const auto [status, peakKB] = runMeasured({});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ranSetup());
  EXPECT_LT(peakKB, 16 * 1024);
  EXPECT_TRUE(tmpEntries().isEmpty());
}

// A temporary folder where others could rename or replace the private folder is refused before
// anything is made in it; a relative one is taken from the current folder, for the stub and for
// Setup.exe.
TEST_F(SfxStubTest, TemporaryFolderMustBeSafeAndIsMadeAbsolute) {
  const QByteArray archive = craft(
      "i = zipfile.ZipInfo('Setup.exe')\ni.external_attr = 0o755 << 16\n"
      "z.writestr(i, '#!/bin/sh\\n{ pwd; echo \"$TMPDIR\"; } > \"$SFX_RECORD\"\\n')");
  const QByteArray tmpName = QFile::encodeName(tmp);
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;  // -1: the user
    const char* said;  // empty: accepted
  } cases[] = {
      {"writable by others", 0777, uid_t(-1), "writable by other users and not sticky"},
      {"writable by the group", 0770, uid_t(-1), "writable by other users and not sticky"},
      {"sticky", 01777, uid_t(-1), ""},
      {"private", 0700, uid_t(-1), ""},
      {"another user's", 0755, 65534, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != uid_t(-1) && ::geteuid() != 0) continue;  // only root can give a folder away
    ASSERT_EQ(::chown(tmpName.constData(), c.owner == uid_t(-1) ? ::geteuid() : c.owner, uid_t(-1)), 0);
    ASSERT_EQ(::chmod(tmpName.constData(), c.mode), 0);
    QFile::remove(path("record.txt"));
    const StubRun o = run(archive);
    if (*c.said) {
      EXPECT_EQ(o.status, 2);
      EXPECT_TRUE(o.err.contains(c.said)) << o.err.toStdString();
      EXPECT_FALSE(ranSetup());
    } else {
      EXPECT_EQ(o.status, 0) << o.err.toStdString();
      EXPECT_TRUE(ranSetup());
    }
    EXPECT_TRUE(tmpEntries().isEmpty());
  }
  ASSERT_EQ(::chown(tmpName.constData(), ::geteuid(), uid_t(-1)), 0);
  ASSERT_EQ(::chmod(tmpName.constData(), 0700), 0);

  setEnv("TMPDIR", "tmp");
  const StubRun relative = run(archive);
  EXPECT_EQ(relative.status, 0) << relative.err.toStdString();
  const QStringList record = QString::fromUtf8(readFile("record.txt")).split('\n');
  ASSERT_GE(record.size(), 2);
  EXPECT_TRUE(record[0].startsWith(tmp + "/sfx_tuni.")) << record[0].toStdString();
  EXPECT_EQ(record[1], tmp);
  EXPECT_TRUE(tmpEntries().isEmpty());
}

// A file size limit fails the write like a full disk: a message, status 2, nothing left.
TEST_F(SfxStubTest, FileSizeLimitFailsCleanly) {
  writeFile("app/Setup.exe", kRecordingSetup);
  writeFile("app/big.bin", QByteArray(1 << 20, 'b'));
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray archive = zipFolder(path("app"));
  const StubRun o = run(archive, {}, "ulimit -f 256; exec");
  EXPECT_EQ(o.status, 2) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains("big.bin: cannot be written: File too large")) << o.err.toStdString();
  EXPECT_FALSE(ranSetup());
  EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();
}

// Once Setup.exe has ended, the files the stub unpacked go, unless Setup.exe changed them; when
// Setup.exe cannot start (126) the stub removes its folder too. A signal that ends Setup.exe ends
// the stub the same way, after the cleanup.
TEST_F(SfxStubTest, RemovesWhatItUnpackedWhenSetupEnds) {
  writeFile("app/Setup.exe", "#!/bin/sh\necho edited >> notes.txt\nexit 3\n");
  writeFile("app/notes.txt", "n");
  writeFile("app/sub/deeper/data.txt", "d");
  writeFile("app/other/x.txt", "x");
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const StubRun edited = run(zipFolder(path("app")));
  EXPECT_EQ(edited.status, 3);
  ASSERT_EQ(tmpEntries().size(), 1);
  const QString folder = tmp + "/" + tmpEntries()[0];
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"notes.txt"});
  QDir(folder).removeRecursively();

  writeFile("app/Setup.exe", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(run(zipFolder(path("app"))).status, 0);
  EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();

  writeFile("app/Setup.exe", "#!/bin/sh\nkill -TERM $$\n");
  const StubRun killed = run(zipFolder(path("app")));
  EXPECT_EQ(killed.status, -1);  // ended by the signal
  EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();

  writeFile("app/Setup.exe", QByteArray("\x7f" "ELF garbage", 12));
  const StubRun garbage = run(zipFolder(path("app")));
  EXPECT_EQ(garbage.status, 126);
  EXPECT_TRUE(garbage.err.contains("cannot start")) << garbage.err.toStdString();
  EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();
}

// The stub's own options start with --sfx-; every other argument is Setup.exe's.
TEST_F(SfxStubTest, OwnOptionsAndTheRestForSetup) {
  layOutRecordingApp();
  writeFile("app/a\x1b[2J.txt", "x");
  QFile data(path("app/sub/data.txt"));
  ASSERT_TRUE(data.open(QIODevice::ReadWrite));
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1000000000);
  ASSERT_TRUE(data.setFileTime(stamp, QFileDevice::FileModificationTime));
  data.close();
  QByteArray archive = zipFolder(path("app"));

  StubRun o = run(archive, {"--help", "-x", "--sfx", "sfx-list"});
  EXPECT_EQ(o.status, 7) << o.err.toStdString();
  EXPECT_TRUE(readFile("record.txt").startsWith("[--help][-x][--sfx][sfx-list]\n"));
  QFile::remove(path("record.txt"));
  QDir(tmp).removeRecursively();
  QDir().mkpath(tmp);

  o = run(archive, {"--sfx-list"});
  EXPECT_EQ(o.status, 0) << o.err.toStdString();
  EXPECT_TRUE(o.out.contains("           7  ")) << o.out.toStdString();
  EXPECT_TRUE(o.out.contains("  sub/data.txt\n")) << o.out.toStdString();
  EXPECT_TRUE(o.out.contains("  a\\x1b[2J.txt\n")) << o.out.toStdString();  // no escape reaches the terminal

  o = run(archive, {"--sfx-test"});
  EXPECT_EQ(o.status, 0) << o.err.toStdString();
  EXPECT_TRUE(o.out.contains("no errors"));

  o = run(archive, {"--sfx-extract=" + path("out dir")});
  EXPECT_EQ(o.status, 0) << o.err.toStdString();
  EXPECT_EQ(readFile("out dir/sub/data.txt"), "payload");
  EXPECT_TRUE(QFileInfo(path("out dir/tool.sh")).isExecutable());
  EXPECT_EQ(QFileInfo(path("out dir/sub/data.txt")).lastModified(), stamp);
  // Into a folder that holds something: refused, and what is there is kept.
  o = run(archive, {"--sfx-extract", path("out dir")});
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.err.contains("is not empty")) << o.err.toStdString();
  EXPECT_EQ(readFile("out dir/sub/data.txt"), "payload");
  EXPECT_FALSE(ranSetup());

  // Times of archives without the UTC field are local DOS times.
  o = run(craft("i = zipfile.ZipInfo('Setup.exe', (2001, 2, 3, 4, 5, 6))\nz.writestr(i, 'x')"), {"--sfx-extract=dos"});
  EXPECT_EQ(o.status, 0) << o.err.toStdString();
  EXPECT_EQ(QFileInfo(path("dos/Setup.exe")).lastModified(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));

  // A flipped byte in Setup.exe's data: --sfx-test says so and writes nothing.
  archive = zipFolder(path("app"), {"Setup.exe", "sub/data.txt"});
  const auto u16 = [&archive](int at) { return int(uchar(archive[at])) | int(uchar(archive[at + 1])) << 8; };
  const int at = 30 + u16(26) + u16(28) + 2;
  archive[at] = char(archive[at] ^ 0x20);
  o = run(archive, {"--sfx-test"});
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.err.contains("CRC") || o.err.contains("damaged")) << o.err.toStdString();
  EXPECT_TRUE(tmpEntries().isEmpty());

  for (const QStringList& bad : {QStringList{"--sfx-bogus"}, QStringList{"--sfx-list", "--sfx-test"},
                                 QStringList{"--sfx-extract="}, QStringList{"--sfx-test", "/s"}}) {
    SCOPED_TRACE(bad.join(' ').toStdString());
    o = run(archive, bad);
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.contains("--sfx-help")) << o.err.toStdString();
  }
  EXPECT_FALSE(ranSetup());
}

// A Setup.exe packed without execute bits (on a FAT host) still starts.
TEST_F(SfxStubTest, StartsSetupWithoutExecuteBits) {
  const StubRun o = run(craft("i = zipfile.ZipInfo('Setup.exe')\ni.create_system = 0\ni.external_attr = 0x20\n"
                              "z.writestr(i, '#!/bin/sh\\ntouch \"$SFX_RECORD\"\\n')"));
  EXPECT_EQ(o.status, 0) << o.err.toStdString();
  EXPECT_TRUE(ranSetup());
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

  const StubRun o = run(zipFolder(path("app")));
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.err.contains("plugins/platforms/libqxcb.so")) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains("libicudata.so.72")) << o.err.toStdString();
  EXPECT_FALSE(o.err.contains("libQt6Core")) << o.err.toStdString();
  EXPECT_FALSE(ranSetup());
  EXPECT_TRUE(tmpEntries().isEmpty());

  // The manifest itself missing from a runtime folder is named too.
  QFile::remove(path("app/korvex-runtime/manifest"));
  const StubRun noManifest = run(zipFolder(path("app")));
  EXPECT_EQ(noManifest.status, 2);
  EXPECT_TRUE(noManifest.err.contains("korvex-runtime/manifest")) << noManifest.err.toStdString();

  writeFile("app/korvex-runtime/manifest", "file libQt6Core.so.6\nfile plugins/platforms/libqxcb.so\n");
  writeFile("app/korvex-runtime/plugins/platforms/libqxcb.so", "xcb");
  EXPECT_EQ(run(zipFolder(path("app"))).status, 7);
  EXPECT_TRUE(ranSetup());
}

namespace {

// The C library this test runs with: a real shared object of this machine's kind.
QString LoadedLibc() {
  QFile maps("/proc/self/maps");
  if (!maps.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype at = line.indexOf('/');
    if (at >= 0 && line.contains("/libc.so.6")) return QString::fromUtf8(line.mid(at));
  }
  return {};
}

}  // namespace

// The desktop libraries a manifest names are looked for as the loader looks for them, before
// anything is unpacked: those every start needs, and those of the windows unless the start is
// unattended; an optional one never stops a start. A file that is no library is passed over.
TEST_F(SfxStubTest, NamesTheDesktopLibrariesItLacks) {
  const QString libc = LoadedLibc();
  ASSERT_FALSE(libc.isEmpty());
  writeFile("app/Setup.exe", kRecordingSetup);
  QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeFile("app/korvex-runtime/manifest",
            "file libQt6Core.so.6\ndesktop libc.so.6\ndesktop libkorvex-start.so.1\n"
            "desktop libkorvex-windows.so.1 windows\ndesktop libkorvex-optional.so.1 optional\n"
            "desktop libkorvex-later.so.1 someday\n");
  writeFile("app/korvex-runtime/libQt6Core.so.6", "core");
  const QByteArray archive = zipFolder(path("app"));
  QDir().mkpath(path("libs"));

  struct Case {
    const char* what;
    QStringList args;
    QStringList found;  // placed in LD_LIBRARY_PATH as copies of the C library
    QStringList text;   // placed there as text files
    QStringList named;  // the message names these and no other of ours; none: Setup.exe runs
    bool unattendedHint;
  } cases[] = {
      {"window start", {}, {}, {}, {"libkorvex-start.so.1", "libkorvex-windows.so.1"}, false},
      {"unattended start", {"/s"}, {}, {}, {"libkorvex-start.so.1"}, false},
      {"a text file is no library", {}, {"libkorvex-start.so.1"}, {"libkorvex-windows.so.1"}, {"libkorvex-windows.so.1"}, true},
      {"all there", {}, {"libkorvex-start.so.1", "libkorvex-windows.so.1"}, {}, {}, false},
      {"all an unattended start needs", {"/s", "answers.ini"}, {"libkorvex-start.so.1"}, {}, {}, false},
      {"all the help needs", {"--help"}, {"libkorvex-start.so.1"}, {}, {}, false},
      {"a window start with arguments", {"/S"}, {"libkorvex-start.so.1"}, {}, {"libkorvex-windows.so.1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("libs")).removeRecursively();
    QDir().mkpath(path("libs"));
    for (const QString& name : c.found) ASSERT_TRUE(QFile::copy(libc, path("libs/" + name)));
    for (const QString& name : c.text) writeFile("libs/" + name, "not a library");
    setEnv("LD_LIBRARY_PATH", path("libs"));
    QFile::remove(path("record.txt"));
    QDir(tmp).removeRecursively();  // what an earlier Setup.exe made there
    QDir().mkpath(tmp);
    const StubRun o = run(archive, c.args);
    unsetEnv("LD_LIBRARY_PATH");
    if (c.named.isEmpty()) {
      EXPECT_EQ(o.status, 7) << o.err.toStdString();
      EXPECT_TRUE(ranSetup());
      continue;
    }
    EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(ranSetup());
    EXPECT_TRUE(o.err.contains("this desktop lacks")) << o.err.toStdString();
    for (const char* ours : {"libkorvex-start.so.1", "libkorvex-windows.so.1", "libkorvex-optional.so.1", "libkorvex-later.so.1"})
      EXPECT_EQ(o.err.contains(ours), c.named.contains(ours)) << ours << ": " << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("libc.so.6")) << o.err.toStdString();
    EXPECT_EQ(o.err.contains("/s, runs without"), c.unattendedHint) << o.err.toStdString();
  }
}

// The real program's EXE on a desktop that lacks one of the libraries it takes from the desktop
// (hidden under /dev/null in a private mount namespace, each in turn): the EXE names it and ends
// with status 2, never with the loader's error. A library only the windows need is looked for
// when the EXE starts with windows.
TEST_F(SfxStubTest, TheProgramsEXENamesEachMissingDesktopLibrary) {
  if (::geteuid() != 0 || QProcess::execute("unshare", {"-m", "true"}) != 0)
    GTEST_SKIP() << "hiding a library needs a private mount namespace (root)";
  // The example design with the program as its Setup.exe, built as a ZIP with its runtime.
  QProcess copy;
  copy.start("cp", {"-r", KORVEX_SOURCE_DIR "/examples/demo", path("design")});
  ASSERT_TRUE(copy.waitForFinished() && copy.exitCode() == 0);
  ASSERT_TRUE(QFile::copy(KORVEX_BINARY, path("design/Setup.exe")));
  QProcess build;
  build.start(KORVEX_BINARY, {"build", "zip", path("design")});
  ASSERT_TRUE(build.waitForFinished(120000));
  const QStringList out = QString::fromUtf8(build.readAllStandardOutput()).trimmed().split('\n');
  ASSERT_EQ(build.exitCode(), 0) << out.join('\n').toStdString();
  QFile zip(out.last());
  ASSERT_TRUE(zip.open(QIODevice::ReadOnly)) << out.last().toStdString();
  const QString exe = makeExe(zip.readAll());

  // Each desktop library of the manifest with where this machine has it, and the run that loads it.
  QStringList script;
  int checked = 0;
  for (const QByteArray& line : readFile("design/korvex-runtime/manifest").split('\n')) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() < 2 || words[0] != "desktop" || (words.size() > 2 && words[2] != "windows")) continue;
    const QString name = QString::fromUtf8(words[1]);
    QString where;
    for (const char* dir : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib/aarch64-linux-gnu",
                               "/usr/lib/aarch64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
      if (QFileInfo(dir + ("/" + name)).isFile()) {
        where = QFileInfo(dir + ("/" + name)).canonicalFilePath();
        break;
      }
    if (where.isEmpty()) continue;  // not on this machine: nothing to hide
    const QString args = words.size() > 2 ? QString() : QStringLiteral(" /s");
    // Everything a run's shell needs is loaded before the library goes; the stub is static.
    script << QStringLiteral("echo '== %1'; timeout 60 unshare -m sh -c 'mount --bind /dev/null \"$1\" && exec \"$2\"%2' "
                             "sh '%3' '%4' 2>&1; echo \"status $?\"")
                  .arg(name, args, where, exe);
    ++checked;
  }
  ASSERT_GT(checked, 10);
  setEnv("QT_QPA_PLATFORM", "offscreen");
  QProcess all;
  all.setWorkingDirectory(path());
  all.start("/bin/sh", {"-c", script.join('\n')});
  ASSERT_TRUE(all.waitForFinished(600000));
  const QStringList runs = QString::fromUtf8(all.readAllStandardOutput()).split("== ", Qt::SkipEmptyParts);
  ASSERT_EQ(runs.size(), checked);
  for (const QString& run : runs) {
    const QString name = run.section('\n', 0, 0);
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(run.contains("this desktop lacks the library " + name)) << run.toStdString();
    EXPECT_FALSE(run.contains("error while loading")) << run.toStdString();
    EXPECT_TRUE(run.trimmed().endsWith("status 2")) << run.toStdString();
  }
  EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();
}

// A temporary folder on a file system that lets no program run (mounted noexec, here a tmpfs in a
// private mount namespace): the EXE unpacks below $XDG_RUNTIME_DIR, else $XDG_CACHE_HOME, says
// which, and Setup.exe gets that folder as its temporary folder; with none, it says how to choose
// another folder before it unpacks anything.
TEST_F(SfxStubTest, TemporaryFolderThatLetsNoProgramRun) {
  if (::geteuid() != 0 || QProcess::execute("unshare", {"-m", "true"}) != 0)
    GTEST_SKIP() << "mounting a noexec file system needs a private mount namespace (root)";
  const QByteArray archive = craft(
      "i = zipfile.ZipInfo('Setup.exe')\ni.external_attr = 0o755 << 16\n"
      "z.writestr(i, '#!/bin/sh\\n{ pwd; echo \"$TMPDIR\"; } > \"$SFX_RECORD\"\\n')");
  const QString exe = makeExe(archive);
  for (const char* dir : {"run", "cache"}) {
    QDir().mkpath(path(dir));
    QFile::setPermissions(path(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  setEnv("XDG_RUNTIME_DIR", path("run"));
  setEnv("XDG_CACHE_HOME", path("cache"));

  struct Case {
    const char* what;
    QStringList noexec;  // mounted noexec for the run
    bool runtimeDirSet;
    QString used;        // where Setup.exe ran; empty: refused
    QString said;
  } cases[] = {
      {"the runtime folder", {"tmp"}, true, "run", "unpacking into XDG_RUNTIME_DIR (" + path("run") + ") instead"},
      {"the cache folder", {"tmp", "run"}, true, "cache", "unpacking into XDG_CACHE_HOME (" + path("cache") + ") instead"},
      {"no runtime folder", {"tmp"}, false, "cache", "unpacking into XDG_CACHE_HOME"},
      {"none", {"tmp", "run", "cache"}, true, "", "does not allow programs to run (mounted noexec), nor does"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.runtimeDirSet)
      setEnv("XDG_RUNTIME_DIR", path("run"));
    else
      unsetEnv("XDG_RUNTIME_DIR");
    QFile::remove(path("record.txt"));
    QStringList mounts;
    for (const QString& dir : c.noexec) mounts << path(dir);
    QProcess p;
    p.setWorkingDirectory(path());
    p.start("unshare", QStringList{"-m", "sh", "-c",
                                   "exe=$1; shift; for d; do mount -t tmpfs -o noexec,mode=0700 tmpfs \"$d\" || exit 99; done; "
                                   "exec \"$exe\"",
                                   "sh", exe} + mounts);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
    if (c.used.isEmpty()) {
      EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
      EXPECT_TRUE(err.contains("TMPDIR=")) << err.toStdString();
      EXPECT_FALSE(ranSetup());
      continue;
    }
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QStringList record = QString::fromUtf8(readFile("record.txt")).split('\n');
    ASSERT_GE(record.size(), 2);
    EXPECT_TRUE(record[0].startsWith(path(c.used) + "/sfx_tuni.")) << record[0].toStdString();
    EXPECT_EQ(record[1], path(c.used));
    EXPECT_TRUE(QDir(path(c.used)).isEmpty()) << QDir(path(c.used)).entryList().join(' ').toStdString();
  }
}

namespace {

using CacheEntries = QList<QPair<QByteArray, QByteArray>>;

QByteArray U32(quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

// The loader's cache in glibc's format "glibc-ld.so.cache1.1": a 48-byte header, 24-byte entries,
// then the strings, every offset counted from the header.
QByteArray NewCache(const CacheEntries& entries) {
  const quint32 table = 48 + 24 * quint32(entries.size());
  QByteArray strings, rows;
  for (const auto& [name, file] : entries) {
    const quint32 key = table + quint32(strings.size());
    strings += name + '\0';
    const quint32 value = table + quint32(strings.size());
    strings += file + '\0';
    rows += U32(0x0303) + U32(key) + U32(value) + U32(0) + QByteArray(8, '\0');
  }
  return "glibc-ld.so.cache1.1" + U32(quint32(entries.size())) + U32(quint32(strings.size())) + QByteArray(4, '\0') +
         U32(0) + QByteArray(12, '\0') + rows + strings;
}

}  // namespace

// The loader's cache is read as glibc writes it, alone or behind the table of the old format; a
// cut or damaged cache gives fewer paths, never a read beyond its end. This machine's cache gives
// what ldconfig reads from it.
TEST(SfxLibraryLookup, CachedPathsAsTheLoaderReadsThem) {
  const CacheEntries entries{{"libfoo.so.1", "/a/libfoo.so.1"}, {"libbar.so.2", "/b/libbar.so.2"}, {"libfoo.so.1", "/c/libfoo.so.1"}};
  const std::vector<std::string> foo{"/a/libfoo.so.1", "/c/libfoo.so.1"};
  const QByteArray fresh = NewCache(entries);
  // The old table (magic, padding, count, 12-byte entries) in front, the new one on 8 bytes.
  QByteArray old = QByteArray("ld.so-1.7.0", 11) + '\0' + U32(3) + QByteArray(36, '\0');
  old += QByteArray(8 - old.size() % 8, '\0') + fresh;
  for (const QByteArray& cache : {fresh, old}) {
    const std::string_view bytes(cache.constData(), size_t(cache.size()));
    EXPECT_EQ(sfx::CachedLibraryPaths(bytes, "libfoo.so.1"), foo);
    EXPECT_EQ(sfx::CachedLibraryPaths(bytes, "libbar.so.2"), std::vector<std::string>{"/b/libbar.so.2"});
    EXPECT_TRUE(sfx::CachedLibraryPaths(bytes, "libfoo.so").empty());
  }
  for (qsizetype cut = 0; cut < fresh.size(); ++cut) {
    const std::vector<std::string> got = sfx::CachedLibraryPaths(std::string_view(fresh.constData(), size_t(cut)), "libfoo.so.1");
    EXPECT_TRUE(got.empty() || got == std::vector<std::string>{"/a/libfoo.so.1"} || got == foo) << cut;
  }
  QByteArray huge = fresh;
  huge.replace(20, 4, U32(0xffffffff));
  EXPECT_TRUE(sfx::CachedLibraryPaths(std::string_view(huge.constData(), size_t(huge.size())), "libfoo.so.1").empty());
  QByteArray astray = fresh;
  astray.replace(48 + 4, 4, U32(0x7fffffff));  // the first entry's name beyond the end
  EXPECT_EQ(sfx::CachedLibraryPaths(std::string_view(astray.constData(), size_t(astray.size())), "libfoo.so.1"),
            std::vector<std::string>{"/c/libfoo.so.1"});

  QFile system("/etc/ld.so.cache");
  if (!system.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no loader cache";
  const QByteArray cache = system.readAll();
  QProcess ldconfig;
  ldconfig.start("ldconfig", {"-p"});
  ASSERT_TRUE(ldconfig.waitForFinished());
  int compared = 0;
  for (const QString& line : QString::fromUtf8(ldconfig.readAllStandardOutput()).split('\n')) {
    const qsizetype arrow = line.indexOf(" => ");
    if (arrow < 0 || compared == 20) continue;
    const std::string name = line.left(line.indexOf(' ', 1)).trimmed().toStdString(), file = line.mid(arrow + 4).toStdString();
    const std::vector<std::string> got = sfx::CachedLibraryPaths(std::string_view(cache.constData(), size_t(cache.size())), name);
    EXPECT_NE(std::find(got.begin(), got.end(), file), got.end()) << name << " => " << file;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// The runtime packed in one xz stream: its files unpack as entries of their own, with their modes
// and dates, are there when Setup.exe runs and go when it has ended; the pack's entry itself is
// never written, and is listed as its files.
TEST_F(SfxStubTest, UnpacksThePackedRuntimeAndTakesItAway) {
  const QByteArray archive = craft("raw = raw_zip([PACK_SETUP, {'name': PACK, 'data': make_pack([LIB, MANIFEST])}])");
  const StubRun o = run(archive);
  EXPECT_EQ(o.status, 0) << o.err.toStdString();
  ASSERT_TRUE(ranSetup());
  EXPECT_EQ(readFile("record.txt"), QByteArray("library ").repeated(5000) + "\nexec\n");
  EXPECT_TRUE(tmpEntries().isEmpty());

  const StubRun list = run(archive, {"--sfx-list"});
  EXPECT_TRUE(list.out.contains("korvex-runtime/lib/a.so")) << list.out.toStdString();
  EXPECT_FALSE(list.out.contains("kxpack")) << list.out.toStdString();
  EXPECT_EQ(run(archive, {"--sfx-test"}).status, 0);

  ASSERT_EQ(run(archive, {"--sfx-extract=" + path("out")}).status, 0);
  EXPECT_EQ(readFile("out/korvex-runtime/manifest"), "file lib/a.so\n");
  EXPECT_TRUE(QFileInfo(path("out/korvex-runtime/lib/a.so")).isExecutable());
  EXPECT_EQ(QFileInfo(path("out/korvex-runtime/manifest")).lastModified().toSecsSinceEpoch(), 1600000000);
  EXPECT_FALSE(QFileInfo::exists(path("out/korvex-runtime.kxpack")));
}

// A damaged pack runs nothing and leaves nothing behind, whether the archive's CRC finds it before
// anything is written or the unpacking of its files does.
TEST_F(SfxStubTest, RefusesDamagedPacks) {
  const auto archive = [](const QString& pack, const QString& more = {}) {
    return "raw = raw_zip([PACK_SETUP" + more + ", {'name': PACK, 'data': " + pack + "}])";
  };
  struct Case {
    const char* what;
    QString code;
    const char* said;
  } cases[] = {
      {"a name that climbs", archive("make_pack([dict(LIB, name='../escaped.txt')])"), "refused name: ../escaped.txt"},
      {"a folder name", archive("make_pack([dict(LIB, name='korvex-runtime/')])"), "refused name"},
      {"a name stored twice", archive("make_pack([LIB, MANIFEST])", ", dict(MANIFEST, mode=0o100644)"),
       "korvex-runtime/manifest: stored twice"},
      {"a file's CRC", archive("make_pack([dict(LIB, crc=1), MANIFEST])"), "korvex-runtime/lib/a.so: CRC error"},
      {"a file longer than recorded", archive("make_pack([LIB, dict(MANIFEST, size=3, crc=zlib.crc32(b'fil'))])"), "longer than recorded"},
      {"a file shorter than recorded", archive("make_pack([LIB, dict(MANIFEST, size=30)])"), "shorter than recorded"},
      {"the stream's end cut off", archive("(lambda p: p[:-12])(make_pack([LIB, MANIFEST]))"), "damaged data"},
      {"no xz stream", archive("make_pack([LIB, MANIFEST], stream=b'garbage' * 10)"), "damaged data"},
      {"an index longer than the entry", archive("make_pack([LIB, MANIFEST], index_add=100000)"), "damaged index"},
      {"a pack deflated", "raw = raw_zip([PACK_SETUP, {'name': PACK, 'data': make_pack([LIB]), 'method': 8}])", "damaged index"},
      {"a byte of the stream flipped",
       "p = make_pack([LIB, MANIFEST]); q = p[:-100] + bytes([p[-100] ^ 1]) + p[-99:]\n"
       "raw = raw_zip([PACK_SETUP, {'name': PACK, 'data': q, 'crc': zlib.crc32(p)}])",
       "korvex-runtime.kxpack: CRC error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StubRun o = run(craft(c.code));
    EXPECT_EQ(o.status, 2) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.said)) << o.err.toStdString();
    EXPECT_FALSE(ranSetup());
    EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
  }
}
