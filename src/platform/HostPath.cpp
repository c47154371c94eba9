#include "platform/HostPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

bool Exists(const QString& path) {
  // Links count as present even when dangling: they are entries of their folder.
  return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The entry of `dir` whose name equals `name` without regard to ASCII case, or empty.
QString MatchEntry(const QString& dir, const QString& name) {
  QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
  QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  std::sort(entries.begin(), entries.end());
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0 && entry.size() == name.size()) {
      // Qt's case-insensitive compare folds beyond ASCII; keep the match to ASCII letters.
      bool same = true;
      for (qsizetype i = 0; i < entry.size() && same; ++i) {
        const QChar a = entry[i], b = name[i];
        if (a == b) continue;
        same = a.unicode() < 128 && b.unicode() < 128 && a.toLower() == b.toLower();
      }
      if (same) return entry;
    }
  return {};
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
