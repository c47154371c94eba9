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

QString SourceFolder::resolveIn(const QString& name, Listing& listing) {
  listing = Listing::Unknown;
  const QString host = ToHostSeparators(name);
  const QString base = dir_ == QLatin1String("/") ? dir_ : dir_ + QLatin1Char('/');
  const QStringList parts = host.split(QLatin1Char('/'));
  const auto plain = [](const QString& part) {
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
  };
  if (host.startsWith(QLatin1Char('/')) || !std::all_of(parts.begin(), parts.end(), plain)) return HostPath(base + host);
  QString relative;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const FolderNames& names = namesOf(relative);
    // A folder that cannot be read is left to the walk of the whole path.
    if (!names.isReadable()) return HostPath(base + host);
    const QString part = names.resolve(parts[i]);
    const bool found = names.contains(part);
    relative += (i == 0 ? QString() : QStringLiteral("/")) + part;
    // Nothing below a name that is not there can be matched.
    if (!found) {
      listing = Listing::Missing;
      const QStringList rest = parts.mid(i + 1);
      return base + relative + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest.join(QLatin1Char('/')));
    }
  }
  listing = Listing::Listed;
  return base + relative;
}

bool SourceFolder::open(const QString& name, Opened& opened) {
  Listing listing = Listing::Unknown;
  opened.path = resolveIn(name, listing);
  opened.fd = UniqueFd();
  // Not among the names read: no look at the disk (on disks, a line's path is never there).
  if (listing == Listing::Missing) return false;
  opened.fd = UniqueFd(::open(EncodeText(opened.path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!opened.fd.ok()) {
    // Something stands there that cannot be opened (no right to read it): still the line's file.
    if (errno == ENOENT || errno == ENOTDIR) return false;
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
