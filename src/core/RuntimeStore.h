#pragma once
// The shared runtime store: one read-only copy of each runtime (core/RuntimeFiles.h) per user, or
// per machine as root, named by its content, which the installations name by a link: the
// target's "korvex-runtime" is a link to the store entry, and a second product with the same
// runtime copies nothing.
//
// The store folder (RuntimeStoreDir) holds
//   <hash>/                  a runtime: its files (0444, 0555 when the source was runnable) and
//                            its manifest, its folders 0555. Only ever made whole: filled under a
//                            temporary name and renamed into place.
//   .<hash>.XXXXXX/          an entry being filled or removed; only ever there while the lock is
//                            held, so whoever holds the lock and finds one removes it (a kill left it)
//   .<hash>.unused.XXXXXX/   an entry no installation uses any more, left for the deletion after the
//                            uninstall that let it go (the uninstaller may still load plugins from it)
//   .lock                    held (flock) by whoever fills, takes, checks or lets go of an entry
// <hash> is the BLAKE2b-256 (64 hex digits) of the manifest and of every listed file's name, size
// and bytes, taken from the runtime being installed and taken again over what the fill wrote.
// An entry found under that name is used after a check: its manifest is the same bytes, and
// every listed file is there, a regular file of the same size, not writable. Otherwise it is
// filled anew and put in the damaged one's place.
//
// The users: the registration store's key SOFTWARE\Korvex\Runtimes\<hash>, one value per
// installation target (named by a digest of TargetIdentity, holding the identity). A user counts
// only while its target's "korvex-runtime" still is a link to the entry, so a record a kill left
// behind is dropped by the next look. The last user's uninstall lets the entry go.
#include <QString>

#include <optional>

// root: SYS/usr/local/lib/korvex/runtimes; user: $XDG_DATA_HOME/korvex/runtimes.
QString RuntimeStoreDir();
// The registration store's key of the users of the entry `hash`.
QString RuntimeUsersKey(const QString& hash);

// The "korvex-runtime" of `folder` when it is a link into a store (this user's or the machine's),
// owned by the user or root, whose text is the absolute path of an entry (or of an unused one).
struct RuntimeStoreLink {
  QString text;      // what the link says: <store>/<entry>
  QString storeDir;  // the store it points into
  QString hash;      // the entry's hash
  bool unused = false;  // the entry was let go and waits for its deletion
};
std::optional<RuntimeStoreLink> RuntimeStoreLinkOf(const QString& folder);

#include <functional>

// Whether the runtime beside the installer in `installerFolder` goes into the store for an
// installation into `target`, and where; `why` says why not (the copy as before is made then).
struct RuntimeStorePlan {
  QString storeDir;
  QString why;
  bool usable() const { return why.isEmpty(); }
};
RuntimeStorePlan PlanRuntimeStore(const QString& installerFolder, const QString& target);

// The content hash of the runtime in `runtimeDir` (the folder itself, holding the manifest);
// empty with the reason in `error` when it cannot be read.
QString RuntimeContentHash(const QString& runtimeDir, QString* error = nullptr);

// Under the store's lock: the entry of the runtime beside `installerFolder` checked or filled,
// `target` recorded as its user, and `target`/korvex-runtime made a link to it (in place of a link
// into the store there already). `beforeUse(hash, linkTemp)` is called once the hash is known,
// before anything is changed, with the name of the temporary link that will be renamed over
// korvex-runtime: false from it changes nothing. The error says what failed (nothing is
// left half made then); empty when the target names the entry.
QString PutRuntimeInStore(const RuntimeStorePlan& plan, const QString& installerFolder, const QString& target,
                          const std::function<bool(const QString& hash, const QString& linkTemp)>& beforeUse,
                          QString* hash = nullptr);

// Under the store's lock: the record of `target` as a user of the entry `hash` goes unless the
// target's link still names that entry, an entry that is left without users goes, and so does
// what a killed fill left. The undo of an installation and the end of an update call it.
void SettleRuntimeUse(const QString& storeDir, const QString& hash, const QString& target);

// Makes `folder`/korvex-runtime the link `text` into the store again, in place of the link there
// (the undo of an update that replaced it). False when something else stands there.
bool RestoreRuntimeLink(const QString& folder, const QString& text);

// The uninstall of `target` lets go of its runtime in the store: its user record goes, and when
// it was the last, the entry is set aside as unused and the target's link names it there, so
// that the running uninstaller still finds its plugins and the deletion after it removes both.
// Nothing to do without a link into this user's store.
void LetGoOfRuntime(const QString& target);

// The commands of a deferred deletion for the runtime link of `folder`: the link, only while it
// is still that link, and the unused entry it names. Empty when `folder` has no such link.
QString RuntimeLinkDeleteCommands(const QString& folder);
