#include "platform/RootPlaces.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "base/TextFile.h"
#include "base/UniqueFd.h"

namespace {

QString UserName(uid_t uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return (pw ? QString::fromLocal8Bit(pw->pw_name) + QLatin1Char(' ') : QString()) + QLatin1Char('(') +
         QString::number(uid) + QLatin1Char(')');
}

QString GroupName(gid_t gid) {
  const struct group* gr = ::getgrgid(gid);
  return (gr ? QString::fromLocal8Bit(gr->gr_name) + QLatin1Char(' ') : QString()) + QLatin1Char('(') +
         QString::number(gid) + QLatin1Char(')');
}

// Who besides root can change the entries of a folder of `st`; empty when nobody.
QString OthersWho(const struct stat& st) {
  if (st.st_uid != 0) return QStringLiteral("the user ") + UserName(st.st_uid);
  if (st.st_mode & S_IWOTH) return QStringLiteral("every user");
  if (st.st_mode & S_IWGRP) return QStringLiteral("the group ") + GroupName(st.st_gid);
  return {};
}

QString Joined(const QStringList& parts) { return QLatin1Char('/') + parts.join(QLatin1Char('/')); }

}  // namespace

QString UnsafePlace::text() const { return folder + QStringLiteral(" can be changed by ") + who; }

bool RunsAsRoot() { return ::geteuid() == 0; }

std::optional<UnsafePlace> UnsafePlaceFor(const QString& path, bool always) {
  if (!always && !RunsAsRoot()) return std::nullopt;
  // The names still to walk, and the folder walked so far (its names and its descriptor).
  QStringList todo = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QStringList walked;
  UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return UnsafePlace{QStringLiteral("/"), QStringLiteral("nobody can read it")};
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return UnsafePlace{QStringLiteral("/"), QStringLiteral("nobody can read it")};
  QString stickyOpen;  // a sticky folder whose next folder must be owned by root
  int links = 0;
  for (;;) {
    const QString who = OthersWho(st);
    const bool sticky = (st.st_mode & S_ISVTX) && st.st_uid == 0;
    if (!stickyOpen.isEmpty() && st.st_uid != 0)
      return UnsafePlace{Joined(walked), QStringLiteral("the user ") + UserName(st.st_uid) + QStringLiteral(" in ") + stickyOpen};
    stickyOpen.clear();
    if (!who.isEmpty()) {
      // Sticky: others cannot take root's entries away; the next folder must be there and root's.
      if (!sticky || todo.isEmpty()) return UnsafePlace{Joined(walked), who};
      stickyOpen = Joined(walked);
    }
    if (todo.isEmpty()) return std::nullopt;
    const QString name = todo.takeFirst();
    const QByteArray native = EncodeText(name);
    struct stat next {};
    if (::fstatat(dir.get(), native.constData(), &next, AT_SYMLINK_NOFOLLOW) != 0) {
      // Not there yet: the run makes the rest below a folder only root can change, unless it is sticky.
      if (!stickyOpen.isEmpty()) return UnsafePlace{stickyOpen, who};
      return std::nullopt;
    }
    if (S_ISLNK(next.st_mode)) {
      // The link lies in a folder checked above (in a sticky one it must be root's own); what it
      // names is walked again from "/". The names walked are folders, never links, so a ".." of
      // the link's text steps back along them exactly.
      if (!stickyOpen.isEmpty() && next.st_uid != 0)
        return UnsafePlace{Joined(walked + QStringList{name}), QStringLiteral("the user ") + UserName(next.st_uid)};
      if (++links > 40) return UnsafePlace{Joined(walked + QStringList{name}), QStringLiteral("a loop of links")};
      QByteArray target(4096, '\0');
      const ssize_t n = ::readlinkat(dir.get(), native.constData(), target.data(), size_t(target.size()));
      if (n <= 0 || n >= target.size())
        return UnsafePlace{Joined(walked + QStringList{name}), QStringLiteral("an unreadable link")};
      target.truncate(n);
      const QString to = DecodeText(target);
      QStringList resolved = to.startsWith(QLatin1Char('/')) ? QStringList() : walked;
      for (const QString& part : to.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
          if (!resolved.isEmpty()) resolved.removeLast();
          continue;
        }
        resolved << part;
      }
      todo = resolved + todo;
      walked.clear();
      dir = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!dir.ok() || ::fstat(dir.get(), &st) != 0) return UnsafePlace{QStringLiteral("/"), QStringLiteral("nobody can read it")};
      stickyOpen.clear();
      continue;
    }
    if (!S_ISDIR(next.st_mode)) return std::nullopt;  // a file where a folder goes: the run says so itself
    UniqueFd child(::openat(dir.get(), native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.ok() || ::fstat(child.get(), &st) != 0) return std::nullopt;
    dir = std::move(child);
    walked << name;
  }
}
