#include "core/SourceFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#include <QStringList>

#include "base/HostPath.h"
#include "base/TextFile.h"

SourceFolder::SourceFolder(const QString& dir) : dir_(dir.isEmpty() ? QStringLiteral(".") : dir) {
  while (dir_.size() > 1 && dir_.endsWith(QLatin1Char('/'))) dir_.chop(1);
}

const FolderNames& SourceFolder::namesOf(const QString& relative) {
  auto it = folders_.find(relative);
  if (it == folders_.end()) {
    const QString path = relative.isEmpty() ? dir_ : (dir_ == QLatin1String("/") ? dir_ : dir_ + QLatin1Char('/')) + relative;
    it = folders_.insert(relative, std::make_shared<const FolderNames>(path));
  }
  return **it;
}

QString SourceFolder::resolve(const QString& name, bool* there) {
  Listing listing = Listing::Unknown;
  const QString path = resolveIn(name, listing);
  if (there) *there = listing == Listing::Listed;
  return path;
}

const SourceFolder::Folder& SourceFolder::folderOf(const QString& dirText) {
  if (last_ && lastText_ == dirText) return *last_;
  auto it = walked_.find(dirText);
  if (it == walked_.end()) {
    Folder folder;
    const QStringList parts = dirText.isEmpty() ? QStringList() : dirText.split(QLatin1Char('/'));
    for (const QString& part : parts) {
      const FolderNames& names = namesOf(folder.relative);
      // A folder that cannot be read is left to the walk of the whole path.
      if (!names.isReadable()) {
        folder.listing = Listing::Unknown;
        break;
      }
      const QString there = names.resolve(part);
      folder.relative += (folder.relative.isEmpty() ? QString() : QStringLiteral("/")) + there;
      // Nothing below a name that is not there can be matched.
      if (!names.contains(there)) {
        folder.listing = Listing::Missing;
        break;
      }
    }
    if (folder.listing == Listing::Listed) {
      const FolderNames& names = namesOf(folder.relative);
      if (names.isReadable())
        folder.names = folders_.value(folder.relative);
      else
        folder.listing = Listing::Unknown;
    }
    it = walked_.insert(dirText, folder);
  }
  lastText_ = dirText;
  last_ = &*it;
  return *it;
}

QString SourceFolder::resolveIn(const QString& name, Listing& listing) {
  listing = Listing::Unknown;
  const QString host = ToHostSeparators(name);
  const QString base = dir_ == QLatin1String("/") ? dir_ : dir_ + QLatin1Char('/');
  const auto plain = [](QStringView part) {
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
  };
  const qsizetype slash = host.lastIndexOf(QLatin1Char('/'));
  const QString leaf = host.mid(slash + 1);
  const QString dirText = slash < 0 ? QString() : host.left(slash);
  if (host.startsWith(QLatin1Char('/')) || !plain(leaf)) return HostPath(base + host);
  if (!dirText.isEmpty())
    for (const QStringView part : QStringView(dirText).split(u'/'))
      if (!plain(part)) return HostPath(base + host);
  const Folder& folder = folderOf(dirText);
  if (folder.listing == Listing::Unknown) return HostPath(base + host);
  const QString above = base + folder.relative + (folder.relative.isEmpty() ? QString() : QStringLiteral("/"));
  if (folder.listing == Listing::Missing) {
    listing = Listing::Missing;
    // The rest as given below the first name that is not there.
    const qsizetype matched = folder.relative.count(QLatin1Char('/')) + 1;
    const QStringList parts = host.split(QLatin1Char('/'));
    return above + parts.mid(matched).join(QLatin1Char('/'));
  }
  // The exact name first: most names stand as the line writes them.
  if (folder.names->contains(leaf)) {
    listing = Listing::Listed;
    return above + leaf;
  }
  const QString there = folder.names->resolve(leaf);
  listing = there != leaf ? Listing::Listed : Listing::Missing;
  return above + there;
}

bool SourceFolder::open(const QString& name, Opened& opened) {
  const auto openPath = [&opened] {
    opened.fd = UniqueFd(::open(EncodeText(opened.path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return opened.fd.ok() ? 0 : errno;
  };
  // The name as the line writes it first: most names stand so, and one open tells.
  const QString host = ToHostSeparators(name);
  opened.path = dir_ == QLatin1String("/") ? dir_ + host : dir_ + QLatin1Char('/') + host;
  int error = openPath();
  if (error == ENOENT || error == ENOTDIR) {
    // Another letter case, or not there: the names read tell without a further look at the disk
    // (on disks, a line's path is never there).
    Listing listing = Listing::Unknown;
    const QString resolved = resolveIn(name, listing);
    if (listing == Listing::Missing || resolved == opened.path) return false;
    opened.path = resolved;
    error = openPath();
  }
  if (!opened.fd.ok()) {
    // Something stands there that cannot be opened (no right to read it): still the line's file.
    if (error == ENOENT || error == ENOTDIR) return false;
    struct stat st {};
    return ::stat(EncodeText(opened.path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
  }
  if (::fstat(opened.fd.get(), &opened.st) != 0) {
    opened.fd = UniqueFd();
    return true;
  }
  if (S_ISDIR(opened.st.st_mode)) {
    opened.fd = UniqueFd();
    return false;
  }
  if (!S_ISREG(opened.st.st_mode)) opened.fd = UniqueFd();
  return true;
}
