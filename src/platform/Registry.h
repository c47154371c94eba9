#pragma once
// The machine's key/value store that stands in for HKEY_LOCAL_MACHINE: uninstall entries, RunOnce
// values and the program files folder live here.
//
// Keys are named by paths below HKEY_LOCAL_MACHINE with "\" between the names
// ("Software\Microsoft\Windows\CurrentVersion\Uninstall\Demo"); a leading or trailing "\" is
// ignored, an empty name inside a path makes the path invalid (nothing opens or is created).
// Key and value names compare without regard to ASCII case and keep the spelling they were created
// with. Values are byte strings kept exactly as written, an appended NUL included.
//
// Built in and always present, as on any Windows machine: SOFTWARE, SOFTWARE\Microsoft,
// SOFTWARE\Microsoft\Windows, its CurrentVersion key and that key's Uninstall and RunOnce subkeys.
// They cannot be deleted. When nothing is stored under CurrentVersion "ProgramFilesDir", the store
// answers HostProgramFilesDefault() for it (the value is then listed too).
//
// Location: a folder, $KORVEX_REGISTRY, else root: SYS/var/lib/korvex/registry, user:
// $XDG_DATA_HOME/korvex/registry. It holds
//   store          the content (format below); a missing file is an empty store
//   lock           an empty file that writers hold an exclusive flock() on
//   store.tmp-*    a new content being written; left only by a writer that died, removed by the
//                  next writer
//   store.damaged-<UTC time>-<pid>   a content that could not be parsed, kept aside (see below)
// The folder is made with mode 0755 for the machine-wide store and 0700 for a user's; the store
// file gets 0644 or 0600 when first made and keeps its mode after that.
//
// Every change is a read-modify-write under the lock: read and parse the store, apply the change,
// write the whole content to a temporary file beside it, fsync it, rename it over the store and
// fsync the folder. Writers in other processes therefore never lose each other's changes, and a
// writer killed at any point leaves the old or the new content, never a mix. Readers take no lock:
// they see one whole content.
//
// On-disk format: ASCII text, lines ending in LF:
//   KORVEX-REGISTRY 1
//   K <key path>                  a key, its full path with "\" between names
//   V <value name> <data>         a value of the key of the latest K line
//   ...
//   END <number of K and V lines>
// Each field is escaped: the bytes 0x21 to 0x7E stand for themselves except "%", every other byte
// is "%" and two upper-case hex digits; an empty field is a lone "%". Names are stored as UTF-8.
// Keys appear before their subkeys, every key has its own K line.
//
// A store that cannot be parsed (damaged by hand or by the disk, cut short, a strange header) is
// input from outside: readers skip each damaged line and read every sound one (a damaged K line
// takes the V lines after it along, as they have no key to go to); a wrong header gives nothing
// but the built-in keys. The next change moves the damaged file aside as
// store.damaged-<UTC time>-<pid>, untouched, and writes the new store from what could be read plus
// the change. Both the damage seen by a reader (once per damaged content) and the copy kept aside
// are said on standard error and to the warning sink below. A store that cannot be read at all
// (no permission, input/output error) is never replaced: changes fail.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

inline constexpr char kRegCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kRegUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr char kRegRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The folder of the store (see above).
QString RegistryDir();

// Receives the messages for the user about a damaged store (this layer shows nothing itself).
// Messages said while no sink is set are kept (the first 20) and handed to the next sink set.
void SetRegistryWarningSink(std::function<void(const QString&)> sink);

// True when the key exists (the counterpart of opening a key without creating it).
bool RegKeyExists(const QString& key);
// Creates the key and its missing parents; true when the key exists afterwards.
bool RegCreateKey(const QString& key, QString* error = nullptr);
// Deletes a key that has no subkeys, with its values. False when it does not exist, has subkeys,
// is built in or the store cannot be changed.
bool RegDeleteKey(const QString& key, QString* error = nullptr);
// Deletes a key with all its values and subkeys. False as RegDeleteKey, subkeys aside.
bool RegDeleteTree(const QString& key, QString* error = nullptr);

// Names of the direct subkeys, in sorted order (ASCII case ignored); empty for a missing key.
QStringList RegSubKeyNames(const QString& key);
// Names of the values in the order they were first written; empty for a missing key.
QStringList RegValueNames(const QString& key);

bool RegValueExists(const QString& key, const QString& name);
// The value's bytes exactly as stored; nullopt when the key or the value does not exist.
std::optional<QByteArray> RegReadValue(const QString& key, const QString& name);
// The value read as text: its bytes up to the first NUL, as UTF-8.
std::optional<QString> RegReadString(const QString& key, const QString& name);

// Writes a value into an existing key (a missing key is not created: false). A value of the same
// name in another case is replaced and keeps its stored name.
bool RegWriteValue(const QString& key, const QString& name, const QByteArray& data, QString* error = nullptr);
// Writes `text` as UTF-8, with one NUL appended when asked.
bool RegWriteString(const QString& key, const QString& name, const QString& text, bool appendNul = false,
                    QString* error = nullptr);
// Deletes a value; false when it did not exist or the store cannot be changed.
bool RegDeleteValue(const QString& key, const QString& name, QString* error = nullptr);
