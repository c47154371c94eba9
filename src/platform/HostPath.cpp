#include "platform/HostPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <cstring>

namespace {

bool Exists(const QString& path) {
  // Links count as present even when dangling: they are entries of their folder.
  struct stat st;
  return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to ASCII case, or empty. Among
// several case variants the first in sorted (byte) order wins.
QString MatchEntry(const QString& dir, const QString& name) {
  const QByteArray wanted = QFile::encodeName(name);
  DIR* d = opendir(dir.isEmpty() ? "." : QFile::encodeName(dir).constData());
  if (!d) return {};
  QByteArray best;
  while (const dirent* e = readdir(d)) {
    const size_t len = strlen(e->d_name);
    if (len != size_t(wanted.size()) || strncasecmp(e->d_name, wanted.constData(), len) != 0) continue;
    if (best.isEmpty() || strcmp(e->d_name, best.constData()) < 0) best = QByteArray(e->d_name, qsizetype(len));
  }
  closedir(d);
  return best.isEmpty() ? QString() : QFile::decodeName(best);
}

}  // namespace

QString ToHostSeparators(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p;
}

QString HostPath(const QString& path) {
  if (path.isEmpty() || Exists(path)) return path;
  const bool absolute = path.startsWith(QLatin1Char('/'));
  const QStringList parts = path.split(QLatin1Char('/'));
  QString resolved = absolute ? QStringLiteral("/") : QString();
  bool missing = false;  // once a folder is missing, nothing below it can be matched
  for (qsizetype i = absolute ? 1 : 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString next;
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || missing) {
      next = part;
    } else {
      const QString candidate = resolved.isEmpty() || resolved.endsWith(QLatin1Char('/')) ? resolved + part
                                                                                              : resolved + QLatin1Char('/') + part;
      if (Exists(candidate)) {
        next = part;
      } else {
        const QString match = MatchEntry(resolved, part);
        if (match.isEmpty()) missing = true;
        next = match.isEmpty() ? part : match;
      }
    }
    if (resolved.isEmpty() || resolved.endsWith(QLatin1Char('/')))
      resolved += next;
    else
      resolved += QLatin1Char('/') + next;
  }
  // Keep a trailing separator as given.
  if (path.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/'))) resolved += QLatin1Char('/');
  return resolved;
}
