#include "platform/PlaceFiles.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/AtomicWrite.h"
#include "base/AsciiCase.h"
#include "base/TextFile.h"
#include "platform/RootPlaces.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr char kHeader[] = "KORVEX-REGISTRY 1";
constexpr char kStoreName[] = "store";
constexpr char kLockName[] = "lock";
// The temporaries of an older program, named otherwise than by the one rule.
constexpr char kOldTempPrefix[] = "store.tmp-";
constexpr char kDamagedPrefix[] = "store.damaged-";
// No uninstall list comes near this; a bigger file is not ours.
constexpr qint64 kMaxStoreBytes = 256 * 1024 * 1024;
// A change holds the lock for milliseconds; waiting longer means a writer is stuck.
constexpr auto kLockTimeout = std::chrono::seconds(30);

// Every loaded store holds these keys, whether or not the file lists them, and DeleteKey refuses
// them. Parents must be listed as well, since IsBuiltIn compares whole paths and deleting a tree
// above a built-in key would take its values along.
const char* const kBuiltInKeys[] = {
    "SOFTWARE",
    "SOFTWARE\\Microsoft",
    "SOFTWARE\\Microsoft\\Windows",
    kRegCurrentVersionKey,
    kRegUninstallKey,
    kRegRunOnceKey,
};
constexpr char kProgramFilesValue[] = "ProgramFilesDir";

// ---- names -------------------------------------------------------------------------------------

bool SameName(const QString& a, const QString& b) { return SameIgnoringAsciiCase(a, b); }

// The names of a key path; nullopt when a name inside it is empty. The root is the empty list.
std::optional<QStringList> SplitKeyPath(const QString& key) {
  // Backslashes at either end are ignored, but not doubled ones inside: "\A\B\" gives A and B,
  // while "A\\B" is refused.
  qsizetype from = 0, to = key.size();
  while (from < to && key[from] == QLatin1Char('\\')) ++from;
  while (to > from && key[to - 1] == QLatin1Char('\\')) --to;
  if (from == to) return QStringList{};
  const QStringList names = key.mid(from, to - from).split(QLatin1Char('\\'));
  for (const QString& n : names)
    if (n.isEmpty()) return std::nullopt;
  return names;
}

// ---- the model ---------------------------------------------------------------------------------

struct KeyData {
  QString path;  // as spelled when the key was made
  // In the order they were first written. Names are unique without regard to case only because
  // those who add a value call find first.
  std::vector<std::pair<QString, QByteArray>> values;

  // The pointer goes into the vector, so adding or erasing a value makes it invalid.
  std::pair<QString, QByteArray>* find(const QString& name) { return Find(values, name); }
  const std::pair<QString, QByteArray>* find(const QString& name) const { return Find(values, name); }

 private:
  // One body serves both forms of find: the return type follows the constness of `values`. front()
  // is only named inside decltype and never runs, so an empty list is fine.
  template <class Values>
  static auto Find(Values& values, const QString& name) -> decltype(&values.front()) {
    for (auto& v : values)
      if (SameName(v.first, name)) return &v;
    return nullptr;
  }
};

// Keys by their folded path; a key's prefix sorts before it, so parents come before children.
using Store = std::map<QString, KeyData>;

// Adds the key and its missing parents, keeping the spelling of those that exist.
KeyData& AddKey(Store& store, const QStringList& names) {
  QString path, folded;
  // Stays null for an empty list, so callers must rule out the root before calling.
  KeyData* data = nullptr;
  for (const QString& name : names) {
    if (!path.isEmpty()) {
      path += QLatin1Char('\\');
      folded += QLatin1Char('\\');
    }
    path += name;
    folded += AsciiLower(name);
    auto [it, added] = store.try_emplace(folded);
    if (added) it->second.path = path;
    // Going on from the stored spelling makes a child's path start exactly as its parent's does:
    // with SOFTWARE present, adding software\Foo stores the path SOFTWARE\Foo under the map key
    // software\foo.
    path = it->second.path;
    data = &it->second;
  }
  return *data;
}

// Expects a path already folded, as FoldedPath returns it.
bool IsBuiltIn(const QString& folded) {
  for (const char* k : kBuiltInKeys)
    if (folded == AsciiLower(QLatin1String(k))) return true;
  return false;
}

// Load runs this after Parse, so a spelling found in the file wins over the one in the list.
void AddBuiltIns(Store& store) {
  for (const char* k : kBuiltInKeys) AddKey(store, QString::fromLatin1(k).split(QLatin1Char('\\')));
}

QString FoldedPath(const QStringList& names) { return AsciiLower(names.join(QLatin1Char('\\'))); }

// Folded paths of the key's direct subkeys (all descendants with `deep`).
std::vector<QString> SubKeys(const Store& store, const QString& folded, bool deep) {
  std::vector<QString> out;
  // The closing backslash keeps siblings out: the prefix of a\b is a\b\, which a\bc does not start
  // with. For the root the prefix is empty and every key matches.
  const QString prefix = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
  // The map is sorted, so all keys with the prefix stand together and the first one without it
  // ends the search.
  for (auto it = store.lower_bound(prefix); it != store.end() && it->first.startsWith(prefix); ++it) {
    if (it->first == folded) continue;
    // A direct subkey has no further backslash after the prefix: below a\, the key a\b counts and
    // a\b\c does not.
    if (deep || !it->first.mid(prefix.size()).contains(QLatin1Char('\\'))) out.push_back(it->first);
  }
  return out;
}

// ---- the file format ---------------------------------------------------------------------------

void AppendEscaped(QByteArray& out, const QByteArray& field) {
  static const char hex[] = "0123456789ABCDEF";
  // An empty field is written as a lone "%", which no other content can produce because an escape
  // always has two digits after the sign. Unescape refuses a field of no bytes.
  if (field.isEmpty()) {
    out += '%';
    return;
  }
  const char* p = field.constData();
  const qsizetype n = field.size();
  for (qsizetype i = 0; i < n;) {
    qsizetype run = i;  // bytes that stand for themselves go in one piece
    // Space and line feed separate fields and records, so they must never appear raw; they fall
    // outside this range, as do all control bytes and everything above ASCII.
    while (run < n && static_cast<unsigned char>(p[run]) >= 0x21 && static_cast<unsigned char>(p[run]) <= 0x7E &&
           p[run] != '%')
      ++run;
    out.append(p + i, run - i);
    if (run == n) break;
    const auto c = static_cast<unsigned char>(p[run]);
    // The high half of the byte comes first: a space, 0x20, becomes %20 and the percent sign,
    // 0x25, becomes %25.
    const char escaped[3] = {'%', hex[c >> 4], hex[c & 15]};
    out.append(escaped, 3);
    i = run + 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // AppendEscaped writes capitals only; small letters are accepted on reading.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<QByteArray> Unescape(QByteArrayView field) {
  if (field == "%") return QByteArray();
  if (field.isEmpty()) return std::nullopt;
  QByteArray out;
  out.reserve(field.size());
  const char* p = field.data();
  const qsizetype n = field.size();
  for (qsizetype i = 0; i < n;) {
    qsizetype run = i;  // plain bytes are copied in one piece
    while (run < n && p[run] != '%') {
      const auto c = static_cast<unsigned char>(p[run]);
      // AppendEscaped would have escaped such a byte, so finding it raw means the line was
      // damaged.
      if (c < 0x21 || c > 0x7E) return std::nullopt;
      ++run;
    }
    out.append(p + i, run - i);
    if (run == n) break;
    // Both digits must lie inside the field: in "a%4" the sign is at 1 and 1 + 2 reaches the size
    // 3, so it is refused, while "a%41" has size 4 and passes.
    if (run + 2 >= n) return std::nullopt;
    const int hi = HexDigit(p[run + 1]), lo = HexDigit(p[run + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.append(char(hi << 4 | lo));
    i = run + 3;
  }
  return out;
}

QByteArray Serialize(const Store& store) {
  // Only an estimate to spare reallocations, taking three bytes for each escaped one. Names
  // outside ASCII can need more, and the array then grows by itself.
  qsizetype size = 64;
  for (const auto& [folded, key] : store) {
    size += key.path.size() * 3 + 4;
    for (const auto& [name, data] : key.values) size += (name.size() + data.size()) * 3 + 4;
  }
  QByteArray out;
  out.reserve(size);
  out += kHeader;
  out += '\n';
  // Counts K and V lines, not the header or the END line; Parse relies on exactly that.
  qint64 records = 0;
  // Map order puts a parent before its children, so on reading AddKey meets each parent's own
  // spelling first.
  for (const auto& [folded, key] : store) {
    out += "K ";
    AppendEscaped(out, key.path.toUtf8());
    out += '\n';
    ++records;
    for (const auto& [name, data] : key.values) {
      out += "V ";
      AppendEscaped(out, name.toUtf8());
      out += ' ';
      AppendEscaped(out, data);
      out += '\n';
      ++records;
    }
  }
  out += "END ";
  out += QByteArray::number(records);
  out += '\n';
  return out;
}

// The parts point into `text`, which must outlive them. There is always at least one part, so
// Parse can use element 0 unchecked, and a separator at the very end yields a last empty part.
std::vector<QByteArrayView> SplitView(QByteArrayView text, char sep) {
  std::vector<QByteArrayView> parts;
  if (text.isEmpty()) return {QByteArrayView()};
  const char* start = text.data();
  const char* const end = start + text.size();
  while (const void* found = std::memchr(start, sep, size_t(end - start))) {
    const char* at = static_cast<const char*>(found);
    parts.emplace_back(start, at - start);
    start = at + 1;
  }
  parts.emplace_back(start, end - start);
  return parts;
}

// Parses a store. Every line is one record, so a damaged line costs only itself: reading goes on
// at the next line. A damaged K line also costs the V lines that follow it, as nothing says which
// key they belong to. Returns a description of the damage, empty when the whole content is sound.
QString Parse(const QByteArray& data, Store& store) {
  const std::vector<QByteArrayView> lines = SplitView(data, '\n');
  auto line = [&](size_t i) {
    QByteArrayView l = lines[i];
    if (l.endsWith('\r')) l.chop(1);  // tolerate a store that went through a CR LF editor
    return l;
  };
  // Without the known header no line is trusted to be a record, so an empty file or a foreign one
  // leaves the store empty.
  if (line(0) != QByteArrayView(kHeader)) return QStringLiteral("unknown header");
  // The END line closes the content; any other place for it is damage like any bad line.
  size_t last = lines.size();
  while (last > 1 && line(last - 1).isEmpty()) --last;
  QStringList damage;
  qint64 skipped = 0;
  // Descriptions stop at five to keep the message short, while the count goes on for the total
  // given at the end.
  const auto bad = [&](const QString& what, size_t i) {
    ++skipped;
    if (damage.size() < 5) damage << QStringLiteral("%1 at line %2").arg(what).arg(i + 1);
  };
  KeyData* current = nullptr;
  bool ended = false;
  for (size_t i = 1; i < last; ++i) {
    const QByteArrayView l = line(i);
    const std::vector<QByteArrayView> fields = SplitView(l, ' ');
    if (fields[0] == "K" && fields.size() == 2) {
      const auto path = Unescape(fields[1]);
      const auto names = path ? SplitKeyPath(QString::fromUtf8(*path)) : std::nullopt;
      if (!names || names->isEmpty()) {
        current = nullptr;  // its values have no key to go to
        bad(QStringLiteral("bad key"), i);
        continue;
      }
      // The pointer stays good while later keys are added, since std::map never moves its
      // elements. A K line for a key already read selects that key again.
      current = &AddKey(store, *names);
    } else if (fields[0] == "V" && fields.size() == 3) {
      const auto name = Unescape(fields[1]);
      const auto value = Unescape(fields[2]);
      if (!name || !value) {
        bad(QStringLiteral("bad value"), i);
        continue;
      }
      if (!current) {
        bad(QStringLiteral("value without a key"), i);
        continue;
      }
      // When a name comes twice under one key, the later value wins.
      const QString n = QString::fromUtf8(*name);
      if (auto* existing = current->find(n))
        existing->second = *value;
      else
        current->values.emplace_back(n, *value);
    } else if (fields[0] == "END" && fields.size() == 2 && i == last - 1) {
      // Lines lost or split show as a count that does not match.
      bool ok = false;
      const qint64 count = QByteArray(fields[1].data(), fields[1].size()).toLongLong(&ok);
      // The index of the END line less one is the number of lines between it and the header: with
      // one key and two values END stands at index 4 and must say 3. Damaged lines still count as
      // lines, so a bad record alone does not also raise this message.
      if (!ok || count != qint64(i) - 1) damage << QStringLiteral("record count does not match");
      ended = true;
    } else {
      bad(QStringLiteral("unreadable text"), i);
    }
  }
  if (!ended) damage << QStringLiteral("cut short (no END line)");
  if (skipped > 5) damage << QStringLiteral("%1 damaged lines in all").arg(skipped);
  return damage.join(QStringLiteral("; "));
}

// ---- messages for the user ----------------------------------------------------------------------

struct Warnings {
  std::mutex mutex;
  std::function<void(const QString&)> sink;
  // At most 20 are kept, so a program that never sets a sink does not pile them up.
  QStringList pending;        // said before a sink was set
  std::set<QString> damageSeen;  // a damaged content is reported once, not at every read
};

Warnings& warnings() {
  static Warnings w;
  return w;
}

// Must not be called with the mutex of Warnings held, since it takes that mutex itself and
// std::mutex cannot be locked twice by one thread.
void Warn(const QString& text) {
  qWarning("%s", qPrintable(text));
  std::function<void(const QString&)> sink;
  {
    Warnings& w = warnings();
    const std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.sink) {
      if (w.pending.size() < 20) w.pending << text;
      return;
    }
    sink = w.sink;
  }
  sink(text);  // outside the lock: the sink may well read the store
}

// ---- files -------------------------------------------------------------------------------------

QByteArray Native(const QString& path) { return EncodeText(path); }

// Reads errno, so it has to be called right after the failure, before another system call can
// change it.
QString ErrnoText(const QString& what, const QString& path) {
  return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

struct Loaded {
  // Sound, Missing and Damaged all leave a store that can be changed and written. Unreadable does
  // not: the file may hold good records nobody has seen, so Change stops there instead of
  // overwriting them.
  enum State { Sound, Missing, Damaged, Unreadable } state = Missing;
  Store store;
  QByteArray raw;  // the bytes read, for keeping a damaged store aside
  bool complete = false;  // `raw` holds the whole file
  QString problem;
};

// Takes no lock itself. Whatever the outcome, the store returned contains the built-in keys.
Loaded Load(const QString& dir) {
  Loaded r;
  const QString path = dir + QLatin1Char('/') + QLatin1String(kStoreName);
  const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing folder counts like a missing file: nothing has been stored yet.
    if (errno == ENOENT || errno == ENOTDIR) {
      r.state = Loaded::Missing;
    } else {
      r.state = Loaded::Unreadable;
      r.problem = ErrnoText(QStringLiteral("cannot open"), path);
    }
    AddBuiltIns(r.store);
    return r;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > kMaxStoreBytes) {
    ::close(fd);
    // Nothing is read here, so `complete` stays false and KeepDamagedAside can keep such a file
    // only by linking it.
    r.state = Loaded::Damaged;
    r.problem = QStringLiteral("too large");
    AddBuiltIns(r.store);
    return r;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.state = Loaded::Unreadable;
      // Composed before the close, which could change errno.
      r.problem = ErrnoText(QStringLiteral("cannot read"), path);
      ::close(fd);
      r.store.clear();
      AddBuiltIns(r.store);
      return r;
    }
    if (n == 0) break;
    r.raw.append(buf, n);
    // The size check above can be outrun by a growing file, so the limit is kept here too;
    // stopping above it is what marks `raw` as incomplete.
    if (r.raw.size() > kMaxStoreBytes) break;
  }
  ::close(fd);
  r.complete = r.raw.size() <= kMaxStoreBytes;
  r.problem = r.complete ? Parse(r.raw, r.store) : QStringLiteral("too large");
  r.state = r.problem.isEmpty() ? Loaded::Sound : Loaded::Damaged;
  AddBuiltIns(r.store);
  return r;
}

QString StorePath(const QString& dir) { return dir + QLatin1Char('/') + QLatin1String(kStoreName); }

// The store as readers see it. Damage is said once for each damaged content (its description and
// size tell contents apart well enough), since every query reads the store again.
Store ReadStore() {
  const QString dir = RegistryDir();
  Loaded loaded = Load(dir);
  // The other states pass without a message; a missing or unreadable store reads as the built-in
  // keys alone.
  if (loaded.state == Loaded::Damaged) {
    const QString seen = StorePath(dir) + QLatin1Char('\n') + loaded.problem + QLatin1Char('\n') +
                         QString::number(loaded.raw.size());
    // The mutex is let go before Warn, which locks it again.
    bool first = false;
    {
      Warnings& w = warnings();
      const std::lock_guard<std::mutex> lock(w.mutex);
      first = w.damageSeen.insert(seen).second;
    }
    if (first)
      Warn(QStringLiteral("The registry store %1 is damaged (%2): the damaged records were skipped, all others "
                          "were read.")
               .arg(StorePath(dir), loaded.problem));
  }
  // A member is not moved by a plain return, so without std::move the whole map would be copied at
  // every query.
  return std::move(loaded.store);
}

// mkdir -p with the given mode for the folders it makes.
bool MakeFolders(const QString& dir, mode_t mode, QString* error) {
  const QByteArray native = Native(dir);
  for (qsizetype i = 1; i <= native.size(); ++i) {
    if (i < native.size() && native[i] != '/') continue;
    const QByteArray part = native.left(i);
    if (::mkdir(part.constData(), mode) != 0 && errno != EEXIST) {
      if (error) *error = ErrnoText(QStringLiteral("cannot make"), DecodeText(part));
      return false;
    }
  }
  return true;
}

// Writes `data` under `name` in `dir` through a temporary file that is synced and renamed into
// place.
bool WriteAtomically(const QString& dir, const char* name, const QByteArray& data, mode_t mode, QString* error) {
  return WriteFileAtomic(dir + QLatin1Char('/') + QLatin1String(name), data, error, int(mode));
}

// Temporary files are only made under the lock, so any found while holding it belong to a writer
// that died.
void RemoveStaleTemporaries(const QString& dir) {
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString of = AtomicWriteTargetName(name);
    if (of == QLatin1String(kStoreName) || of.startsWith(QLatin1String(kDamagedPrefix)) ||
        name.startsWith(QLatin1String(kOldTempPrefix)))
      ::unlink(Native(dir + QLatin1Char('/') + name).constData());
  }
}

// The lock is a file of its own because each change puts a new file in the store's place, and a
// lock on the old one would no longer keep anybody out. It is held until the object is destroyed.
class StoreLock {
 public:
  // To be called once per object. Every call opens the file anew and flock belongs to that
  // opening, so two threads of one process also exclude each other.
  bool acquire(const QString& dir, mode_t mode, QString* error) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(kLockName);
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and, with it, the
    // lock.
    fd_ = ::open(Native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd_ < 0) {
      if (error) *error = ErrnoText(QStringLiteral("cannot open"), path);
      return false;
    }
    // Poll rather than block, so a stuck writer elsewhere cannot hang this process for good.
    const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        if (error) *error = ErrnoText(QStringLiteral("cannot lock"), path);
        return false;
      }
      // Looked at only after a failed try, so a free lock is always taken.
      if (std::chrono::steady_clock::now() > deadline) {
        if (error) *error = QStringLiteral("the registry store is locked by another process: ") + path;
        return false;
      }
      std::this_thread::sleep_for(pause);
      // The waits double from 200 microseconds up to 6400 and then stay at 10000, so short changes
      // are waited out quickly and long ones cost little.
      pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
  }

 private:
  int fd_ = -1;
};

// Keeps a damaged store's bytes aside before it is replaced; false when that cannot be done.
bool KeepDamagedAside(const QString& dir, const Loaded& loaded, QString* error, QString* aside) {
  const QString name = QLatin1String(kDamagedPrefix) + QStringLiteral("%1-%2")
                           .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")))
                           .arg(::getpid());
  const QString store = dir + QLatin1Char('/') + QLatin1String(kStoreName);
  *aside = dir + QLatin1Char('/') + name;
  // A second name for the same file: the store stays in place until the new one replaces it.
  if (::link(Native(store).constData(), Native(*aside).constData()) == 0) return true;
  if (loaded.complete) {
    struct stat st {};
    const mode_t mode = ::stat(Native(store).constData(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    if (WriteAtomically(dir, name.toUtf8().constData(), loaded.raw, mode, error)) return true;
  }
  if (error && error->isEmpty()) *error = ErrnoText(QStringLiteral("cannot keep a copy of"), store);
  return false;
}

// One change of the store: `apply` edits the model and returns false (with a reason) when there is
// nothing to change.
template <class Apply>
bool Change(Apply apply, QString* error) {
  QString localError;
  QString& err = error ? *error : localError;
  err.clear();
  const QString dir = RegistryDir();
  if (dir.isEmpty()) {
    err = QStringLiteral("no place for the registry store (HOME unknown)");
    return false;
  }
  // As root, never where another user could swap the folder or plant a link at the store's name.
  if (const std::optional<UnsafePlace> unsafe = UnsafePlaceFor(dir)) {
    err = QStringLiteral("the registry store is not changed: ") + unsafe->text() +
          QStringLiteral(" (running as root, it is written only where no other user can change it)");
    return false;
  }
  const bool machine = MachineWide();
  const mode_t fileMode = machine ? 0644 : 0600;
  if (!MakeFolders(dir, machine ? 0755 : 0700, &err)) return false;
  StoreLock lock;
  if (!lock.acquire(dir, fileMode, &err)) return false;
  RemoveStaleTemporaries(dir);
  Loaded loaded = Load(dir);
  if (loaded.state == Loaded::Unreadable) {
    err = loaded.problem;
    return false;
  }
  if (!apply(loaded.store, err)) return false;
  QString aside;
  mode_t mode = fileMode;
  if (struct stat st {}; ::stat(Native(dir + QLatin1Char('/') + QLatin1String(kStoreName)).constData(), &st) == 0)
    mode = st.st_mode & 07777;
  if (loaded.state == Loaded::Damaged) {
    if (!KeepDamagedAside(dir, loaded, &err, &aside)) return false;
  }
  if (!WriteAtomically(dir, kStoreName, Serialize(loaded.store), mode, &err)) return false;
  if (loaded.state == Loaded::Damaged)
    Warn(QStringLiteral("The registry store %1 was damaged (%2): it was kept aside as %3 and a new store was "
                        "written from the records that could be read.")
             .arg(StorePath(dir), loaded.problem, aside));
  return true;
}

// The key's model for reading; nullptr when it does not exist.
const KeyData* FindKey(const Store& store, const QString& key) {
  const auto names = SplitKeyPath(key);
  // The root has no model of its own, so it gives nullptr like an unknown key; callers for whom
  // the root counts handle it first. The pointer lives only as long as `store`.
  if (!names || names->isEmpty()) return nullptr;
  const auto it = store.find(FoldedPath(*names));
  return it == store.end() ? nullptr : &it->second;
}

bool IsCurrentVersion(const KeyData* key) {
  return key && AsciiLower(key->path) == AsciiLower(QLatin1String(kRegCurrentVersionKey));
}

// What the store answers for a value that is not stored.
std::optional<QByteArray> AnsweredValue(const KeyData* key, const QString& name) {
  // Worked out at each query and never written by it, so it follows the present setting. Callers
  // look for a stored value first, which therefore takes precedence.
  if (!IsCurrentVersion(key) || !SameName(name, QLatin1String(kProgramFilesValue))) return std::nullopt;
  const QString dir = HostProgramFilesDefault();
  if (dir.isEmpty()) return std::nullopt;
  return dir.toUtf8();
}

}  // namespace

QString RegistryDir() {
  // The variable wins over both the machine-wide and the user's place.
  const QString set = qEnvironmentVariable("KORVEX_REGISTRY");
  if (!set.isEmpty()) return set;
  if (MachineWide()) return SystemRoot() + QStringLiteral("/var/lib/korvex/registry");
  const QString data = XdgDataHome();
  return data.isEmpty() ? QString() : data + QStringLiteral("/korvex/registry");
}

void SetRegistryWarningSink(std::function<void(const QString&)> sink) {
  QStringList pending;
  {
    Warnings& w = warnings();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.sink = sink;
    // Only a real sink takes the waiting messages; an empty one leaves them and makes later
    // warnings wait again.
    if (sink) pending.swap(w.pending);
  }
  // Called after unlocking, as in Warn, because the sink may itself cause a warning.
  for (const QString& text : pending) sink(text);
}

bool RegKeyExists(const QString& key) {
  const auto names = SplitKeyPath(key);
  if (!names) return false;
  // The root always exists, though the store has no entry for it.
  if (names->isEmpty()) return true;
  return FindKey(ReadStore(), key) != nullptr;
}

bool RegCreateKey(const QString& key, QString* error) {
  const auto names = SplitKeyPath(key);
  if (!names || names->isEmpty()) {
    if (error) *error = QStringLiteral("invalid key name: ") + key;
    return false;
  }
  // Spares the lock and the rewrite when there is nothing to do, and so also works where the store
  // can be read but not written.
  if (RegKeyExists(key)) return true;
  bool existed = false;
  const bool ok = Change(
      [&](Store& store, QString&) {
        existed = store.count(FoldedPath(*names)) != 0;  // made by another process meanwhile
        if (!existed) AddKey(store, *names);
        // False makes Change leave without writing; `existed` then turns that into success below,
        // while real failures stay failures.
        return !existed;
      },
      error);
  return ok || existed;
}

static bool DeleteKey(const QString& key, bool tree, QString* error) {
  const auto names = SplitKeyPath(key);
  return Change(
      [&](Store& store, QString& err) {
        if (!names || names->isEmpty()) {
          err = QStringLiteral("invalid key name: ") + key;
          return false;
        }
        const QString folded = FoldedPath(*names);
        if (!store.count(folded)) {
          err = QStringLiteral("no such key: ") + key;
          return false;
        }
        if (IsBuiltIn(folded)) {
          err = QStringLiteral("a built-in key cannot be deleted: ") + key;
          return false;
        }
        // Collected before anything is erased, because erasing while walking the map would
        // invalidate the iterator.
        const std::vector<QString> below = SubKeys(store, folded, true);
        if (!below.empty() && !tree) {
          err = QStringLiteral("the key has subkeys: ") + key;
          return false;
        }
        for (const QString& k : below) store.erase(k);
        store.erase(folded);
        return true;
      },
      error);
}

bool RegDeleteKey(const QString& key, QString* error) { return DeleteKey(key, false, error); }

bool RegDeleteTree(const QString& key, QString* error) { return DeleteKey(key, true, error); }

QStringList RegSubKeyNames(const QString& key) {
  const auto names = SplitKeyPath(key);
  if (!names) return {};
  const Store store = ReadStore();
  const QString folded = FoldedPath(*names);
  // The root has an empty folded path and is never in the map, so it is let through to list the
  // top keys.
  if (!folded.isEmpty() && !store.count(folded)) return {};
  QStringList out;
  // The last part of the stored path gives the name as first spelled: SOFTWARE\Foo yields Foo. The
  // order is that of the folded names.
  for (const QString& k : SubKeys(store, folded, false)) out << store.at(k).path.section(QLatin1Char('\\'), -1);
  return out;
}

QStringList RegValueNames(const QString& key) {
  const Store store = ReadStore();
  const KeyData* data = FindKey(store, key);
  if (!data) return {};
  QStringList out;
  for (const auto& v : data->values) out << v.first;
  // The answered value is listed so that every name given here can be read, but not when it is
  // stored, or it would appear twice.
  if (AnsweredValue(data, QLatin1String(kProgramFilesValue)) &&
      !data->find(QLatin1String(kProgramFilesValue)))
    out << QLatin1String(kProgramFilesValue);
  return out;
}

std::optional<QByteArray> RegReadValue(const QString& key, const QString& name) {
  const Store store = ReadStore();
  const KeyData* data = FindKey(store, key);
  if (!data) return std::nullopt;
  if (const auto* v = data->find(name)) return v->second;
  return AnsweredValue(data, name);
}

bool RegValueExists(const QString& key, const QString& name) { return RegReadValue(key, name).has_value(); }

std::optional<QString> RegReadString(const QString& key, const QString& name) {
  const auto data = RegReadValue(key, name);
  if (!data) return std::nullopt;
  // Text ends at the first NUL, so a value written with `appendNul` reads back the same as one
  // without.
  const qsizetype nul = data->indexOf('\0');
  return QString::fromUtf8(nul < 0 ? *data : data->left(nul));
}

bool RegWriteValue(const QString& key, const QString& name, const QByteArray& data, QString* error) {
  const auto names = SplitKeyPath(key);
  return Change(
      [&](Store& store, QString& err) {
        if (!names || names->isEmpty()) {
          err = QStringLiteral("invalid key name: ") + key;
          return false;
        }
        // The key must exist already; writing a value never makes one.
        const auto it = store.find(FoldedPath(*names));
        if (it == store.end()) {
          err = QStringLiteral("no such key: ") + key;
          return false;
        }
        // A value already there keeps its place and the spelling of its name, and only its data
        // changes.
        if (auto* v = it->second.find(name))
          v->second = data;
        else
          it->second.values.emplace_back(name, data);
        return true;
      },
      error);
}

bool RegWriteString(const QString& key, const QString& name, const QString& text, bool appendNul, QString* error) {
  QByteArray data = text.toUtf8();
  // The NUL becomes part of the stored bytes, so RegReadValue returns it while RegReadString cuts
  // it off.
  if (appendNul) data.append('\0');
  return RegWriteValue(key, name, data, error);
}

bool RegDeleteValue(const QString& key, const QString& name, QString* error) {
  const auto names = SplitKeyPath(key);
  return Change(
      [&](Store& store, QString& err) {
        // A malformed path and the root are both treated as a key that is not there.
        const auto it = names && !names->isEmpty() ? store.find(FoldedPath(*names)) : store.end();
        if (it == store.end()) {
          err = QStringLiteral("no such key: ") + key;
          return false;
        }
        auto& values = it->second.values;
        for (auto v = values.begin(); v != values.end(); ++v)
          if (SameName(v->first, name)) {
            // Erasing invalidates the iterator, so the loop must be left at once; names are
            // unique, so there is no second match to look for.
            values.erase(v);
            return true;
          }
        err = QStringLiteral("no such value: ") + name;
        return false;
      },
      error);
}
