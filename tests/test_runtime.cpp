// The runtime beside Setup.exe: reading ELF files, collecting what a program loads, laying the
// runtime out, copying it and removing it by its manifest.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include "base/AtomicWrite.h"
#include "core/RuntimeFiles.h"
#include "distrib/ElfFile.h"
#include "distrib/IcuData.h"
#include "distrib/Runtime.h"
#include "platform/DeferredDelete.h"
#include "support/Sandbox.h"

namespace {

// Exercises the ELF reader, the collector and the layout functions on small prebuilt libraries and
// on the real program binary. The fixture is a chain: the program needs library a, and a finds
// library b through a run path relative to its own folder. The plain tests read those files in
// place or damage copies of them, while the RuntimeTest cases work on a sandboxed set that they
// may rename, overwrite and delete. There a collection goes into WriteRuntime, and the resulting
// folder is read back through its manifest, the ELF reader or the file system.
const QString kFixture = QStringLiteral(KORVEX_RUNTIME_FIXTURE);
const QString kLibA = QStringLiteral("libruntime_fixture_a.so");
const QString kLibB = QStringLiteral("libruntime_fixture_b.so");

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// relies on the contents has to check the size first.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `data` with the bytes at `at` replaced by `bytes`.
QByteArray Patched(QByteArray data, qsizetype at, const QByteArray& bytes) {
  data.replace(at, bytes.size(), bytes);
  return data;
}

// Uses lstat, so a link reports its own inode and not its target's; 0 stands for failure.
// Comparing the value before and after a layout tells a file left in place from one replaced by a
// new file.
ino_t Inode(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Keeps the order of the collection, so comparing the result with a list checks the order as well
// as the names.
QStringList Names(const QList<RuntimeFileCopy>& files) {
  QStringList names;
  for (const RuntimeFileCopy& f : files) names << f.name;
  return names;
}

}  // namespace

TEST(ElfFile, ReadsWhatTheLoaderReads) {
  const auto program = ReadElfFile(kFixture + "/runtime_fixture_program");
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->needed.contains(kLibA));
  EXPECT_TRUE(program->needed.contains("libc.so.6"));
  EXPECT_TRUE(program->rpath.contains("$ORIGIN/korvex-runtime"));
  EXPECT_TRUE(program->runpath.isEmpty());
  EXPECT_FALSE(program->interpreter.isEmpty());

  const auto a = ReadElfFile(kFixture + "/a/" + kLibA);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->soname, kLibA);
  // The order of the needed list matters here: b comes ahead of the C library.
  EXPECT_EQ(a->needed.first(), kLibB);
  EXPECT_EQ(a->runpath, QStringList{"$ORIGIN/../b"});
  EXPECT_TRUE(a->rpath.isEmpty());
  EXPECT_GE(a->runpathTagOffset, 0);
  EXPECT_TRUE(a->interpreter.isEmpty());

  // The version the C library is asked for, as the loader checks it.
  const auto korvex = ReadElfFile(KORVEX_BINARY);
  ASSERT_TRUE(korvex);
  EXPECT_TRUE(HighestVersion(korvex->versionNeeds, "GLIBC").startsWith("GLIBC_2."));
  EXPECT_TRUE(HighestVersion(korvex->versionNeeds, "GLIBCXX").startsWith("GLIBCXX_3.4."));
  // The older kind, which serves the libraries too; no empty entry, which would be the current directory.
  EXPECT_EQ(korvex->rpath, QStringList{"$ORIGIN/korvex-runtime"});
  EXPECT_TRUE(korvex->runpath.isEmpty());
}

TEST(ElfFile, HighestVersionComparesNumbers) {
  // As plain text "2.9" sorts above "2.34" and "3.4.9" above "3.4.30", so the parts have to be
  // compared as numbers. GLIBC_PRIVATE carries no number and must not win, and asking for "GLIBC"
  // must not pick up the GLIBCXX entries.
  const QList<ElfVersionNeed> needs{{"libc.so.6", "GLIBC_2.9"}, {"libc.so.6", "GLIBC_2.34"},
                                    {"libc.so.6", "GLIBC_PRIVATE"}, {"libstdc++.so.6", "GLIBCXX_3.4.9"},
                                    {"libstdc++.so.6", "GLIBCXX_3.4.30"}, {"libstdc++.so.6", "CXXABI_1.3.13"}};
  EXPECT_EQ(HighestVersion(needs, "GLIBC"), "GLIBC_2.34");
  EXPECT_EQ(HighestVersion(needs, "GLIBCXX"), "GLIBCXX_3.4.30");
  EXPECT_EQ(HighestVersion({}, "GLIBC"), "");
}

TEST(ElfFile, DamagedFilesAreRefused) {
  const QByteArray good = ReadAll(kFixture + "/a/" + kLibA);
  ASSERT_GT(good.size(), 1000);
  const auto patched = [&good](qsizetype at, const QByteArray& bytes) { return Patched(good, at, bytes); };
  struct Case {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"empty", {}},
      {"not ELF", QByteArray(100, 'x')},
      {"header only", good.left(64)},
      {"cut in the middle", good.left(good.size() / 3)},
      {"unknown class", patched(4, QByteArray(1, 7))},
      {"program headers beyond the end", patched(32, QByteArray("\xff\xff\xff\x7f\x00\x00\x00\x00", 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    const auto info = ReadElfDynamic(c.data, &error);
    // Either refused with a reason, or read without inventing anything beyond the file.
    if (!info) EXPECT_FALSE(error.isEmpty());
    else EXPECT_TRUE(info->needed.isEmpty() || info->needed.contains(kLibB));
  }
  // Any single byte changed anywhere in the headers never crashes the reader.
  for (qsizetype at = 0; at < 800 && at < good.size(); ++at) {
    QByteArray copy = good;
    copy[at] = char(copy[at] ^ 0xff);
    (void)ReadElfDynamic(copy);
  }
}

TEST(ElfFile, RunpathBecomesRpath) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(kLibA);
  ASSERT_TRUE(QFile::copy(kFixture + "/a/" + kLibA, copy));
  const auto before = ReadElfFile(copy);
  ASSERT_TRUE(before);
  // Opened without O_TRUNC, because the tag is changed inside the existing file and the rest of it
  // must stay.
  const int fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(RunpathToRpath(fd, *before));
  ::close(fd);
  const auto after = ReadElfFile(copy);
  ASSERT_TRUE(after);
  // The entries themselves carry over unchanged; only the kind of tag that holds them differs. The
  // unchanged needed list shows that the rest of the dynamic section still reads the same.
  EXPECT_EQ(after->rpath, before->runpath);
  EXPECT_TRUE(after->runpath.isEmpty());
  EXPECT_EQ(after->needed, before->needed);
}

// The functions a file takes from others, and only those: what the loader binds at its start.
TEST(ElfFile, ImportsAreTheUndefinedSymbols) {
  const auto program = ReadElfFileImports(kFixture + "/runtime_fixture_program");
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->contains("fixture_a"));
  EXPECT_FALSE(program->contains("main"));
  const auto a = ReadElfFileImports(kFixture + "/a/" + kLibA);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->contains("fixture_b"));
  EXPECT_FALSE(a->contains("fixture_a"));
  QString error;
  EXPECT_FALSE(ReadElfImports(QByteArray(100, 'x'), &error));
  EXPECT_FALSE(error.isEmpty());
  // Section headers pointing anywhere never crash the reader.
  const QByteArray good = ReadAll(kFixture + "/a/" + kLibA);
  for (const qsizetype at : {qsizetype(40), qsizetype(58), qsizetype(60)}) {
    for (const char byte : {'\xff', '\x7f', '\x01'}) {
      QByteArray copy = good;
      copy[at] = byte;
      copy[at + 1] = byte;
      (void)ReadElfImports(copy);
    }
  }
  const qsizetype shoff = qsizetype(uchar(good[40])) | qsizetype(uchar(good[41])) << 8 | qsizetype(uchar(good[42])) << 16;
  for (qsizetype at = shoff; at < good.size(); ++at) {
    QByteArray copy = good;
    copy[at] = char(copy[at] ^ 0xff);
    (void)ReadElfImports(copy);
  }
}

TEST(RuntimeFiles, ManifestKeepsNamesInsideTheFolder) {
  // What needs a desktop library is a word after its name: none for every start.
  const RuntimeManifest manifest{{"libQt6Core.so.6", "plugins/platforms/libqxcb.so"},
                                 {"libc.so.6", "libxcb.so.1", "libibus-1.0.so.5"},
                                 {"GLIBC_2.34"},
                                 {"libxcb.so.1"},
                                 {"libibus-1.0.so.5"}};
  const QByteArray text = FormatRuntimeManifest(manifest);
  EXPECT_TRUE(text.contains("\nfile plugins/platforms/libqxcb.so\n"));
  EXPECT_TRUE(text.contains("\ndesktop libc.so.6\ndesktop libxcb.so.1 windows\ndesktop libibus-1.0.so.5 optional\n"));
  EXPECT_EQ(ParseRuntimeManifest(text), manifest);

  for (const char* bad : {"file ../../etc/passwd", "file /etc/passwd", "file a//b", "file plugins/./x", "file a\\b",
                          "file ", "file manifest", "remove x", "fil x", "desktop libx.so.1 sometimes"}) {
    SCOPED_TRACE(bad);
    QString error;
    EXPECT_FALSE(ParseRuntimeManifest(QByteArray("# head\n") + bad + "\n", &error));
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(RuntimeFiles, RuntimeLinesAndNames) {
  // The folder has to be the whole first part of the name: "korvex-runtime2" and
  // "docs\korvex-runtime" do not count. Case, the kind of slash, the leading code and a trailing
  // ",Item" make no difference.
  struct Case {
    QString line;
    bool runtime;
  } cases[] = {
      {"-korvex-runtime\\libQt6Core.so.6", true}, {"+KORVEX-RUNTIME/x,Item", true}, {"\\.korvex-runtime", true},
      {"\\.korvex-runtime\\plugins", true},        {"-korvex-runtime", true},        {"-korvex-runtime2\\x", false},
      {"-docs\\korvex-runtime\\x", false},         {"+SETUP.EXE", false},            {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRuntimeLine(c.line), c.runtime) << qPrintable(c.line);
}

TEST(Runtime, DesktopLibrariesByName) {
  for (const char* name : {"libc.so.6", "libstdc++.so.6", "libGL.so.1", "libX11.so.6", "libxcb.so.1",
                           "libfontconfig.so.1", "libdbus-1.so.3", "libwayland-client.so.0", "ld-linux-x86-64.so.2"})
    EXPECT_TRUE(IsDesktopLibrary(name)) << name;
  // Several of these share a beginning with a desktop library, such as libxcb-icccm.so.4 with
  // libxcb.so.1 and libX11-xcb.so.1 with libX11.so.6, so matching by prefix would leave them out
  // of the runtime.
  for (const char* name : {"libQt6Core.so.6", "libicudata.so.72", "libxcb-icccm.so.4", "libxkbcommon.so.0",
                           "libX11-xcb.so.1", "libcursor.so", "libasan.so.8"})
    EXPECT_FALSE(IsDesktopLibrary(name)) << name;
  for (const DesktopLibraryGroup& group : DesktopLibraryGroups()) EXPECT_GT(std::strlen(group.reason), 20u);
}

class RuntimeTest : public SandboxTest {
 protected:
  // The fixture below the sandbox: program, a/, b/, and a plugins folder whose plugins are
  // copies of library b (needing nothing but the C library).
  void SetUp() override {
    SandboxTest::SetUp();
    for (const QString& rel : {QString("runtime_fixture_program"), "a/" + kLibA, "b/" + kLibB}) {
      QDir().mkpath(QFileInfo(path("fx/" + rel)).absolutePath());
      ASSERT_TRUE(QFile::copy(kFixture + "/" + rel, path("fx/" + rel))) << qPrintable(rel);
    }
    for (const RuntimePlugin& plugin : RuntimePlugins()) {
      QDir().mkpath(QFileInfo(path("plugins/" + plugin.name)).absolutePath());
      ASSERT_TRUE(QFile::copy(kFixture + "/b/" + kLibB, path("plugins/" + plugin.name)));
    }
    search.systemDirs = SystemLibrarySearch().systemDirs;
  }
  RuntimeCollection collect() { return CollectRuntime(path("fx/runtime_fixture_program"), {}, path("plugins"), search); }
  LibrarySearch search;
};

TEST_F(RuntimeTest, CollectsWhatTheLoaderFinds) {
  // A library in the program's runtime folder is what is being made, never a source.
  QDir().mkpath(path("fx/korvex-runtime"));
  // A decoy: b's contents under a's name, in a folder that the program's own run path names.
  // Taking it would show up below as a wrong source for the first file.
  ASSERT_TRUE(QFile::copy(path("fx/b/" + kLibB), path("fx/korvex-runtime/" + kLibA)));

  const RuntimeCollection c = collect();
  ASSERT_EQ(c.error, "");
  QStringList expected{kLibA, kLibB};
  for (const RuntimePlugin& plugin : RuntimePlugins()) expected << "plugins/" + plugin.name;
  EXPECT_EQ(Names(c.files), expected);
  EXPECT_EQ(c.manifest.files, expected);
  EXPECT_EQ(c.files[0].from, path("fx/a/" + kLibA));
  // $ORIGIN is replaced by fx/a as text, giving fx/a/../b. The path is compared in that form, so
  // tidying it in the collector would fail here.
  EXPECT_EQ(c.files[1].from, path("fx/a/../b/" + kLibB));  // by a's run path of the newer kind
  EXPECT_TRUE(c.files[0].adjust);                           // which the copy turns into the older kind
  EXPECT_FALSE(c.files[1].adjust);
  EXPECT_TRUE(c.manifest.desktop.contains("libc.so.6"));
  // The plain fixture asks for versions of the C library alone; the real program, further down,
  // ends up with two needs.
  ASSERT_EQ(c.manifest.needs.size(), 1);
  EXPECT_TRUE(c.manifest.needs[0].startsWith("GLIBC_2."));

  // $LD_LIBRARY_PATH comes before the system's folders.
  QDir().mkpath(path("elsewhere"));
  QFile::rename(path("fx/a/" + kLibA), path("elsewhere/" + kLibA));
  search.libraryPath = {path("elsewhere")};
  EXPECT_EQ(collect().files[0].from, path("elsewhere/" + kLibA));
}

TEST_F(RuntimeTest, AnythingMissingFailsWithItsName) {
  // The message is compared whole. It names the file whose own needed list holds the missing
  // library, so losing b is reported against a and not against the program.
  struct Case {
    const char* what;
    QString remove;
    QString error;
  } cases[] = {
      {"a library", "fx/b/" + kLibB, "Library not found: " + kLibB + " (needed by " + kLibA + ")"},
      {"a library of the program", "fx/a/" + kLibA, "Library not found: " + kLibA + " (needed by runtime_fixture_program)"},
      {"a platform plugin", "plugins/platforms/libqwayland-generic.so",
       "Qt plugin not found: " + path("plugins/platforms/libqwayland-generic.so") + " (package qt6-wayland)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString kept = path("kept");
    ASSERT_TRUE(QFile::rename(path(c.remove), kept));
    const RuntimeCollection collected = collect();
    // A mismatch here does not end the test, so the file is still put back and the next case again
    // has exactly one file missing.
    EXPECT_EQ(collected.error, c.error);
    ASSERT_TRUE(QFile::rename(kept, path(c.remove)));
  }
  // An input method is a nicety: the runtime goes without it.
  ASSERT_TRUE(QFile::remove(path("plugins/platforminputcontexts/libibusplatforminputcontextplugin.so")));
  EXPECT_EQ(collect().error, "");
  // A file of another kind under the library's name is passed over, as by the loader.
  ASSERT_TRUE(QFile::remove(path("fx/b/" + kLibB)));
  writeFile("fx/b/" + kLibB, "not a library");
  EXPECT_TRUE(collect().error.startsWith("Library not found: " + kLibB));
}

TEST_F(RuntimeTest, TheProgramsOwnRuntimeAndTheSystems) {
  // The real program: Qt from this machine, the platform plugins, nothing a desktop has.
  const QString windows = WindowsLibraryOf(KORVEX_BINARY);
  ASSERT_FALSE(windows.isEmpty());
  const RuntimeCollection c =
      CollectRuntime(KORVEX_BINARY, windows, QLibraryInfo::path(QLibraryInfo::PluginsPath), SystemLibrarySearch());
  ASSERT_EQ(c.error, "");
  for (const char* name : {"libkorvex-windows.so", "libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6", "libQt6XcbQpa.so.6",
                           "libQt6WaylandClient.so.6", "plugins/platforms/libqxcb.so",
                           "plugins/platforms/libqwayland-generic.so", "plugins/platforms/libqoffscreen.so",
                           "plugins/wayland-shell-integration/libxdg-shell.so",
                           // What Wayland's client-side decorations need: the buffer integration
                           // that lets the decoration load, and the libraries it draws with.
                           "plugins/wayland-graphics-integration-client/libqt-plugin-wayland-egl.so",
                           "plugins/wayland-decoration-client/libbradient.so", "libQt6WaylandEglClientHwIntegration.so.6",
                           "libQt6OpenGL.so.6"})
    EXPECT_TRUE(c.manifest.files.contains(name)) << name;
  for (const QString& name : c.manifest.files) EXPECT_FALSE(IsDesktopLibrary(QFileInfo(name).fileName())) << qPrintable(name);
  EXPECT_TRUE(c.manifest.desktop.contains("libc.so.6"));
  EXPECT_TRUE(c.manifest.desktop.contains("libX11.so.6"));
  // The desktop's own libraries of a desktop library are named too (fontconfig's XML parser).
  EXPECT_TRUE(c.manifest.desktop.contains("libexpat.so.1"));
  // Every start loads the C library; only the Wayland platform plugin the Wayland client.
  EXPECT_FALSE(c.manifest.windowsOnly.contains("libc.so.6"));
  EXPECT_TRUE(c.manifest.windowsOnly.contains("libwayland-client.so.0"));
  for (const QString& name : c.manifest.windowsOnly + c.manifest.optionalOnly) EXPECT_TRUE(c.manifest.desktop.contains(name));
  EXPECT_EQ(c.manifest.needs.size(), 2);

  // Laid out beside a program, it is that program's own for the next collection.
  writeFile("portable/Setup.exe", "x");
  ASSERT_EQ(WriteRuntime(c.files, c.manifest, path("portable")), "");
  const RuntimeCollection own = CollectOwnRuntime(path("portable"));
  ASSERT_EQ(own.error, "");
  EXPECT_EQ(own.manifest, c.manifest);
  EXPECT_EQ(own.files.first().from, path("portable/korvex-runtime/") + c.manifest.files.first());
  ASSERT_TRUE(QFile::remove(path("portable/korvex-runtime/libQt6Gui.so.6")));
  EXPECT_EQ(CollectOwnRuntime(path("portable")).error, "Library not found: " + path("portable/korvex-runtime/libQt6Gui.so.6"));
}

// The program file itself links Qt Core and nothing of a desktop: the windows come with their
// library, loaded only to show one. Read from the dynamic section, as the loader reads it.
TEST(ProgramFile, NeedsNoWindowLibraries) {
  const auto program = ReadElfFile(KORVEX_BINARY);
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->needed.contains("libQt6Core.so.6"));
  static const QRegularExpression window(QStringLiteral("Gui|Widgets|X11|xcb|GL|EGL|fontconfig|freetype|wayland|dbus"),
                                         QRegularExpression::CaseInsensitiveOption);
  for (const QString& needed : program->needed) EXPECT_FALSE(window.match(needed).hasMatch()) << qPrintable(needed);

  const auto windows = ReadElfFile(WindowsLibraryOf(KORVEX_BINARY));
  ASSERT_TRUE(windows);
  EXPECT_TRUE(windows->needed.contains("libQt6Widgets.so.6"));
}

TEST_F(RuntimeTest, LayoutCopyAndRemoval) {
  const RuntimeCollection c = collect();
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(WriteRuntime(c.files, c.manifest, path("design")), "Unable to open folder: " + path("design"));
  for (const char* folder : {"design", "inst", "inst2"}) QDir().mkpath(path(folder));
  ASSERT_EQ(WriteRuntime(c.files, c.manifest, path("design")), "");
  const QString rt = path("design/korvex-runtime/");
  EXPECT_EQ(ReadRuntimeManifest(path("design")), c.manifest);
  const auto copied = ReadElfFile(rt + kLibA);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->rpath, QStringList{"$ORIGIN/../b"});  // turned into the older kind in the copy only
  EXPECT_TRUE(copied->runpath.isEmpty());
  EXPECT_EQ(ReadElfFile(path("fx/a/" + kLibA))->runpath, QStringList{"$ORIGIN/../b"});
  EXPECT_EQ(RuntimeFilePaths(path("design")).size(), c.files.size() + 1);
  EXPECT_EQ(RuntimeFilePaths(path("design")).last(), "korvex-runtime/manifest");
  EXPECT_GT(RuntimeBytes(path("design")), QFileInfo(rt + kLibA).size());

  // A second layout leaves current files alone (a running program may have them mapped); a file
  // no longer listed goes, a changed one is replaced by a new file, never written into.
  const ino_t unchanged = Inode(rt + kLibB);
  writeFile("design/korvex-runtime/stale.so", "old");
  RuntimeManifest older = c.manifest;
  older.files << "stale.so";
  writeFile("design/korvex-runtime/manifest", FormatRuntimeManifest(older));
  const ino_t replaced = Inode(rt + kLibA);
  ASSERT_TRUE(QFile::remove(path("fx/a/" + kLibA)));
  writeFile("fx/a/" + kLibA, ReadAll(path("fx/b/" + kLibB)));
  RuntimeCollection again = c;
  again.files[0].adjust = {};
  // Copies killed before their rename left temporaries; one that only looks like one stays.
  const QString killedCopy = AtomicWriteTempName(kLibB), lookalike = AtomicWriteTempName("mine.txt");
  writeFile("design/korvex-runtime/" + killedCopy, "half a library");
  writeFile("design/korvex-runtime/" + lookalike, "the user's");
  ASSERT_EQ(WriteRuntime(again.files, again.manifest, path("design")), "");
  EXPECT_FALSE(QFileInfo::exists(rt + killedCopy));
  EXPECT_TRUE(QFileInfo::exists(rt + lookalike));
  ASSERT_TRUE(QFile::remove(rt + lookalike));
  EXPECT_EQ(Inode(rt + kLibB), unchanged);
  EXPECT_NE(Inode(rt + kLibA), replaced);
  EXPECT_EQ(ReadAll(rt + kLibA), ReadAll(path("fx/b/" + kLibB)));
  EXPECT_FALSE(QFileInfo::exists(rt + "stale.so"));
  for (const QString& name : QDir(rt).entryList(QDir::Files | QDir::Hidden)) EXPECT_EQ(AtomicWriteTargetName(name), "") << qPrintable(name);

  // The installation's copy, then its removal: named files only, folders when empty.
  ASSERT_EQ(CopyRuntime(path("design"), path("inst")), "");
  EXPECT_EQ(ReadRuntimeManifest(path("inst")), c.manifest);
  writeFile("inst/korvex-runtime/plugins/mine.txt", "user file");
  const QString killedManifest = "korvex-runtime/" + AtomicWriteTempName("manifest");
  writeFile("inst/" + killedManifest, "half a manifest");
  EXPECT_TRUE(RuntimeEntries(path("inst")).contains(killedManifest));  // the deferred deletion's too
  RemoveRuntime(path("inst"));
  EXPECT_FALSE(QFileInfo::exists(path("inst/") + killedManifest));
  EXPECT_TRUE(QFileInfo(path("inst/korvex-runtime/plugins/mine.txt")).isFile());
  EXPECT_FALSE(QFileInfo::exists(path("inst/korvex-runtime/") + kLibA));
  EXPECT_FALSE(QFileInfo::exists(path("inst/korvex-runtime/plugins/platforms")));
  EXPECT_FALSE(QFileInfo::exists(path("inst/korvex-runtime/manifest")));

  // Nothing to copy from a folder without a runtime.
  EXPECT_EQ(CopyRuntime(path("fx"), path("inst2")), "");
  EXPECT_FALSE(QFileInfo::exists(path("inst2/korvex-runtime")));
}

TEST_F(RuntimeTest, NeverThroughALink) {
  const RuntimeCollection c = collect();
  ASSERT_EQ(c.error, "");
  QDir().mkpath(path("victim"));
  QDir().mkpath(path("design"));
  // The link stands where the runtime folder would go and points at an empty folder, so anything
  // written through it would be seen there.
  ASSERT_TRUE(QFile::link(path("victim"), path("design/korvex-runtime")));
  EXPECT_TRUE(WriteRuntime(c.files, c.manifest, path("design")).startsWith("Unable to make folder: "));
  EXPECT_TRUE(QDir(path("victim")).isEmpty());

  // A runtime whose plugins folder was replaced by a link: its deletion passes that folder over.
  QDir().mkpath(path("inst"));
  ASSERT_EQ(WriteRuntime(c.files, c.manifest, path("inst")), "");
  // Has the same relative name as a plugin in the manifest, so a deletion that followed the link
  // would hit exactly this file.
  writeFile("victim/platforms/libqxcb.so", "not ours");
  // The real folder has to go first, since a link cannot be made under a name already in use.
  QDir(path("inst/korvex-runtime/plugins")).removeRecursively();
  ASSERT_TRUE(QFile::link(path("victim"), path("inst/korvex-runtime/plugins")));
  const QString commands = RuntimeDeleteCommands(path("inst"));
  EXPECT_FALSE(commands.contains("libqxcb.so"));
  // Passing over the linked folder does not stop the rest: the libraries beside it are still
  // deleted, both by these commands and by RemoveRuntime below.
  EXPECT_TRUE(commands.contains(kLibA));
  RemoveRuntime(path("inst"));
  EXPECT_TRUE(QFileInfo(path("victim/platforms/libqxcb.so")).isFile());
  EXPECT_FALSE(QFileInfo::exists(path("inst/korvex-runtime/") + kLibA));
}

TEST_F(RuntimeTest, DeferredDeletionRemovesExactlyTheRuntime) {
  const RuntimeCollection c = collect();
  ASSERT_EQ(c.error, "");
  // A folder name a shell would read otherwise.
  const QString inst = path("it's $HOME `x` [1]");
  QDir().mkpath(inst);
  ASSERT_EQ(WriteRuntime(c.files, c.manifest, inst), "");
  writeFile("it's $HOME `x` [1]/app.txt", "the application's");
  const QString commands = RuntimeDeleteCommands(inst);
  // One process for every file and folder of it.
  EXPECT_TRUE(commands.startsWith("find -P " + ShellQuote(inst) + " ")) << qPrintable(commands);
  EXPECT_EQ(commands.count('\n'), 1);
  QProcess sh;
  sh.start("/bin/sh", {"-c", commands});
  ASSERT_TRUE(sh.waitForFinished());
  EXPECT_EQ(QDir(path("it's $HOME `x` [1]")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"app.txt"});
  EXPECT_EQ(RuntimeDeleteCommands(path("it's $HOME `x` [1]")), "");
}

// ICU's data, thinned in a runtime: the items nothing of Qt reads leave the table of contents and
// their bytes become zeros; the rest stays where it was, byte for byte.
namespace {

struct IcuItem {
  const char* name;
  QByteArray data;
};

// A common data package as ICU writes it (header, table of contents, names, items 16-byte
// aligned), at `at` in a file of bytes 'E'.
QByteArray IcuPackage(const QList<IcuItem>& items, int at, qsizetype* tocAt = nullptr) {
  QByteArray header(32, '\0');
  header[0] = 32;
  header[2] = char(0xda);
  header[3] = 0x27;
  header[4] = 20;         // the info's size
  header[10] = 2;         // a UChar's size
  header.replace(12, 4, "CmnD");
  header[16] = 1;         // format version
  const auto u32 = [](uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
    return b;
  };
  QByteArray names;
  const qsizetype tableBytes = 4 + 8 * items.size();
  QList<uint32_t> nameOffsets;
  for (const IcuItem& item : items) {
    nameOffsets << uint32_t(tableBytes + names.size());
    names += QByteArray("pkg/") + item.name + '\0';
  }
  QByteArray body = names;
  while ((tableBytes + body.size()) % 16) body += '\0';
  QByteArray table = u32(uint32_t(items.size()));
  for (qsizetype i = 0; i < items.size(); ++i) {
    table += u32(nameOffsets[i]) + u32(uint32_t(tableBytes + body.size()));
    body += items[i].data;
    while ((tableBytes + body.size()) % 16) body += '\0';
  }
  if (tocAt) *tocAt = at + header.size();
  return QByteArray(at, 'E') + header + table + body + QByteArray(64, 'E');
}

}  // namespace

TEST(IcuData, ThinsTheTableAndClearsWhatLeft) {
  const QList<IcuItem> items{{"brkitr/cjdict.dict", QByteArray(40, 'b')}, {"cnvalias.icu", QByteArray(24, 'a')},
                             {"coll/root.res", QByteArray(48, 'c')},        {"curr/de.res", QByteArray(33, 'u')},
                             {"lang/en.res", QByteArray(20, 'l')},          {"region/fr.res", QByteArray(17, 'r')},
                             {"unames.icu", QByteArray(64, 'n')},           {"zone/de.res", QByteArray(30, 'z')},
                             {"zoneinfo64.res", QByteArray(50, 'i')}};
  qsizetype toc = 0;
  const QByteArray original = IcuPackage(items, 0x2000, &toc);
  QByteArray data = original;
  ASSERT_EQ(ThinIcuData(reinterpret_cast<uchar*>(data.data()), data.size()), IcuThinned::Done);
  EXPECT_EQ(data.size(), original.size());
  const auto u32 = [&data](qsizetype at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uchar(data[at + i])) << (8 * i);
    return v;
  };
  QStringList listed;
  for (uint32_t i = 0; i < u32(toc); ++i) {
    const uint32_t name = u32(toc + 4 + 8 * i), offset = u32(toc + 8 + 8 * i);
    listed << QString::fromLatin1(data.constData() + toc + name);
    // Each kept item where it was, unchanged.
    const QByteArray expected = [&] {
      for (const IcuItem& it : items)
        if (QByteArray("pkg/") + it.name == listed.last().toLatin1()) return it.data;
      return QByteArray();
    }();
    EXPECT_EQ(data.mid(toc + offset, expected.size()), expected) << qPrintable(listed.last());
  }
  EXPECT_EQ(listed, QStringList({"pkg/cnvalias.icu", "pkg/coll/root.res", "pkg/zone/de.res", "pkg/zoneinfo64.res"}));
  for (const char fill : {'b', 'u', 'l', 'r', 'n'}) EXPECT_FALSE(data.contains(QByteArray(16, fill))) << fill;
  EXPECT_TRUE(data.startsWith(QByteArray(0x2000, 'E')));
  EXPECT_TRUE(data.endsWith(QByteArray(64, 'E')));

  // Once thinned, nothing more to take out; a package with nothing to drop stays as it is.
  const QByteArray thinned = data;
  EXPECT_EQ(ThinIcuData(reinterpret_cast<uchar*>(data.data()), data.size()), IcuThinned::NothingToDrop);
  EXPECT_EQ(data, thinned);
  // The last item's end is not recorded: its entry goes, its bytes stay.
  QByteArray last = IcuPackage({{"coll/root.res", QByteArray(16, 'c')}, {"unames.icu", QByteArray(16, 'n')}}, 16, &toc);
  ASSERT_EQ(ThinIcuData(reinterpret_cast<uchar*>(last.data()), last.size()), IcuThinned::Done);
  EXPECT_EQ(uchar(last[toc]), 1);
  EXPECT_TRUE(last.contains(QByteArray(16, 'n')));
}

TEST(IcuData, ForeignOrDamagedDataStaysAsItIs) {
  const QList<IcuItem> items{{"coll/root.res", QByteArray(16, 'c')}, {"curr/de.res", QByteArray(16, 'u')}};
  qsizetype toc = 0;
  const QByteArray good = IcuPackage(items, 0x40, &toc);
  const auto patched = [&good](qsizetype at, const QByteArray& bytes) { return Patched(good, at, bytes); };
  struct Case {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"no package", QByteArray(4096, 'E')},
      {"big-endian data", patched(0x40 + 8, QByteArray(1, 1))},
      {"another format", patched(0x40 + 12, "ResB")},
      {"a table longer than the file", patched(toc, QByteArray("\xff\xff\x0f\x00", 4))},
      {"items out of order", patched(toc + 8, QByteArray("\xff\x00\x00\x00", 4))},
      {"an item beyond the end", patched(toc + 16, QByteArray("\xff\xff\xff\x00", 4))},
      {"a name beyond the end", patched(toc + 4, QByteArray("\xff\xff\xff\x00", 4))},
      {"a name without its end", good.left(toc + 4 + 16 + 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray data = c.data;
    EXPECT_EQ(ThinIcuData(reinterpret_cast<uchar*>(data.data()), data.size()), IcuThinned::NotIcuData);
    EXPECT_EQ(data, c.data);
  }
}

TEST(IcuData, OnlyTheFunctionsTheKeptDataServes) {
  struct Case {
    QStringList imports;
    bool thinnable;
  } cases[] = {
      {{}, true},
      {{"ucol_open_72", "ucnv_open_72", "UCNV_TO_U_CALLBACK_SUBSTITUTE_72", "ucal_getTimeZoneDisplayName_72",
        "uenum_next_72", "u_strToUpper_72", "u_strToLower_72"},
       true},
      {{"ucol_open_72", "ubrk_open_72"}, false},
      {{"uldn_open_74"}, false},
      {{"unum_formatDouble_72"}, false},
      {{"utrans_openU_72"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IcuDataThinnable(c.imports), c.thinnable) << qPrintable(c.imports.join(' '));
  for (const char* icu : {"ucol_open_72", "UCNV_FROM_U_CALLBACK_SUBSTITUTE_72", "u_strToUpper_74"})
    EXPECT_TRUE(IsIcuSymbol(icu)) << icu;
  for (const char* other : {"memcpy", "uname", "_ZN7QString4argsEv", "unlink", "u_72", "uselocale"})
    EXPECT_FALSE(IsIcuSymbol(other)) << other;
}

namespace {

// What Qt answers through ICU: collation in several languages, legacy character sets, time zone
// names, locale case mapping. The ICU data library this process loaded comes last.
QString IcuAnswers() {
  QStringList out;
  for (const char* locale : {"de_DE", "sv_SE", "zh_CN", "tr_TR"}) {
    QCollator collator{QLocale(QString::fromLatin1(locale))};
    QStringList words = QString::fromUtf8("ä a z b ö o 中 文 i ı").split(' ');
    std::sort(words.begin(), words.end(), collator);
    out << words.join(',');
  }
  for (const char* name : {"windows-1252", "Shift_JIS", "GB18030", "KOI8-R", "EUC-KR"}) {
    QStringDecoder decoder(name);
    out << QString::number(decoder.isValid()) + QString(decoder("\x80\xa4\xe4\x82\xa0"));
  }
  const QTimeZone berlin("Europe/Berlin");
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, berlin);
  out << berlin.displayName(when, QTimeZone::LongName, QLocale("de")) << berlin.displayName(when, QTimeZone::ShortName)
      << QLocale("tr").toUpper("istanbul") << QString::number(QTimeZone::availableTimeZoneIds(QLocale::Germany).size());
  QFile maps("/proc/self/maps");
  if (maps.open(QIODevice::ReadOnly))
    for (const QByteArray& line : maps.readAll().split('\n'))
      if (line.contains("libicudata")) {
        out << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
        break;
      }
  return out.join('\n');
}

}  // namespace

// Run by the test below in a child whose loader finds the thinned data first.
TEST(IcuData, AnswersOfThisProcess) {
  const QString to = qEnvironmentVariable("KORVEX_TEST_ICU_ANSWERS");
  if (to.isEmpty()) GTEST_SKIP() << "run by ThinnedDataAnswersAsTheWhole";
  QFile file(to);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(IcuAnswers().toUtf8());
}

// The runtime collected for the real program thins this machine's ICU data, and Qt gives the
// same answers from the thinned copy as from the whole.
TEST_F(RuntimeTest, ThinnedIcuDataAnswersAsTheWhole) {
  const QString windows = WindowsLibraryOf(KORVEX_BINARY);
  ASSERT_FALSE(windows.isEmpty());
  const RuntimeCollection c =
      CollectRuntime(KORVEX_BINARY, windows, QLibraryInfo::path(QLibraryInfo::PluginsPath), SystemLibrarySearch());
  ASSERT_EQ(c.error, "");
  const auto data = std::find_if(c.files.begin(), c.files.end(),
                                 [](const RuntimeFileCopy& f) { return f.name.startsWith("libicudata."); });
  if (data == c.files.end()) GTEST_SKIP() << "this Qt is built without ICU";
  RuntimeManifest manifest;
  manifest.files = QStringList{data->name};
  ASSERT_TRUE(QDir().mkpath(path("icu")));
  ASSERT_EQ(WriteRuntime({*data}, manifest, path("icu")), "");
  const QString copy = path("icu/korvex-runtime/") + data->name;
  EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(data->from).size());
  const QByteArray thinned = ReadAll(copy), whole = ReadAll(data->from);
  EXPECT_NE(thinned, whole);
  // Most of it is cleared.
  const auto clearedPages = [](const QByteArray& bytes) {
    const QByteArray zeros(4096, '\0');
    qsizetype pages = 0;
    for (qsizetype at = 0; at + 4096 <= bytes.size(); at += 4096) pages += bytes.mid(at, 4096) == zeros ? 1 : 0;
    return pages;
  };
  EXPECT_GT(clearedPages(thinned), clearedPages(whole) + qsizetype(whole.size() / 4096 / 3));

  const QString mine = IcuAnswers();
  ASSERT_TRUE(mine.section('\n', -1).contains("libicudata")) << qPrintable(mine);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LD_LIBRARY_PATH", path("icu/korvex-runtime"));
  env.insert("KORVEX_TEST_ICU_ANSWERS", path("answers.txt"));
  child.setProcessEnvironment(env);
  child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=IcuData.AnswersOfThisProcess"});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
  const QString theirs = QString::fromUtf8(ReadAll(path("answers.txt")));
  EXPECT_TRUE(theirs.endsWith(copy)) << qPrintable(theirs);
  EXPECT_EQ(theirs.section('\n', 0, -2), mine.section('\n', 0, -2));
}
