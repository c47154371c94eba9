// The journal readers on cut and altered journals: the entries after the first line are arbitrary
// bytes (names percent-encoded or not, NULs, "..", links, cut lines), the root of each entry one of
// the places of the run. The undo of such a run and the list of what it made must never reach
// outside those places: a folder beside them, holding a file and a folder, is compared after every
// input, and so is what lies next to the places. Every entry read lies below its root and holds
// no control character.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/ControlText.h"
#include "core/InstallerState.h"
#include "core/RunHost.h"
#include "engine/InstallJournal.h"
#include "engine/JournalUndo.h"
#include "platform/TargetRecords.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_journal: %s\n", what);
  std::abort();
}

class QuietHost : public RunHost {
 public:
  void ReportLine(const QString&) override {}
  void ClearReport() override {}
  void ShowReport() override {}
  void Wait(int) override {}
  void KeepAlive() override {}

 protected:
  int Answer(const RunQuestion&) override { return mrCancel; }
  void Show(const RunMessage&) override {}
};

QString sandbox;  // holds home, registry, place (the run's places) and outside
QString target, shared, sub;

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "cannot write a fixture");
}

std::string* snapshot = nullptr;
int AddEntry(const char* path, const struct stat* st, int, struct FTW*) {
  *snapshot += path;
  *snapshot += ' ' + std::to_string(st->st_mode) + ' ' + std::to_string(st->st_size) + ' ' +
               std::to_string(st->st_mtim.tv_sec) + '.' + std::to_string(st->st_mtim.tv_nsec) + '\n';
  if (S_ISREG(st->st_mode)) {
    QFile f(QString::fromLocal8Bit(path));
    if (f.open(QIODevice::ReadOnly)) *snapshot += f.readAll().toStdString() + '\n';
  }
  return 0;
}
// What is outside the places: the folder beside them, and the names next to them.
std::string Outside() {
  std::string s;
  snapshot = &s;
  ::nftw(QFile::encodeName(sandbox + QStringLiteral("/outside")).constData(), AddEntry, 16, FTW_PHYS);
  for (const QString& name : QDir(sandbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    s += name.toStdString() + '\n';
  for (const QString& name :
       QDir(sandbox + QStringLiteral("/place")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    s += name.toStdString() + '\n';
  return s;
}
std::string outsideBefore;

// The places as a run left them: a few files and folders, and a link out of the target.
void MakePlaces() {
  QDir(sandbox + QStringLiteral("/place")).removeRecursively();
  Check(QDir().mkpath(sub + QStringLiteral("/deep")) && QDir().mkpath(shared), "cannot make the places");
  Write(target + QStringLiteral("/a.txt"), "a");
  Write(sub + QStringLiteral("/b.txt"), "b");
  Write(shared + QStringLiteral("/c.txt"), "c");
  ::chmod(QFile::encodeName(target + QStringLiteral("/a.txt")).constData(), 0444);
  ::symlink("../../outside", QFile::encodeName(target + QStringLiteral("/out")).constData());
}

bool Below(const PlacePath& place) {
  if (place.root != target && place.root != shared && place.root != sub) return false;
  for (const QString& part : place.parts)
    if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".") || part.contains(QLatin1Char('/')) ||
        HasControlCharacter(part))
      return false;
  return true;
}

// The input's lines with each entry's root field replaced by one of the places.
QByteArray JournalOf(const QByteArray& input) {
  QByteArray out = "KORVEX-JOURNAL 1 " + JournalField(target) + " App Group\n";
  const QByteArray roots[] = {JournalField(target), JournalField(shared), JournalField(sub)};
  QList<QByteArray> lines = input.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QList<QByteArray> f = lines[n].split(' ');
    if (f.size() >= 2 && f[0] != "KORVEX-JOURNAL") f[1] = roots[(f[1].isEmpty() ? 0 : uchar(f[1][0])) % 3];
    out += f.join(' ');
    if (n + 1 < lines.size()) out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  QByteArray dir = QByteArray(tmp && *tmp ? tmp : "/tmp") + "/fuzz_journal.XXXXXX";
  Check(::mkdtemp(dir.data()) != nullptr, "no sandbox");
  sandbox = QFile::decodeName(dir);
  const auto set = [](const char* name, const QString& value) {
    QDir().mkpath(value);
    ::setenv(name, QFile::encodeName(value).constData(), 1);
  };
  set("HOME", sandbox + QStringLiteral("/home"));
  set("XDG_DATA_HOME", sandbox + QStringLiteral("/home/.local/share"));
  set("XDG_CONFIG_HOME", sandbox + QStringLiteral("/home/.config"));
  set("XDG_CACHE_HOME", sandbox + QStringLiteral("/home/.cache"));
  set("KORVEX_REGISTRY", sandbox + QStringLiteral("/registry"));
  set("KORVEX_SYSTEM_ROOT", sandbox + QStringLiteral("/sys"));
  target = sandbox + QStringLiteral("/place/target");
  shared = sandbox + QStringLiteral("/place/shared");
  sub = target + QStringLiteral("/sub");
  QDir().mkpath(sandbox + QStringLiteral("/outside/folder"));
  Write(sandbox + QStringLiteral("/outside/victim.txt"), "the user's own");
  ::chmod(QFile::encodeName(sandbox + QStringLiteral("/outside/victim.txt")).constData(), 0600);
  MakePlaces();
  outsideBefore = Outside();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray journal = JournalOf(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
  MakePlaces();
  const QString records = TargetRecordDir(target);
  Check(!records.isEmpty() && QDir().mkpath(records + QStringLiteral("/saved")), "no record folder");
  Write(records + QStringLiteral("/run"), journal);
  Write(records + QStringLiteral("/made"), journal);
  Write(records + QStringLiteral("/saved/0"), "kept");

  const JournalContent run = ReadJournal(records + QStringLiteral("/run"));
  for (const JournalEntry& e : run.entries)
    if (QByteArray("DFTRK").contains(e.kind)) Check(Below(e.place), "an entry that does not lie below its root");
  const MadeList made = ReadMadeList(target);
  for (const PlacePath& folder : made.folders) Check(Below(folder), "a made folder that does not lie below its root");
  for (auto it = made.files.cbegin(); it != made.files.cend(); ++it)
    Check(!HasControlCharacter(it.key()), "a made file with a control character");

  QuietHost host;
  InstallerState state;
  state.AppName = QStringLiteral("App");
  UndoInstallation(records, {}, state, host);
  ForgetMadeList(target);
  Check(Outside() == outsideBefore, "the undo changed something outside the places");
  return 0;
}
