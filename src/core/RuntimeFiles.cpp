/*
 * Lays out, reads, measures and removes the folder of libraries and plugins beside a program,
 * guided by the manifest inside it. ReadRuntimeManifest is the gate: layout, listing and removal
 * start from the names it accepts, and the state between runs is what lies on the disk.
 * WriteRuntime puts the files in place first and the manifest last, while RemoveRuntime and
 * RuntimeEntries go through files, then folders from the deepest up. Work inside the runtime
 * folder goes through open folder descriptors rather than whole paths wherever something is
 * written or deleted. A link into the runtime store is handled apart, so that shared files are not
 * deleted through it.
 */
#include "core/RuntimeFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "base/AtomicWrite.h"
#include "base/FdWrite.h"
#include "base/HostPath.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"
#include "core/FileHelpers.h"
#include "core/OutputLine.h"
#include "core/RuntimeStore.h"
#include "platform/DeferredDelete.h"
#include "platform/PlaceFiles.h"

namespace {

// The leading "#" makes the parser skip this line, so a manifest with other words here still reads
// the same. WriteRuntime compares the full text, though, and rewrites such a manifest.
const QByteArray kManifestHead = "# Korvex runtime: the files below this folder, the libraries left to the desktop, "
                                 "the oldest base it runs on\n";

QByteArray Native(const QString& path) { return EncodeText(path); }

// Decides whether a name may be joined to the runtime folder for writing or deleting.
// "plugins/platforms/a.so" passes; "/a.so", "../a.so" and "plugins\a.so" do not. A zero character
// is refused because system calls would end the path there.
bool SafeName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0)))
    return false;
  // The split keeps empty parts, so "a//b" and "a/" are refused as well.
  for (const QString& part : name.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

// The folder part of a name below the runtime folder ("plugins/platforms"), empty at its top.
QString FolderOf(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : name.left(slash);
}
// Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
QString LeafOf(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

QString RuntimeDir(const QString& folder) { return HostPath(folder) + QLatin1Char('/') + kRuntimeFolder; }

// Opens the folder `relative` (parts joined by "/") below the open folder `root`, part by part,
// never through a link; with `make`, missing parts are made.
UniqueFd OpenBelow(int root, const QString& relative, bool make) {
  // Skipping empty parts matters for files at the top: FolderOf gives them an empty folder, which
  // must become no parts at all, meaning `root` itself, and not one part with an empty name.
  return OpenFolderBelow(root, relative.split(QLatin1Char('/'), Qt::SkipEmptyParts), make).fd;
}

// Writes through `fill` into a fresh file beside `leaf` and renames it over `leaf`.
bool ReplaceFile(int dir, const QByteArray& leaf, mode_t mode, const std::function<bool(int fd)>& fill,
                 Durability durability) {
  ReplaceOptions how;
  how.durability = durability;
  return ReplaceAt(dir, DecodeText(leaf), int(mode), fill, how).ok();
}

// The temporaries that copies of the listed files left in the runtime's folders when killed
// (or stopped by a file size limit) before their rename, relative to the runtime folder: regular
// files only, found by the name rule they were made by.
QStringList LeftTemporaries(int root, const QStringList& names) {
  // Grouped so that each folder is listed once: "a", "p/x" and "p/y" become "" with {a} and "p"
  // with {x, y}.
  QHash<QString, QSet<QString>> leavesByFolder;
  for (const QString& name : names) leavesByFolder[FolderOf(name)].insert(LeafOf(name));
  QStringList left;
  for (auto it = leavesByFolder.cbegin(); it != leavesByFolder.cend(); ++it) {
    const UniqueFd dir = OpenBelow(root, it.key(), false);
    if (!dir.ok()) continue;
    // fdopendir takes over the descriptor it gets and closedir closes it, so it gets a duplicate;
    // `dir` stays open for the fstatat calls below.
    const int listing = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    std::unique_ptr<DIR, int (*)(DIR*)> entries(listing >= 0 ? ::fdopendir(listing) : nullptr, ::closedir);
    if (!entries) {
      // When fdopendir fails, the duplicate still belongs to us.
      if (listing >= 0) ::close(listing);
      continue;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
      const QString name = DecodeText(entry->d_name);
      const QString of = AtomicWriteTargetName(name);
      struct stat st {};
      // The name must lead back to a file listed for this very folder, so a temporary of some
      // unlisted file stays. Links are not followed, so a link with a fitting name is no regular
      // file here and stays too.
      if (of.isEmpty() || !it.value().contains(of) || ::fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      left << (it.key().isEmpty() ? name : it.key() + QLatin1Char('/') + name);
    }
  }
  return left;
}

// Removes those temporaries.
void RemoveLeftTemporaries(int root, const QStringList& names) {
  // The whole list is gathered before the first deletion, so no folder changes while it is being
  // read. A failed deletion is passed over.
  for (const QString& temp : LeftTemporaries(root, names)) {
    const UniqueFd dir = OpenBelow(root, FolderOf(temp), false);
    if (dir.ok()) ::unlinkat(dir.get(), Native(LeafOf(temp)).constData(), 0);
  }
}

// The names a runtime folder may hold by the manifest `manifest`: its files and the manifest.
QStringList ListedNames(const std::optional<RuntimeManifest>& manifest) {
  // The manifest is added here because the parser refuses it among the files. It comes last, which
  // RemoveRuntime relies on.
  return manifest ? QStringList(manifest->files) << kRuntimeManifest : QStringList();
}

}  // namespace

QByteArray FormatRuntimeManifest(const RuntimeManifest& manifest) {
  QByteArray text = kManifestHead;
  for (const QString& file : manifest.files) text += "file " + file.toUtf8() + '\n';
  for (const QString& library : manifest.desktop) {
    text += "desktop " + library.toUtf8();
    // A library in both lists is written as "windows". One in neither gets no word after it:
    // "desktop libc.so.6".
    if (manifest.windowsOnly.contains(library))
      text += " windows";
    else if (manifest.optionalOnly.contains(library))
      text += " optional";
    text += '\n';
  }
  for (const QString& version : manifest.needs) text += "needs " + version.toUtf8() + '\n';
  return text;
}

std::optional<RuntimeManifest> ParseRuntimeManifest(const QByteArray& text, QString* error) {
  RuntimeManifest manifest;
  const auto fail = [error](const QString& why) -> std::optional<RuntimeManifest> {
    if (error) *error = why;
    return std::nullopt;
  };
  for (const QByteArray& raw : text.split('\n')) {
    // Trimming also takes off a carriage return, so text with Windows line ends reads the same.
    // The final line break yields one empty piece, skipped below.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // Without a blank the index is -1 and left(-1) gives the whole line: "file" alone has an empty
    // value and fails in SafeName, "desktop" alone falls through to the unknown line.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString word = line.left(blank), value = blank < 0 ? QString() : line.mid(blank + 1);
    if (word == QLatin1String("file")) {
      // The manifest may not list itself: ListedNames and RuntimeFilePaths add it on their own,
      // and WriteRuntime must write it after the files.
      if (!SafeName(value) || value == kRuntimeManifest) return fail(QStringLiteral("a name outside the runtime: ") + value);
      manifest.files << value;
    } else if (word == QLatin1String("desktop") && !value.isEmpty()) {
      // "libxcb.so.1 windows" gives the library "libxcb.so.1" and the need "windows". The second
      // section runs to the end of the line, so "windows extra" matches neither word and is
      // refused.
      const QString library = value.section(QLatin1Char(' '), 0, 0), need = value.section(QLatin1Char(' '), 1);
      if (need == QLatin1String("windows"))
        manifest.windowsOnly << library;
      else if (need == QLatin1String("optional"))
        manifest.optionalOnly << library;
      else if (!need.isEmpty())
        return fail(QStringLiteral("an unknown line: ") + line);
      // Added whatever its need, so `desktop` is the full list and the other two name parts of it.
      manifest.desktop << library;
    } else if (word == QLatin1String("needs") && !value.isEmpty()) {
      manifest.needs << value;
    } else {
      // One unknown line refuses the whole text, so callers never act on a manifest that was
      // understood only in part.
      return fail(QStringLiteral("an unknown line: ") + line);
    }
  }
  return manifest;
}

std::optional<RuntimeManifest> ReadRuntimeManifest(const QString& folder, QString* error) {
  const QByteArray dir = Native(RuntimeDir(folder));
  struct stat st {};
  // Only our own folder, or the link of an installation into the runtime store: another link
  // there could send a later deletion anywhere.
  if (::lstat(dir.constData(), &st) != 0 || (!S_ISDIR(st.st_mode) && !RuntimeStoreLinkOf(folder))) {
    if (error) *error = QStringLiteral("no runtime folder");
    return std::nullopt;
  }
  const QString manifest = DecodeText(dir) + QLatin1Char('/') + kRuntimeManifest;
  QByteArray data;
  if (!ReadFileBytes(manifest, data, 1 << 20)) {
    if (error) *error = QStringLiteral("no readable manifest: ") + manifest;
    return std::nullopt;
  }
  return ParseRuntimeManifest(data, error);
}

// The whole name must match: "Korvex-Runtime" does, "korvex-runtime2" does not.
bool IsRuntimeName(const QString& topName) { return topName.compare(kRuntimeFolder, Qt::CaseInsensitive) == 0; }

bool IsRuntimeLine(const QString& line) {
  if (line.size() < 2) return false;
  const OutputLine parsed = ParseOutputLine(line);
  QString path = parsed.name;
  // A folder name ".\korvex-runtime\plugins" loses its dot, then gets host separators, then loses
  // its leading slash, which leaves "korvex-runtime" as the first part.
  if (parsed.kind == LineKind::Folder && path.startsWith(QLatin1Char('.'))) path.remove(0, 1);
  path = ToHostSeparators(path);
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  // Only the first part counts, so "docs/korvex-runtime" is not the runtime.
  return IsRuntimeName(path.section(QLatin1Char('/'), 0, 0));
}

// The names come from the manifest without a look at the files, so a listed file that is gone is
// still named.
QStringList RuntimeFilePaths(const QString& folder) {
  const auto manifest = ReadRuntimeManifest(folder);
  if (!manifest) return {};
  QStringList paths;
  for (const QString& file : manifest->files) paths << kRuntimeFolder + QLatin1Char('/') + file;
  paths << kRuntimeFolder + QLatin1Char('/') + kRuntimeManifest;
  return paths;
}

qint64 RuntimeBytes(const QString& folder) {
  qint64 total = 0;
  const QString base = HostPath(folder) + QLatin1Char('/');
  for (const QString& path : RuntimeFilePaths(folder)) {
    struct stat st {};
    // Following links is wanted here: the runtime folder may be a link into the store. A missing
    // file adds nothing.
    if (::stat(Native(base + path).constData(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
  }
  return total;
}

// An error returns at once: files already replaced stay, and an earlier manifest stays in place
// because the new one is written last.
QString WriteRuntime(const QList<RuntimeFileCopy>& files, const RuntimeManifest& manifest, const QString& toFolder) {
  const QString target = HostPath(toFolder);
  const QString runtime = target + QLatin1Char('/') + kRuntimeFolder;
  // The target folder itself may be reached through a link; links are refused from the runtime
  // folder down.
  UniqueFd top(::open(Native(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.ok()) return QStringLiteral("Unable to open folder: ") + target;
  // Where this name is a link, even one into the store, opening fails, so the store's shared files
  // are not written from here.
  const UniqueFd root = OpenBelow(top.get(), kRuntimeFolder, true);
  if (!root.ok()) return QStringLiteral("Unable to make folder: ") + runtime;
  // Read before anything is replaced, as the last step overwrites it. It serves twice: for the
  // temporaries of files listed then, and for the files no longer listed now.
  const std::optional<RuntimeManifest> before = ReadRuntimeManifest(target);
  // What an earlier copy killed halfway left goes first.
  RemoveLeftTemporaries(root.get(), ListedNames(before) + ListedNames(manifest));
  // Their names are on the disk, folder by folder, before the manifest that names them.
  BatchedSyncs copies;

  for (const RuntimeFileCopy& file : files) {
    const QString destination = runtime + QLatin1Char('/') + file.name;
    // These names come from the caller and may not have passed the parser. The check stands before
    // OpenBelow, which would already make folders for the name.
    if (!SafeName(file.name)) return QStringLiteral("Unable to write file: ") + destination;
    const UniqueFd dir = OpenBelow(root.get(), FolderOf(file.name), true);
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a named pipe; the regular
    // file check then refuses it.
    UniqueFd in(::open(Native(file.from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat from {};
    if (!in.ok() || ::fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode))
      return QStringLiteral("Unable to read file: ") + file.from;
    if (!dir.ok()) return QStringLiteral("Unable to make folder: ") + FolderOf(destination);
    const QByteArray leaf = Native(LeafOf(file.name));
    struct stat there {};
    // The first case is source and destination being one file, as when a runtime is laid out onto
    // itself. The second compares size and time to the nanosecond, not the content, and `adjust`
    // does not run for a file skipped here.
    if (::fstatat(dir.get(), leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
        ((there.st_dev == from.st_dev && there.st_ino == from.st_ino) ||
         (there.st_size == from.st_size && there.st_mtim.tv_sec == from.st_mtim.tv_sec &&
          there.st_mtim.tv_nsec == from.st_mtim.tv_nsec)))
      continue;
    // The mask drops write access for group and others and the set-id bits: 0775 becomes 0755,
    // 0666 becomes 0644.
    const bool written = ReplaceFile(dir.get(), leaf, from.st_mode & 0755, [&](int out) {
      if (CopyFdContent(in.get(), out, from.st_size).end != BlockCopyEnd::Done) return false;
      // Must come before the times are set, since a write by `adjust` would move them again.
      if (file.adjust && !file.adjust(out)) return false;
      // The time marks the copy as current, so the next layout leaves it alone.
      const struct timespec times[2] = {from.st_atim, from.st_mtim};
      return ::futimens(out, times) == 0;
    }, Durability::Batched);
    if (!written) return QStringLiteral("Unable to write file: ") + destination;
    // Skipped files do not get here, so only folders that received a new copy are added.
    copies.add(dir.get());
  }

  // Without a readable earlier manifest nothing is removed, as nothing tells which files were laid
  // out before. With {a, b} before and {b, c} now, only a goes. Folders emptied by this stay.
  if (before) {
    const QSet<QString> kept(manifest.files.begin(), manifest.files.end());
    for (const QString& name : before->files) {
      if (kept.contains(name)) continue;
      const UniqueFd dir = OpenBelow(root.get(), FolderOf(name), false);
      const QByteArray leaf = Native(LeafOf(name));
      struct stat st {};
      // A link under a listed name is removed itself, not its target; a folder under such a name
      // is left alone.
      if (dir.ok() && ::fstatat(dir.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(dir.get(), leaf.constData(), 0);
    }
  }

  if (!copies.sync()) return QStringLiteral("Unable to write file: ") + runtime;
  const QByteArray text = FormatRuntimeManifest(manifest);
  // An unchanged manifest keeps its date, as the copies beside it do.
  QFile current(runtime + QLatin1Char('/') + kRuntimeManifest);
  // Equal lists are not enough: the bytes must match too, so another comment line or line order
  // leads to a rewrite. A link under the manifest's name is replaced by a real file.
  if (before && *before == manifest && !QFileInfo(current.fileName()).isSymLink() && current.open(QIODevice::ReadOnly) &&
      current.readAll() == text)
    return {};
  // Synced on its own, because the batch of the copies is already closed by now.
  if (!ReplaceFile(root.get(), Native(kRuntimeManifest), 0644,
                   [&text](int out) { return WriteAllToFd(out, text.constData(), size_t(text.size())); }, Durability::Synced))
    return QStringLiteral("Unable to write file: ") + runtime + QLatin1Char('/') + kRuntimeManifest;
  return {};
}

QString CopyRuntime(const QString& fromFolder, const QString& toFolder) {
  QString error;
  const auto manifest = ReadRuntimeManifest(fromFolder, &error);
  if (!manifest) return {};
  const QString from = RuntimeDir(fromFolder) + QLatin1Char('/');
  QList<RuntimeFileCopy> files;
  // The sources are opened by path, so a store link in `fromFolder` is followed and real files
  // arrive in `toFolder`. With no `adjust`, size and time carry over and a second copy skips them.
  for (const QString& name : manifest->files) files.append({from + name, name, {}});
  return WriteRuntime(files, *manifest, toFolder);
}

namespace {

// The folders of the listed names, deepest first, for their removal once emptied.
QStringList FoldersDeepestFirst(const QStringList& names) {
  // "plugins/platforms/a.so" adds "plugins/platforms" and then "plugins"; the walk ends at the
  // empty folder of a top name. The set keeps a folder shared by several files to one entry.
  QSet<QString> folders;
  for (const QString& name : names)
    for (QString up = FolderOf(name); !up.isEmpty(); up = FolderOf(up)) folders.insert(up);
  QStringList sorted(folders.begin(), folders.end());
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    // Depth is the number of slashes, so "plugins/platforms" (1) sorts before "plugins" (0). Equal
    // depths go by name, since a QSet has no fixed order.
    const qsizetype da = a.count(QLatin1Char('/')), db = b.count(QLatin1Char('/'));
    return da != db ? da > db : a < b;
  });
  return sorted;
}

}  // namespace

// Reports nothing: a step that fails is passed over and the rest still runs.
void RemoveRuntime(const QString& folder) {
  // A link into the store goes itself; the store keeps its entry for its other users.
  if (RuntimeStoreLinkOf(folder)) {
    ::unlink(Native(RuntimeDir(folder)).constData());
    return;
  }
  const auto manifest = ReadRuntimeManifest(folder);
  if (!manifest) return;
  const UniqueFd top(::open(Native(HostPath(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.ok()) return;
  const UniqueFd root = OpenBelow(top.get(), kRuntimeFolder, false);
  if (!root.ok()) return;
  // The manifest is last in this list, so a removal stopped among the files leaves it there and a
  // later call can finish the work.
  const QStringList names = ListedNames(manifest);
  // A temporary left behind would keep its folder from being empty, and so from being removed
  // below.
  RemoveLeftTemporaries(root.get(), names);
  for (const QString& name : names) {
    const UniqueFd dir = OpenBelow(root.get(), FolderOf(name), false);
    const QByteArray leaf = Native(LeafOf(name));
    struct stat st {};
    if (dir.ok() && ::fstatat(dir.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(dir.get(), leaf.constData(), 0);
  }
  for (const QString& name : FoldersDeepestFirst(manifest->files)) {
    const UniqueFd parent = OpenBelow(root.get(), FolderOf(name), false);
    // AT_REMOVEDIR fails on a folder that still holds something, so a file the manifest does not
    // name keeps its folder and those above it.
    if (parent.ok()) ::unlinkat(parent.get(), Native(LeafOf(name)).constData(), AT_REMOVEDIR);
  }
  ::unlinkat(top.get(), Native(kRuntimeFolder).constData(), AT_REMOVEDIR);
}

QStringList RuntimeEntries(const QString& folder) {
  if (RuntimeStoreLinkOf(folder)) return {};  // see RuntimeLinkDeleteCommands
  const auto manifest = ReadRuntimeManifest(folder);
  if (!manifest) return {};
  QStringList entries;
  const QString base = kRuntimeFolder + QLatin1Char('/');
  for (const QString& name : manifest->files) entries << base + name;
  entries << base + kRuntimeManifest;
  const UniqueFd top(::open(Native(HostPath(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const UniqueFd root = top.ok() ? OpenBelow(top.get(), kRuntimeFolder, false) : UniqueFd();
  // Listed before the folders, which could not be removed while these are in them. If the folder
  // cannot be opened, the entries simply lack them.
  if (root.ok())
    for (const QString& temp : LeftTemporaries(root.get(), ListedNames(manifest))) entries << base + temp;
  for (const QString& name : FoldersDeepestFirst(manifest->files)) entries << base + name;
  entries << kRuntimeFolder;
  return entries;
}

QString RuntimeDeleteCommands(const QString& folder) {
  const QStringList entries = RuntimeEntries(folder);
  // At most one half has text: a real folder gives entries and no link commands, a store link the
  // reverse.
  return (entries.isEmpty() ? QString() : DeleteEntriesCommand(folder, entries)) + RuntimeLinkDeleteCommands(folder);
}

QString InstallerDeleteCommand(const QString& folder) {
  // No check for an empty list is needed, as setup.exe is in it even without a runtime. The
  // runtime's entries are read now, so this must be called while it is still in place.
  return DeleteEntriesCommand(folder, QStringList{QStringLiteral("setup.exe")} + RuntimeEntries(folder)) +
         RuntimeLinkDeleteCommands(folder);
}

QString WindowsLibraryOf(const QString& programFile) {
  const QString folder = QFileInfo(programFile).absolutePath();
  QStringList candidates{folder + QLatin1Char('/') + kRuntimeFolder + QLatin1Char('/') + kWindowsLibrary,
                         folder + QStringLiteral("/../") + QStringLiteral(KORVEX_WINDOWS_LIBDIR) + QLatin1Char('/') + kWindowsLibrary,
                         folder + QLatin1Char('/') + kWindowsLibrary,
                         QStringLiteral(KORVEX_WINDOWS_INSTALLED "/") + kWindowsLibrary};
#ifdef KORVEX_WINDOWS_BUILT
  candidates << QStringLiteral(KORVEX_WINDOWS_BUILT "/") + kWindowsLibrary;
#endif
  for (const QString& candidate : candidates) {
    struct stat st {};
    // A link to a library counts, and the path returned is the candidate as composed, not the
    // link's target.
    if (::stat(Native(candidate).constData(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return {};
}

void UseRuntimePlugins() {
  char self[PATH_MAX];
  // Asked of the system because QCoreApplication cannot give the program's path before an
  // application object exists. readlink adds no terminating zero, so the length `n` is what bounds
  // the text below.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  QByteArray dir(self, n);
  // Cuts at the last slash: "/opt/k/setup.exe" leaves "/opt/k", and "/setup.exe" leaves an empty
  // text, from which the next line still builds a correct path at the root.
  dir.truncate(dir.lastIndexOf('/'));
  const QByteArray plugins = dir + '/' + Native(kRuntimeFolder) + '/' + Native(kRuntimePlugins);
  struct stat st {};
  // stat follows links, so plugins reached through a store link are found. Without the folder,
  // Qt's own plugin paths stay as they are.
  if (::stat(plugins.constData(), &st) == 0 && S_ISDIR(st.st_mode))
    QCoreApplication::setLibraryPaths({DecodeText(plugins)});
}
