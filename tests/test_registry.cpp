// The file-backed registry store: keys, values, its file, damaged stores and real processes
// writing at once.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "base/AtomicWrite.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "support/Sandbox.h"

namespace {

// Drives the registry store through its public functions and compares the answers with the bytes
// of the store file. Each test works in a sandbox folder; some plant a damaged file there first,
// then check what a read recovers and what the next change keeps aside. For the tests with several
// processes, startChild() runs this same executable with kChildVariable set, and the initialiser
// of childMode hands control to RunChild() before main(). The warning sink is shared by the whole
// process, so the fixture empties and removes it after each test.
const QString kUninstall = QLatin1String(kRegUninstallKey);
const QString kCurrentVersion = QLatin1String(kRegCurrentVersionKey);
// The variable's mere presence makes a process a child; its value is the mode and the mode's
// arguments.
constexpr char kChildVariable[] = "KORVEX_TEST_REGISTRY_CHILD";
// Large enough that writing takes noticeable time, which lets a kill land in the middle of it.
constexpr qsizetype kBigValueBytes = 1024 * 1024;

// ---- child processes: this executable started again with kChildVariable set ----------------------
//   "writer <prefix> <count>"  writes values <prefix>0 .. <prefix><count-1> into Uninstall\Shared
//   "big"                      rewrites Uninstall\Big "data" with 1 MB of one letter, forever

[[noreturn]] void RunChild(const QByteArray& mode) {
  // "writer w0_ 15" splits into three parts. value(0) gives an empty array when an index is out of
  // range, so a malformed mode falls through to exit code 2.
  const QList<QByteArray> args = mode.split(' ');
  const QString key = kUninstall + QStringLiteral("\\Shared");
  if (args.value(0) == "writer" && args.size() == 3) {
    for (int i = 0; i < args[2].toInt(); ++i) {
      QString error;
      // The argument `true` stores a closing NUL with the text, and the parent expects it when it
      // reads the values back.
      if (!RegWriteString(key, QString::fromLatin1(args[1]) + QString::number(i), QStringLiteral("v%1").arg(i), true,
                          &error)) {
        fprintf(stderr, "write failed: %s\n", qPrintable(error));
        // _exit() ends the process without running destructors or exit handlers, which suits code
        // that runs before main() has begun.
        _exit(1);
      }
    }
    _exit(0);
  }
  if (args.value(0) == "big") {
    const QString big = kUninstall + QStringLiteral("\\Big");
    // The letter changes with every write, 'a' for 0 up to 'z' for 25 and then 'a' again, so
    // content mixed from two neighbouring writes would show.
    for (int i = 0;; ++i) {
      if (!RegWriteValue(big, QStringLiteral("data"), QByteArray(kBigValueBytes, char('a' + i % 26)))) _exit(1);
      if (i == 0) {
        // Tells the parent that one whole change is stored. It is written straight to the
        // descriptor because text left in a buffer would be lost when the process is killed.
        write(STDOUT_FILENO, "started\n", 8);
      }
    }
  }
  _exit(2);
}

// Runs before main(), so a child never starts the test runner.
const bool childMode = [] {
  // RunChild() uses kUninstall, and globals of one file are initialised from top to bottom, so
  // this has to stay below that constant. RunChild() does not return, so a child never gets as far
  // as `return false`.
  if (qEnvironmentVariableIsSet(kChildVariable)) RunChild(qgetenv(kChildVariable));
  return false;
}();

class RegistryTest : public SandboxTest {
 protected:
  void TearDown() override {
    // Messages kept from one test would otherwise reach the first sink of a later test and upset
    // its counts.
    SetRegistryWarningSink([](const QString&) {});  // drops what is still kept for a sink
    SetRegistryWarningSink(nullptr);
    SandboxTest::TearDown();
  }

  QString storeDir() const { return path(QStringLiteral("registry")); }
  QByteArray storeBytes() const { return readFile(QStringLiteral("registry/store")); }
  QStringList damagedCopies() const {
    return QDir(storeDir()).entryList({QStringLiteral("store.damaged-*")}, QDir::Files);
  }

  // The child gets a copy of this process's environment plus its mode, so it works on the same
  // store. The caller owns the returned process.
  std::unique_ptr<QProcess> startChild(const QByteArray& mode) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(mode));
    p->setProcessEnvironment(env);
    // The child's error messages appear in the test's output, while its standard output stays with
    // the parent, which waits on it for "started".
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {});
    EXPECT_TRUE(p->waitForStarted());
    return p;
  }
};

TEST_F(RegistryTest, StoreLocation) {
  EXPECT_EQ(RegistryDir(), storeDir());
  // Without the variable the folder depends on the machine-wide setting: below /var/lib for the
  // machine, below the home folder for a single user.
  unsetEnv("KORVEX_REGISTRY");
  SetMachineWideOverride(true);
  EXPECT_EQ(RegistryDir(), systemRoot() + "/var/lib/korvex/registry");
  SetMachineWideOverride(false);
  EXPECT_EQ(RegistryDir(), path(QStringLiteral("home/.local/share/korvex/registry")));

  // Reading never makes the store; the first change makes the folder, the store and the lock.
  EXPECT_TRUE(RegKeyExists(kUninstall));
  EXPECT_FALSE(QFileInfo::exists(RegistryDir()));
  ASSERT_TRUE(RegCreateKey(kUninstall + QStringLiteral("\\Demo")));
  EXPECT_TRUE(QFileInfo(RegistryDir() + "/store").isFile());
  EXPECT_TRUE(QFileInfo(RegistryDir() + "/lock").isFile());
  // Masking with the two "other" bits must leave nothing: users outside the owner and group can
  // neither list the folder nor change it.
  EXPECT_EQ(QFileInfo(RegistryDir()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(RegistryTest, BuiltInKeysAndTheAnsweredProgramFilesFolder) {
  // These keys exist although no store has been written, and the last one shows that they are
  // found in lower case too.
  for (const QString& key : QStringList{QStringLiteral("SOFTWARE"), kCurrentVersion, kUninstall,
                             QLatin1String(kRegRunOnceKey), QStringLiteral("software\\microsoft\\windows")})
    EXPECT_TRUE(RegKeyExists(key)) << qPrintable(key);
  EXPECT_FALSE(RegKeyExists(QStringLiteral("SOFTWARE\\Other")));
  EXPECT_TRUE(RegKeyExists(QString()));  // the root
  EXPECT_EQ(RegSubKeyNames(kCurrentVersion), (QStringList{"RunOnce", "Uninstall"}));
  EXPECT_EQ(RegSubKeyNames(QString()), QStringList{"SOFTWARE"});
  QString error;
  // Built-in keys cannot be deleted, neither as a tree nor singly, and the second attempt shows
  // that another spelling does not get round this.
  EXPECT_FALSE(RegDeleteTree(kUninstall, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(RegDeleteKey(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce")));

  for (const bool machine : {true, false}) {
    SetMachineWideOverride(machine);
    const QString answered = machine ? systemRoot() + "/opt" : home() + "/.local/opt";
    // Nothing is stored here: the value is worked out at each read from the machine-wide setting,
    // yet it is listed like a stored one.
    EXPECT_EQ(RegReadString(kCurrentVersion, QStringLiteral("programfilesdir")), answered);
    EXPECT_EQ(RegValueNames(kCurrentVersion), QStringList{"ProgramFilesDir"});
  }
  // The answered value belongs to one name under one key; a similar name or another key does not
  // get it.
  EXPECT_FALSE(RegValueExists(kCurrentVersion, QStringLiteral("ProgramFilesPath")));
  EXPECT_FALSE(RegValueExists(kUninstall, QStringLiteral("ProgramFilesDir")));

  // A stored value takes the place of the answered one and is listed once, not twice. Deleting it
  // brings the answered value back, here the home folder because the loop above ended with
  // machine-wide off.
  ASSERT_TRUE(RegWriteString(kCurrentVersion, QStringLiteral("ProgramFilesDir"), QStringLiteral("/srv"), true));
  EXPECT_EQ(RegReadValue(kCurrentVersion, QStringLiteral("ProgramFilesDir")), QByteArray("/srv\0", 5));
  EXPECT_EQ(RegValueNames(kCurrentVersion), QStringList{"ProgramFilesDir"});
  ASSERT_TRUE(RegDeleteValue(kCurrentVersion, QStringLiteral("PROGRAMFILESDIR")));
  EXPECT_EQ(RegReadString(kCurrentVersion, QStringLiteral("ProgramFilesDir")), home() + "/.local/opt");
  EXPECT_FALSE(RegDeleteValue(kCurrentVersion, QStringLiteral("ProgramFilesDir")));  // nothing stored
}

TEST_F(RegistryTest, KeysIgnoreCaseKeepTheirSpellingAndDeleteAsTrees) {
  ASSERT_TRUE(RegCreateKey(kUninstall + QStringLiteral("\\Demo App\\Sub\\Deep")));
  // One backslash at the start and one at the end are ignored, and the new key keeps the lower
  // case it was created with.
  ASSERT_TRUE(RegCreateKey(QStringLiteral("\\software\\microsoft\\windows\\currentversion\\uninstall\\alpha\\")));
  ASSERT_TRUE(RegCreateKey(kUninstall + QStringLiteral("\\DEMO APP\\sub2")));  // parent keeps its spelling
  // Subkeys come sorted without regard to case: "alpha" precedes "Demo App" although it was
  // created later and a capital D sorts first by byte value.
  EXPECT_EQ(RegSubKeyNames(kUninstall), (QStringList{"alpha", "Demo App"}));
  EXPECT_EQ(RegSubKeyNames(kUninstall + QStringLiteral("\\demo app")), (QStringList{"Sub", "sub2"}));
  EXPECT_TRUE(RegKeyExists(kUninstall + QStringLiteral("\\DEMO app\\SUB\\deep")));
  EXPECT_TRUE(RegSubKeyNames(kUninstall + QStringLiteral("\\Missing")).isEmpty());

  // An empty part inside a path is refused, and so is an empty path: the root exists but can be
  // neither created nor given values.
  for (const QString& bad : {kUninstall + QStringLiteral("\\\\x"), QStringLiteral("a\\\\b"), QString()}) {
    EXPECT_FALSE(RegCreateKey(bad)) << qPrintable(bad);
    EXPECT_FALSE(RegWriteValue(bad, QStringLiteral("v"), "x")) << qPrintable(bad);
  }
  EXPECT_FALSE(RegKeyExists(kUninstall + QStringLiteral("\\\\Demo App")));

  ASSERT_TRUE(RegWriteString(kUninstall + QStringLiteral("\\Demo App\\Sub\\Deep"), QStringLiteral("v"), "1"));
  EXPECT_FALSE(RegDeleteKey(kUninstall + QStringLiteral("\\Demo App")));  // has subkeys
  EXPECT_TRUE(RegDeleteKey(kUninstall + QStringLiteral("\\Demo App\\Sub2")));
  // RegDeleteKey() refused this key because of its subkeys; the tree version takes the subkeys and
  // their values along.
  EXPECT_TRUE(RegDeleteTree(kUninstall + QStringLiteral("\\demo app")));
  EXPECT_FALSE(RegKeyExists(kUninstall + QStringLiteral("\\Demo App\\Sub\\Deep")));
  EXPECT_FALSE(RegDeleteTree(kUninstall + QStringLiteral("\\Demo App")));
  EXPECT_EQ(RegSubKeyNames(kUninstall), QStringList{"alpha"});
}

TEST_F(RegistryTest, ValuesAreKeptByteForByte) {
  const QString key = kUninstall + QStringLiteral("\\Demo");
  EXPECT_FALSE(RegWriteValue(key, QStringLiteral("DisplayName"), "Demo"));  // the key is not created
  ASSERT_TRUE(RegCreateKey(key));

  QByteArray everyByte;
  for (int b = 0; b < 256; ++b) everyByte += char(b);
  // The data is chosen to upset a text format: a NUL, no bytes at all, each possible byte, and
  // text with line feeds that looks like records of the store itself ("END 3", "K x").
  const struct {
    QString name;
    QByteArray data;
  } values[] = {
      {QStringLiteral("DisplayName"), QByteArray("Demo\0", 5)},
      {QStringLiteral("Empty"), QByteArray()},
      {QString(), QByteArray("default value")},
      {QStringLiteral("every byte"), everyByte},
      {QStringLiteral("100%"), QByteArray("% %25 %\r\n\t END 3\nK x")},
      {QStringLiteral("Größe %"), QStringLiteral("Ünïcödé ✓").toUtf8()},
      {QStringLiteral("two NULs"), QByteArray("\0\0", 2)},
  };
  for (const auto& v : values) ASSERT_TRUE(RegWriteValue(key, v.name, v.data)) << qPrintable(v.name);
  for (const auto& v : values) EXPECT_EQ(RegReadValue(key, v.name), v.data) << qPrintable(v.name);
  QStringList names;
  for (const auto& v : values) names << v.name;
  // Values are listed in the order they were written, unlike subkeys, which are sorted.
  EXPECT_EQ(RegValueNames(key), names);

  // The file is plain ASCII whatever the values hold.
  for (const char c : storeBytes()) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F));

  EXPECT_EQ(RegReadString(key, QStringLiteral("displayname")), "Demo");
  EXPECT_EQ(RegReadString(key, QStringLiteral("Größe %")), "Ünïcödé ✓");
  // A missing value gives nullopt, which callers can tell from a value that is stored but empty.
  EXPECT_EQ(RegReadString(key, QStringLiteral("missing")), std::nullopt);

  // Another spelling replaces the value and keeps the stored name.
  ASSERT_TRUE(RegWriteString(key, QStringLiteral("DISPLAYNAME"), QStringLiteral("Demo 2"), true));
  EXPECT_EQ(RegReadValue(key, QStringLiteral("DisplayName")), QByteArray("Demo 2\0", 7));
  EXPECT_EQ(RegValueNames(key).first(), "DisplayName");

  EXPECT_TRUE(RegDeleteValue(key, QStringLiteral("every BYTE")));
  EXPECT_FALSE(RegValueExists(key, QStringLiteral("every byte")));
  EXPECT_FALSE(RegDeleteValue(key, QStringLiteral("every byte")));
  EXPECT_FALSE(RegDeleteValue(kUninstall + QStringLiteral("\\Nope"), QStringLiteral("x")));
}

TEST_F(RegistryTest, OnDiskFormat) {
  const QString key = kUninstall + QStringLiteral("\\My App");
  ASSERT_TRUE(RegCreateKey(key));
  ASSERT_TRUE(RegWriteString(key, QStringLiteral("DisplayName"), QStringLiteral("My App"), true));
  // An empty name and empty data are each written as a lone "%", giving the record "V % %", so
  // both fields stay present on the line.
  ASSERT_TRUE(RegWriteValue(key, QString(), QByteArray()));
  // Parents are written before their children and a key's values directly after it. END holds the
  // number of records, here 7 keys and 2 values, so 9. A space becomes %20 and a NUL %00, while
  // backslashes stay as they are.
  EXPECT_EQ(storeBytes(),
            "KORVEX-REGISTRY 1\n"
            "K SOFTWARE\n"
            "K SOFTWARE\\Microsoft\n"
            "K SOFTWARE\\Microsoft\\Windows\n"
            "K SOFTWARE\\Microsoft\\Windows\\CurrentVersion\n"
            "K SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\n"
            "K SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\n"
            "K SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My%20App\n"
            "V DisplayName My%20App%00\n"
            "V % %\n"
            "END 9\n");
}

TEST_F(RegistryTest, DamagedStoreIsReadAsFarAsPossibleAndKeptAsideOnTheNextChange) {
  // The head holds one key and one value, so "END 2" is its right ending and "END 7" a wrong one.
  // The key stands without records for its parents, and it must be readable all the same.
  const QByteArray head =
      "KORVEX-REGISTRY 1\n"
      "K SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Good\n"
      "V Name kept\n";
  const struct {
    const char* what;
    QByteArray content;
    // True where the records ahead of the damage are recovered. With an unknown header nothing is
    // used, although the records after it are sound: mid(18) cuts off just the 18 bytes of the old
    // header line.
    bool goodSurvives;
  } cases[] = {
      {"cut short", head, true},
      {"bad escape", head + "V Other %G1\nK A\nEND 4\n", true},
      {"value before any key", "KORVEX-REGISTRY 1\nV a b\nEND 1\n", false},
      {"wrong count", head + "END 7\n", true},
      {"text after the end", head + "END 2\nK X\n", true},
      {"unknown header", "KORVEX-REGISTRY 2\n" + head.mid(18) + "END 2\n", false},
      {"binary junk", QByteArray("\0\xff\x01garbage", 10), false},
      {"empty file", QByteArray(), false},
  };
  const QString good = kUninstall + QStringLiteral("\\Good");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so the single damaged copy counted below comes from
    // this case.
    QDir(storeDir()).removeRecursively();
    writeFile(QStringLiteral("registry/store"), c.content);
    // Reading recovers what it can from the damaged file; the file is moved aside by the change
    // that follows.
    EXPECT_EQ(RegReadString(good, QStringLiteral("Name")),
              c.goodSurvives ? std::optional<QString>(QStringLiteral("kept")) : std::nullopt);
    EXPECT_TRUE(RegKeyExists(kUninstall));

    ASSERT_TRUE(RegCreateKey(kUninstall + QStringLiteral("\\New")));
    const QStringList aside = damagedCopies();
    ASSERT_EQ(aside.size(), 1);
    // The copy must match byte for byte, so that whatever the reader gave up on can still be
    // rescued by hand.
    EXPECT_EQ(readFile("registry/" + aside.first()), c.content);
    EXPECT_TRUE(RegKeyExists(kUninstall + QStringLiteral("\\New")));
    EXPECT_EQ(RegValueExists(good, QStringLiteral("Name")), c.goodSurvives);

    // The new store is sound: the next change keeps nothing aside.
    ASSERT_TRUE(RegCreateKey(kUninstall + QStringLiteral("\\Newer")));
    EXPECT_EQ(damagedCopies().size(), 1);
  }
}

// One damaged record costs only itself: every sound record before and after it survives a read,
// the next change and the reads after that, and the user is told through the warning sink.
TEST_F(RegistryTest, DamagedRecordCostsOnlyItself) {
  const QStringList apps = {"First", "Second", "Middle", "Fourth", "Last"};
  for (const QString& app : apps) {
    const QString key = kUninstall + "\\" + app;
    ASSERT_TRUE(RegCreateKey(key));
    ASSERT_TRUE(RegWriteString(key, "DisplayName", app, true));
    ASSERT_TRUE(RegWriteString(key, "UninstallString", "/opt/" + app + "/SETUP.EXE", true));
  }
  // The store ends in a line feed, so the last element is empty and join('\n') gives back the
  // exact bytes.
  const QList<QByteArray> sound = storeBytes().split('\n');
  // Returns the index of the first line with this start. If there is none the test fails, and 0
  // keeps the later indexing within the list.
  const auto lineOf = [&](const QByteArray& start) {
    for (qsizetype i = 0; i < sound.size(); ++i)
      if (sound[i].startsWith(start)) return i;
    ADD_FAILURE() << start.constData();
    return qsizetype(0);
  };
  const qsizetype middleKey = lineOf("K SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Middle");
  // A key's values follow its line in the order written: DisplayName at +1, UninstallString at +2.
  const qsizetype middleValue = middleKey + 2;  // its UninstallString
  ASSERT_TRUE(sound[middleValue].startsWith("V UninstallString "));

  const struct {
    const char* what;
    qsizetype line;
    // Just this one line is exchanged. Where the case glues the following line onto it, that
    // following line also remains in its own place, so no other app loses a record.
    QByteArray replacement;  // the damaged line (may hold a line feed: one line split in two)
    bool middleKeyKept;      // its other value survives
  } cases[] = {
      {"a value with a bad escape", middleValue, "V UninstallString /opt/%ZZ", true},
      {"a value cut in two by a line feed", middleValue, "V Uninstall\nString /opt/Middle/SETUP.EXE%00", true},
      {"binary junk for a value", middleValue, QByteArray("\0\xff\x01 x", 5), true},
      {"an empty line for a value", middleValue, "", true},
      {"two values run together", middleValue, sound[middleValue] + sound[middleValue + 1], true},
      {"a key with a control byte", middleKey, "K SOFTWARE\\Micro\x01soft", false},
      {"a key with an empty name", middleKey, "K SOFTWARE\\\\Middle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(storeDir()).removeRecursively();
    QList<QByteArray> damaged = sound;
    damaged[c.line] = c.replacement;
    const QByteArray content = damaged.join('\n');
    writeFile(QStringLiteral("registry/store"), content);
    QStringList told;
    // The sink is set before the first read, because the warning is given once and would otherwise
    // be kept for later.
    SetRegistryWarningSink([&told](const QString& text) { told << text; });

    // Called twice, first on the damaged file and then on the store written from it, so that
    // recovery and rewriting are held to the same result.
    const auto expectSoundRecordsKept = [&] {
      for (const QString& app : apps) {
        const QString key = kUninstall + "\\" + app;
        if (app == "Middle") {
          if (c.middleKeyKept) {
            EXPECT_EQ(RegReadString(key, "DisplayName"), app);
          } else {
            // With its key line unreadable, Middle's values have no owner. They must go with it
            // and not be attached to the key before, whose values are checked below.
            EXPECT_FALSE(RegKeyExists(key));
          }
          continue;
        }
        EXPECT_EQ(RegReadValue(key, "DisplayName"), app.toUtf8() + '\0') << qPrintable(app);
        EXPECT_EQ(RegReadValue(key, "UninstallString"), ("/opt/" + app + "/SETUP.EXE").toUtf8() + '\0')
            << qPrintable(app);
      }
      EXPECT_EQ(RegSubKeyNames(kUninstall).size(), apps.size() - (c.middleKeyKept ? 0 : 1));
    };
    expectSoundRecordsKept();
    ASSERT_EQ(told.size(), 1);  // once, not at every read
    EXPECT_TRUE(told[0].contains(storeDir() + "/store")) << qPrintable(told[0]);
    // The message counts lines from 1 while c.line counts from 0.
    EXPECT_TRUE(told[0].contains(QStringLiteral("line %1").arg(c.line + 1))) << qPrintable(told[0]);

    // The next change writes every sound record into the new store and keeps the damaged one aside.
    ASSERT_TRUE(RegCreateKey(kUninstall + "\\New"));
    ASSERT_EQ(damagedCopies().size(), 1);
    EXPECT_EQ(readFile("registry/" + damagedCopies().first()), content);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].contains(damagedCopies().first())) << qPrintable(told[1]);
    // Removes the helper key again, since expectSoundRecordsKept() also counts the subkeys.
    ASSERT_TRUE(RegDeleteTree(kUninstall + "\\New"));
    expectSoundRecordsKept();
    EXPECT_EQ(told.size(), 2);  // the new store is sound
    // The sink refers to `told`, which ends with this round, so it must not stay set.
    SetRegistryWarningSink(nullptr);
  }

  // What was said before a sink was set reaches the first sink set.
  writeFile(QStringLiteral("registry/store"), sound.mid(0, 3).join('\n') + "\nJUNK\n");
  // This read meets the damage while no sink is set, so the message has to be kept.
  EXPECT_TRUE(RegKeyExists(kUninstall));
  QStringList told;
  SetRegistryWarningSink([&told](const QString& text) { told << text; });
  SetRegistryWarningSink(nullptr);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains("line 4")) << qPrintable(told[0]);
}

TEST_F(RegistryTest, MangledStoresNeverCrashTheReader) {
  const QString key = kUninstall + QStringLiteral("\\Fuzz");
  ASSERT_TRUE(RegCreateKey(key));
  ASSERT_TRUE(RegWriteValue(key, QStringLiteral("a b"), QByteArray("x\0y%z", 5)));
  ASSERT_TRUE(RegWriteString(key, QStringLiteral("c"), QStringLiteral("text")));
  const QByteArray sound = storeBytes();
  // A fixed seed repeats the same 200 stores on every run, so a failure can be reproduced.
  QRandomGenerator rng(1234);
  for (int round = 0; round < 200; ++round) {
    QByteArray mangled = sound;
    // One to four edits a round, each removing at most 8 bytes. That is 32 bytes at worst, far
    // less than the store holds, so `mangled` does not become empty and bounded() gets a positive
    // limit.
    for (int n = 1 + rng.bounded(4); n > 0; --n) {
      const int at = rng.bounded(int(mangled.size()));
      // An edit overwrites a byte, removes a few, or inserts one of the characters that carry
      // meaning in the format: space, percent sign, line feed or backslash.
      switch (rng.bounded(3)) {
        case 0: mangled[at] = char(rng.bounded(256)); break;
        case 1: mangled.remove(at, 1 + rng.bounded(8)); break;
        default: mangled.insert(at, char(" %\n\\"[rng.bounded(4)])); break;
      }
    }
    writeFile(QStringLiteral("registry/store"), mangled);
    // The answers are ignored, since after random damage many are possible; what counts is that
    // the calls return.
    RegValueNames(key);
    RegSubKeyNames(kUninstall);
    (void)RegReadValue(key, QStringLiteral("a b"));
    // Built-in keys do not depend on the file, so they are there whatever the damage.
    EXPECT_TRUE(RegKeyExists(kCurrentVersion));
  }
}

TEST_F(RegistryTest, UnreadableStoreIsNeverReplaced) {
  // A folder at the file's name makes reading fail even for root, whom file permissions would not
  // stop.
  ASSERT_TRUE(QDir().mkpath(storeDir() + "/store/inside"));  // a folder where the file belongs
  EXPECT_TRUE(RegKeyExists(kUninstall));
  QString error;
  // A store that cannot be read may still hold entries, so a change is refused with a message. It
  // is not treated as damaged either: nothing is moved aside or replaced.
  EXPECT_FALSE(RegCreateKey(kUninstall + QStringLiteral("\\X"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(QFileInfo(storeDir() + "/store/inside").isDir());
  EXPECT_TRUE(damagedCopies().isEmpty());
}

// Running as root, the store is never changed below a folder another user owns: that user could
// plant a link at the store's name or swap the folder meanwhile.
TEST_F(RegistryTest, AsRootNoChangeWhereAnotherUserCanChangeTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_TRUE(RegCreateKey(kUninstall + QStringLiteral("\\Kept")));
  // Taken while the folder still belongs to root, to prove at the end that the refused changes
  // left the store as it was.
  const QByteArray kept = storeBytes();
  const struct {
    const char* what;
    QString store;
    QString owned;  // given to the user nobody, and named
  } cases[] = {
      {"the store's own folder", storeDir(), storeDir()},
      {"a folder above the store", path("shared/registry"), path("shared")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(c.owned));
    ASSERT_EQ(::chown(QFile::encodeName(c.owned).constData(), 65534, 65534), 0);
    // Points the store at the folder under test. In the second case the store's folder does not
    // exist yet, and the refusal must come before it is made.
    setEnv("KORVEX_REGISTRY", c.store);
    QString error;
    EXPECT_FALSE(RegCreateKey(kUninstall + QStringLiteral("\\New"), &error));
    // The message has to name the folder that is at fault, which in the second case lies above the
    // store.
    EXPECT_TRUE(error.contains(c.owned + " can be changed by the user ")) << qPrintable(error);
    EXPECT_FALSE(RegKeyExists(kUninstall + QStringLiteral("\\New")));
  }
  EXPECT_EQ(storeBytes(), kept);
  EXPECT_FALSE(QFileInfo::exists(path("shared/registry")));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  const QString key = kUninstall + QStringLiteral("\\Shared");
  ASSERT_TRUE(RegCreateKey(key));
  constexpr int kWriters = 4, kEach = 15;
  std::vector<std::unique_ptr<QProcess>> children;
  // All four writers are started before the first wait, so their changes overlap. Each has its own
  // prefix, w0_ to w3_, and therefore no name is written twice.
  for (int w = 0; w < kWriters; ++w) children.push_back(startChild(QStringLiteral("writer w%1_ %2").arg(w).arg(kEach).toLatin1()));
  for (auto& c : children) {
    ASSERT_TRUE(c->waitForFinished(60000));
    EXPECT_EQ(c->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(c->exitCode(), 0);
  }
  const QStringList names = RegValueNames(key);
  // Every change reads the whole store and writes it again, so without locking one writer would
  // undo another's value. Four writers with 15 values each must leave 60 names.
  EXPECT_EQ(names.size(), kWriters * kEach);
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(RegReadValue(key, QStringLiteral("w%1_%2").arg(w).arg(i)), QStringLiteral("v%1").arg(i).toUtf8() + '\0');
  EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST_F(RegistryTest, KilledWriterLeavesTheOldOrTheNewContent) {
  const QString old = kUninstall + QStringLiteral("\\Old");
  const QString big = kUninstall + QStringLiteral("\\Big");
  ASSERT_TRUE(RegCreateKey(old));
  ASSERT_TRUE(RegWriteString(old, QStringLiteral("UninstallString"), QStringLiteral("/opt/Old/SETUP.EXE"), true));
  ASSERT_TRUE(RegCreateKey(big));
  // Lists files that an atomic write of the store has left or is still filling, recognised by the
  // target in their names. Hidden files are included so that a name starting with a dot is not
  // missed.
  const auto temporaries = [&] {
    QStringList found;
    for (const QString& name : QDir(storeDir()).entryList(QDir::Files | QDir::Hidden))
      if (AtomicWriteTargetName(name) == "store") found << name;
    return found;
  };
  QRandomGenerator rng(42);
  // Counts the kills that left a temporary file behind. The final check needs at least one, since
  // otherwise the test would have shown nothing about interrupted writes.
  int killedWhileWriting = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto child = startChild("big");
    ASSERT_TRUE(child->waitForReadyRead(60000));  // its first change is complete
    // Even rounds kill after 5 to 59 ms, wherever the child happens to be. Odd rounds wait for a
    // temporary file to appear, for at most 10 seconds, and so aim at a write in progress.
    if (round % 2 == 0) {
      QThread::msleep(rng.bounded(5, 60));  // anywhere in its loop
    } else {
      // While it writes a new content.
      QElapsedTimer waited;
      waited.start();
      while (temporaries().isEmpty() && waited.elapsed() < 10000) QThread::usleep(300);
    }
    ::kill(pid_t(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(10000));
    // Confirms that the signal ended the child; a normal exit would mean that one of its writes
    // had failed.
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    // Looked up before the next change, because that change clears such files away.
    killedWhileWriting += !temporaries().isEmpty();

    const auto data = RegReadValue(big, QStringLiteral("data"));
    ASSERT_TRUE(data.has_value());
    // The size is checked first, so that at(0) below has a byte to read.
    ASSERT_EQ(data->size(), kBigValueBytes);
    // Each write uses a single letter, so all 1048576 bytes must equal the first one.
    EXPECT_EQ(data->count(data->at(0)), kBigValueBytes);  // one whole write, not a mix
    EXPECT_EQ(RegReadValue(old, QStringLiteral("UninstallString")), QByteArray("/opt/Old/SETUP.EXE\0", 19));

    // The store parses as sound (nothing kept aside) and a dead writer's temporary file goes.
    ASSERT_TRUE(RegWriteString(old, QStringLiteral("Round"), QString::number(round)));
    EXPECT_TRUE(damagedCopies().isEmpty());
    EXPECT_TRUE(temporaries().isEmpty());
  }
  EXPECT_GT(killedWhileWriting, 0) << "no writer was caught in the middle of writing";
}

}  // namespace
