// The runtime beside Setup.exe: reading ELF files, collecting what a program loads, laying the
// runtime out, copying it and removing it by its manifest.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>

#include "base/AtomicWrite.h"
#include "core/RuntimeFiles.h"
#include "distrib/ElfFile.h"
#include "distrib/Runtime.h"
#include "platform/DeferredDelete.h"
#include "support/Sandbox.h"

namespace {

const QString kFixture = QStringLiteral(KORVEX_RUNTIME_FIXTURE);
const QString kLibA = QStringLiteral("libruntime_fixture_a.so");
const QString kLibB = QStringLiteral("libruntime_fixture_b.so");

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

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
  const auto patched = [&good](qsizetype at, QByteArray bytes) {
    QByteArray copy = good;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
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
  const int fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(RunpathToRpath(fd, *before));
  ::close(fd);
  const auto after = ReadElfFile(copy);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->rpath, before->runpath);
  EXPECT_TRUE(after->runpath.isEmpty());
  EXPECT_EQ(after->needed, before->needed);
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
  ASSERT_TRUE(QFile::copy(path("fx/b/" + kLibB), path("fx/korvex-runtime/" + kLibA)));

  const RuntimeCollection c = collect();
  ASSERT_EQ(c.error, "");
  QStringList expected{kLibA, kLibB};
  for (const RuntimePlugin& plugin : RuntimePlugins()) expected << "plugins/" + plugin.name;
  EXPECT_EQ(Names(c.files), expected);
  EXPECT_EQ(c.manifest.files, expected);
  EXPECT_EQ(c.files[0].from, path("fx/a/" + kLibA));
  EXPECT_EQ(c.files[1].from, path("fx/a/../b/" + kLibB));  // by a's run path of the newer kind
  EXPECT_TRUE(c.files[0].adjust);                           // which the copy turns into the older kind
  EXPECT_FALSE(c.files[1].adjust);
  EXPECT_TRUE(c.manifest.desktop.contains("libc.so.6"));
  ASSERT_EQ(c.manifest.needs.size(), 1);
  EXPECT_TRUE(c.manifest.needs[0].startsWith("GLIBC_2."));

  // $LD_LIBRARY_PATH comes before the system's folders.
  QDir().mkpath(path("elsewhere"));
  QFile::rename(path("fx/a/" + kLibA), path("elsewhere/" + kLibA));
  search.libraryPath = {path("elsewhere")};
  EXPECT_EQ(collect().files[0].from, path("elsewhere/" + kLibA));
}

TEST_F(RuntimeTest, AnythingMissingFailsWithItsName) {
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
  ASSERT_TRUE(QFile::link(path("victim"), path("design/korvex-runtime")));
  EXPECT_TRUE(WriteRuntime(c.files, c.manifest, path("design")).startsWith("Unable to make folder: "));
  EXPECT_TRUE(QDir(path("victim")).isEmpty());

  // A runtime whose plugins folder was replaced by a link: its deletion passes that folder over.
  QDir().mkpath(path("inst"));
  ASSERT_EQ(WriteRuntime(c.files, c.manifest, path("inst")), "");
  writeFile("victim/platforms/libqxcb.so", "not ours");
  QDir(path("inst/korvex-runtime/plugins")).removeRecursively();
  ASSERT_TRUE(QFile::link(path("victim"), path("inst/korvex-runtime/plugins")));
  const QString commands = RuntimeDeleteCommands(path("inst"));
  EXPECT_FALSE(commands.contains("libqxcb.so"));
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
