// The installation journal as a file: the escaped fields, what a reader finds in the journal of a
// run going on (as a killed run leaves it) and of a finished one, and the list of what was made
// when an earlier list was cut short.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/AtomicWrite.h"
#include "core/InstallerState.h"
#include "engine/InstallJournal.h"
#include "engine/JournalUndo.h"
#include "platform/PlaceFiles.h"
#include "platform/TargetRecords.h"
#include "support/Sandbox.h"
#include "support/ScriptedRunHost.h"

class InstallJournalTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    target = path("opt/App");
    ASSERT_TRUE(QDir().mkpath(target));
    ::stat(QFile::encodeName(target).constData(), &someStat);
  }
  QString runFile() const { return TargetRecordDir(target) + "/run"; }
  // The journal of a run killed after it made "made.txt" in the target.
  void leaveRunThatMadeAFile() {
    writeFile("opt/App/made.txt", "made by the run");
    {
      InstallJournal run;
      ASSERT_TRUE(run.begin(target, "Demo", ""));
      ASSERT_TRUE(run.fileMade({target, {"made.txt"}}));
      run.close();
    }
  }
  QString madeFile() const { return TargetRecordDir(target) + "/made"; }
  static QStringList Names(const JournalContent& content) {
    QStringList names;
    for (const JournalEntry& e : content.entries)
      names << QString(QChar::fromLatin1(e.kind)) + ' ' + (e.place.parts.isEmpty() ? QString() : e.place.parts.join('/'));
    return names;
  }

  QString target;
  struct stat someStat {};
};

// Every name a user's files may have comes back as it was, and the escaped form is the one the
// journals written so far hold (Qt's percent encoding with the marks of a path kept).
TEST_F(InstallJournalTest, FieldsComeBackAsTheyWere) {
  const QString names[] = {
      "plain.txt",
      "with blank and 100%",
      "quote\" apostrophe' dollar$ hash# back\\slash",
      "[brackets] {braces} (parens) <angle> |bar| ?*",
      "-leading dash",
      "tab\there, line\nbreak, cr\r",
      QString::fromUtf8("Grüße, 日本語, emoji \xF0\x9F\x98\x80"),
      QFile::decodeName("not utf-8 \xff\xfe name"),
      "`backtick` and ~tilde and ^caret and =equals",
  };
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray field = JournalField(name);
    EXPECT_EQ(field, name.toUtf8().toPercentEncoding("/.,~-_+()[]{}=@^$!*:;<>'\"&#?|\\", " %"));
    EXPECT_FALSE(field.contains(' ') || field.contains('\n') || field.contains('\0'));
    EXPECT_EQ(JournalText(field), name);
  }
  EXPECT_EQ(JournalField(QString()), "%");
  EXPECT_EQ(JournalText("%"), QString());
}

// A run going on (or killed) has its entries in the file at once, each before its change, with
// the room reserved after them; a finished run leaves the entries alone, in order, in the list of
// what was made.
TEST_F(InstallJournalTest, EntriesAreInTheFileAtOnceAndTheListHoldsThemInOrder) {
  InstallJournal journal;
  ASSERT_TRUE(journal.begin(target, "Demo", "Demo Group"));
  const QString odd = QFile::decodeName("sub dir/we\"ird $name %20\xff");
  ASSERT_TRUE(journal.folderMade({target, {"sub dir"}}));
  ASSERT_TRUE(journal.fileMade({target, {"sub dir", "a.txt"}}));
  journal.madeAs({target, {"sub dir", "a.txt"}}, someStat);
  ASSERT_TRUE(journal.fileMade({target, odd.split('/')}));
  // Many entries in many folders: more than the room first reserved and the first window mapped.
  for (int n = 0; n < 40000; ++n) ASSERT_TRUE(journal.fileMade({target, {QString("d%1").arg(n % 7), QString("f%1").arg(n)}}));
  ASSERT_TRUE(journal.fileMade({target, {"last.txt"}}));

  // As a killed run leaves it: read while the run still holds it.
  const JournalContent running = ReadJournal(runFile());
  ASSERT_TRUE(running.readable);
  EXPECT_FALSE(running.finished);
  EXPECT_EQ(running.appName, "Demo");
  EXPECT_EQ(running.group, "Demo Group");
  ASSERT_EQ(running.entries.size(), 4 + 40000 + 1);
  EXPECT_EQ(Names(running).mid(0, 4), QStringList({"D sub dir", "F sub dir/a.txt", "K sub dir/a.txt", "F " + odd}));
  EXPECT_EQ(running.entries[2].identity, IdentityOf(someStat));
  EXPECT_EQ(Names(running).mid(4 + 12345, 1), QStringList({"F d4/f12345"}));
  EXPECT_EQ(Names(running).last(), "F last.txt");

  ASSERT_TRUE(journal.finish());
  EXPECT_FALSE(QFile::exists(runFile()));
  QFile made(madeFile());
  ASSERT_TRUE(made.open(QIODevice::ReadOnly));
  const QByteArray bytes = made.readAll();
  EXPECT_FALSE(bytes.contains('\0')) << "the reserved room stays in the list";
  EXPECT_TRUE(bytes.endsWith("E\n"));
  const JournalContent list = ReadJournal(madeFile());
  EXPECT_TRUE(list.finished);
  EXPECT_EQ(Names(list), Names(running) << "E ");
}

// A line a crash cut short, and the zero bytes of the room after it, are not entries; a list of
// what was made that a power loss left with such room still gets the next run's entries after
// its own.
TEST_F(InstallJournalTest, CutShortJournalsKeepTheirWholeEntries) {
  {
    InstallJournal first;
    ASSERT_TRUE(first.begin(target, "Demo", ""));
    ASSERT_TRUE(first.fileMade({target, {"one.txt"}}));
    ASSERT_TRUE(first.finish());
  }
  QFile made(madeFile());
  ASSERT_TRUE(made.open(QIODevice::Append));
  made.write("F /cut/short");  // no line end
  made.write(QByteArray(4096, '\0'));
  made.close();
  EXPECT_EQ(Names(ReadJournal(madeFile())), QStringList({"F one.txt", "E "}));

  InstallJournal second;
  ASSERT_TRUE(second.begin(target, "Demo", ""));
  ASSERT_TRUE(second.fileMade({target, {"two.txt"}}));
  ASSERT_TRUE(second.finish());
  const JournalContent list = ReadJournal(madeFile());
  QStringList files;
  for (const JournalEntry& e : list.entries)
    if (e.kind == 'F') files << e.place.name();
  EXPECT_EQ(files, QStringList({"one.txt", "two.txt"}));
}

// A run stopped after it made its journal file but before the first line was in it (killed, or
// stopped by a file size limit when reserving room) changed nothing: the next start takes its
// records away instead of keeping them for ever, and keeps the list of what earlier runs made.
TEST_F(InstallJournalTest, RunStoppedBeforeItsFirstLineLeavesNoRecords) {
  const QString records = TargetRecordDir(target);
  for (const QByteArray& content : {QByteArray(), QByteArray("KORVEX-JOURNAL 1 /opt/Ap"), QByteArray(4096, '\0')}) {
    SCOPED_TRACE(content.left(24).toStdString());
    ASSERT_TRUE(QDir().mkpath(records));
    writeFile(records.mid(path().size() + 1) + "/run", content);
    ASSERT_TRUE(QDir().mkpath(records + "/saved"));  // made just before the journal
    EXPECT_TRUE(UnfinishedInstallations("Demo", target).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(records));
  }

  InstallJournal earlier;
  ASSERT_TRUE(earlier.begin(target, "Demo", ""));
  ASSERT_TRUE(earlier.fileMade({target, {"one.txt"}}));
  ASSERT_TRUE(earlier.finish());
  writeFile(records.mid(path().size() + 1) + "/run", QByteArray());
  EXPECT_TRUE(UnfinishedInstallations("Demo", target).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(records + "/run"));
  EXPECT_EQ(ReadJournal(records + "/made").entries.size(), 2);
}

// A run killed while a file was being written through a temporary (the runtime's layout, a copy)
// or while its undo gave a replaced file back through one leaves that temporary: the next undo
// finds it by the name rule they all follow, and the replaced file comes back as it was.
TEST_F(InstallJournalTest, UndoTakesTheTemporariesOfKilledWritersAndUndoes) {
  writeFile("opt/App/License.txt", "the old licence");
  ::chmod(QFile::encodeName(target + "/License.txt").constData(), 0440);
  const QStringList before = TreeSnapshot(target);
  {
    InstallJournal journal;
    ASSERT_TRUE(journal.begin(target, "Demo", "Demo Group"));
    ASSERT_TRUE(journal.folderMade({target, {"korvex-runtime"}}));
    ASSERT_TRUE(journal.fileMade({target, {"korvex-runtime", "libQt6Core.so.6"}}));
    const UniqueFd dir(::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(journal.replacing(dir.get(), {target, {"License.txt"}}));
    journal.close();  // as a kill leaves it
  }
  writeFile("opt/App/korvex-runtime/" + AtomicWriteTempName("libQt6Core.so.6"), "half a library");
  writeFile("opt/App/" + TemporaryNameBeside("License.txt"), "half a licence");  // a killed undo's
  QFile::remove(target + "/License.txt");
  writeFile("opt/App/License.txt", "the new licence");
  ScriptedRunHost host;
  const JournalUndoResult undone = UndoInstallation(TargetRecordDir(target), {}, state, host);
  EXPECT_EQ(undone.restored, 1);
  EXPECT_EQ(TreeSnapshot(target).join('\n'), before.join('\n'));
}

// A journal altered by hand or cut anywhere is read without acting outside its place: an entry
// whose name holds a control character ("..<NUL>" passes a ".." check) is left out and said by its
// line, a kept copy's name is a plain name of the saved folder, and the undo of such a journal
// leaves a file two levels above the target as it was.
TEST_F(InstallJournalTest, AlteredJournalsNeverReachOutsideTheirPlace) {
  writeFile("victim.txt", "the user's own");
  writeFile("opt/App/a.txt", "installed");
  const QString records = TargetRecordDir(target);
  const QByteArray root = JournalField(target);
  struct Case {
    QByteArray entry;
    bool refused;  // said as a name with a control character
  };
  const std::vector<Case> cases = {
      {"F " + root + " ..%00/..%00/victim.txt", true},
      {"F " + root + " a%00b", true},
      {"D " + root + " sub%0A", true},
      {"K " + root + " x%1B.txt 1 2 3 4", true},
      {"R " + root + " a.txt 0%00", true},
      {"F " + JournalField(path("opt") + QChar(u'\0')) + " App/a.txt", true},
      {"F " + root + " ../../victim.txt", false},
      {"R " + root + " a.txt ../../../../victim.txt", false},
      {"R " + root + " a.txt ..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    ASSERT_TRUE(QDir().mkpath(records + "/saved"));
    writeFile(records.mid(path().size() + 1) + "/saved/0", "kept");
    writeFile(records.mid(path().size() + 1) + "/run", "KORVEX-JOURNAL 1 " + root + " Demo %\n" + c.entry + "\n");
    const JournalContent read = ReadJournal(records + "/run");
    EXPECT_TRUE(read.readable);
    EXPECT_TRUE(read.entries.isEmpty()) << qPrintable(Names(read).join(' '));
    EXPECT_EQ(read.refused.size(), c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_TRUE(read.refused.value(0).startsWith("line 2: ")) << qPrintable(read.refused.value(0));
    }
    ScriptedRunHost host;
    InstallerState state;
    UndoInstallation(records, {}, state, host);
    EXPECT_EQ(readFile("victim.txt"), "the user's own");
    EXPECT_EQ(readFile("opt/App/a.txt"), "installed");
  }
}

// Running as root, the undo of a run whose target lies below a folder another user owns does
// nothing: the run stays recorded, and the box names the folder.
TEST_F(InstallJournalTest, AsRootNoUndoBelowAFolderAnotherUserCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_NO_FATAL_FAILURE(leaveRunThatMadeAFile());
  ASSERT_EQ(::chown(QFile::encodeName(path("opt")).constData(), 65534, 65534), 0);
  dlg.expect(box::kUnsafePlace);
  ScriptedRunHost host;
  InstallerState state;
  const JournalUndoResult undone = UndoInstallation(TargetRecordDir(target), {}, state, host);
  EXPECT_TRUE(undone.refused);
  EXPECT_EQ(undone.removed, 0);
  EXPECT_EQ(readFile("opt/App/made.txt"), "made by the run");
  EXPECT_TRUE(QFileInfo::exists(runFile()));
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_EQ(host.told[0].name, box::kUnsafePlace);
  EXPECT_TRUE(host.told[0].text.contains(path("opt") + " can be changed by the user ")) << qPrintable(host.told[0].text);
}

// Running as root, a record folder another user can change is neither undone from nor tidied:
// that user could have written the journal it holds, or swap a name in it for a link.
TEST_F(InstallJournalTest, AsRootRecordsAnotherUserCanChangeAreLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_NO_FATAL_FAILURE(leaveRunThatMadeAFile());
  const QString records = TargetRecordDir(target);
  ASSERT_EQ(::chown(QFile::encodeName(records).constData(), 65534, 65534), 0);
  const QStringList before = TreeSnapshot(path());
  dlg.expect(box::kUnsafePlace);
  ScriptedRunHost host;
  InstallerState state;
  EXPECT_TRUE(UndoInstallation(records, {}, state, host).refused);
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_TRUE(host.told[0].text.contains(records + " can be changed by the user ")) << qPrintable(host.told[0].text);
  // Not even locked for a look: the lock file would be made or opened there.
  EXPECT_TRUE(UnfinishedInstallations("Demo", target).isEmpty());
  EXPECT_FALSE(LockTarget(target).ok());
  EXPECT_EQ(TreeSnapshot(path()), before);
  EXPECT_EQ(readFile("opt/App/made.txt"), "made by the run");
}

// A read-only file is made writable before it goes only through the opened file and only while it
// has no other name: a second name of a root-only file, put where a made file was, keeps that
// file's mode (a change by name would reach whatever the name meant by then).
TEST_F(InstallJournalTest, RemovalNeverChangesTheModeOfAnotherName) {
  writeFile("secret/shadow", "root only");
  const QByteArray secret = QFile::encodeName(path("secret/shadow"));
  ASSERT_EQ(::chmod(secret.constData(), 0400), 0);
  ASSERT_EQ(::link(secret.constData(), QFile::encodeName(target + "/made.txt").constData()), 0);
  EXPECT_TRUE(RemoveInPlace({target, {"made.txt"}}).removed);
  struct stat st {};
  ASSERT_EQ(::stat(secret.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0400u);

  writeFile("opt/App/own.txt", "read-only");
  ASSERT_EQ(::chmod(QFile::encodeName(target + "/own.txt").constData(), 0444), 0);
  EXPECT_TRUE(RemoveInPlace({target, {"own.txt"}}).removed);
  EXPECT_FALSE(QFileInfo::exists(target + "/own.txt"));
}

// Every state a kill can leave in the last step of a run reads as the finished installation it
// was: the next reader brings it to its end, with each run's entries in the list once, and the
// kept old files go only then. A run that did not finish keeps its journal and kept files.
TEST_F(InstallJournalTest, EveryStateOfTheLastStepReadsAsFinished) {
  const QString records = TargetRecordDir(target);
  const auto file = [&](const QString& name) { return records + "/" + name; };
  const auto put = [&](const QString& name, const QByteArray& bytes) {
    QFile out(file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  };
  const auto bytesOf = [&](const QString& name) {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  };
  // The earlier installation's list, and the next run's journal as it stands once its E is on
  // the disk.
  const auto lay = [&](bool earlier) -> std::pair<QByteArray, QByteArray> {
    QDir(records).removeRecursively();
    QByteArray list;
    if (earlier) {
      InstallJournal first;
      EXPECT_TRUE(first.begin(target, "Demo", ""));
      EXPECT_TRUE(first.fileMade({target, {"one.txt"}}));
      EXPECT_TRUE(first.finish());
      list = bytesOf("made");
    }
    InstallJournal second;
    EXPECT_TRUE(second.begin(target, "Demo", ""));
    EXPECT_TRUE(second.fileMade({target, {"two.txt"}}));
    second.close();
    QByteArray run = bytesOf("run") + "E\n";
    put("run", run);
    put("saved/1", "the old two.txt");
    return {list, run};
  };
  const QStringList both{"F one.txt", "E ", "F two.txt", "E "};
  struct Case {
    const char* state;
    bool earlier;
    std::function<void(const QByteArray& list, const QByteArray& run)> leave;
    QStringList entries;
  } cases[] = {
      {"the journal's E on the disk, the first installation", false, [](auto&, auto&) {}, {"F two.txt", "E "}},
      {"the journal's E on the disk", true, [](auto&, auto&) {}, both},
      {"the journal with its reserved room", true, [&](auto&, const QByteArray& run) { put("run", run + QByteArray(4096, '\0')); }, both},
      {"the new list half written", true, [&](const QByteArray& list, auto&) { put("made.new", list + "F /half"); }, both},
      {"the new list whole, the journal still there", true,
       [&](const QByteArray& list, const QByteArray& run) { put("made.new", list + run); }, both},
      {"the journal gone, the new list not renamed", true,
       [&](const QByteArray& list, const QByteArray& run) {
         put("made.new", list + run);
         ASSERT_TRUE(QFile::remove(file("run")));
       },
       both},
      {"the list in place, kept files left", true,
       [&](const QByteArray& list, const QByteArray& run) {
         put("made", list + run);
         ASSERT_TRUE(QFile::remove(file("run")));
       },
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const auto [list, run] = lay(c.earlier);
    c.leave(list, run);
    EXPECT_TRUE(UnfinishedInstallations("Demo", target).isEmpty());
    EXPECT_EQ(Names(ReadJournal(madeFile())), c.entries);
    for (const char* gone : {"run", "made.new", "saved"}) EXPECT_FALSE(QFileInfo::exists(file(gone))) << gone;
    EXPECT_TRUE(ReadMadeList(target).files.isEmpty());  // no K entries here, but a list all the same
    EXPECT_TRUE(ReadMadeList(target).present);
  }

  // Not finished: the undo's, with what it kept.
  const auto [list, run] = lay(true);
  put("run", run.left(run.size() - 2));
  EXPECT_EQ(UnfinishedInstallations("Demo", target), QStringList{records});
  EXPECT_EQ(bytesOf("made"), list);
  EXPECT_EQ(bytesOf("saved/1"), "the old two.txt");
}

// One holder of a target's lock at a time, though every holder removes the lock file and its
// folder as it drops the records, while others may have opened that file just before.
TEST_F(InstallJournalTest, LockStaysExclusiveWhileHoldersRemoveItsFile) {
  const QString dir = TargetRecordDir(target);
  const QByteArray lockFile = QFile::encodeName(dir + "/lock");
  const QByteArray folder = QFile::encodeName(dir);
  const QByteArray holder = QFile::encodeName(path("holder"));
  std::vector<pid_t> children;
  for (int n = 0; n < 4; ++n) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failure = 0;
      struct timespec start {}, now {};
      ::clock_gettime(CLOCK_MONOTONIC, &start);
      do {
        const UniqueFd lock = LockRecordDir(dir);
        if (lock.ok()) {
          // Held: nobody else may hold it now.
          const int mark = ::open(holder.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
          if (mark < 0) failure = 1;
          ::close(mark);
          ::usleep(50);
          ::unlink(holder.constData());
          ::unlink(lockFile.constData());
          ::rmdir(folder.constData());
        }
        ::clock_gettime(CLOCK_MONOTONIC, &now);
      } while (!failure && now.tv_sec - start.tv_sec < 1);
      ::_exit(failure);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "two held the lock at once";
  }
}
