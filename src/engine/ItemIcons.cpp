#include "engine/ItemIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include "base/HostPath.h"
#include "core/OutputLine.h"
#include "platform/DesktopEntry.h"

namespace {

const QStringList kIconSuffixes{QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("xpm")};

// How much an icon file's place says it is the application's own: a theme folder of apps in the
// hicolor theme beats any other place, scalable beats every size, a larger size a smaller one.
int PlaceRank(const QString& path) {
  const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
  const qsizetype n = parts.size();
  if (n < 5 || parts[n - 2] != QLatin1String("apps") || parts[n - 4] != QLatin1String("hicolor") ||
      parts[n - 5] != QLatin1String("icons"))
    return 0;
  const QString& size = parts[n - 3];
  if (size == QLatin1String("scalable")) return 1 << 20;
  const qsizetype x = size.indexOf(QLatin1Char('x'));
  bool ok = false;
  const int pixels = x > 0 ? size.left(x).toInt(&ok) : 0;
  return ok && pixels > 0 ? 1 + qMin(pixels, (1 << 20) - 2) : 1;
}

// The best icon file among `files` named `name` with an icon suffix; empty when there is none.
QString IconFileNamed(const QString& name, const QList<ShippedFile>& files) {
  QString best;
  int bestRank = -1;
  for (const ShippedFile& f : files) {
    const QFileInfo info(f.installed);
    if (!kIconSuffixes.contains(info.suffix().toLower()) || info.completeBaseName() != name) continue;
    const int rank = PlaceRank(f.installed);
    if (rank > bestRank) {
      best = f.installed;
      bestRank = rank;
    }
  }
  return best;
}

// The program an Exec or TryExec value starts: its first word, out of its quotes.
QString ProgramOfExec(const QString& exec) {
  const QString text = exec.trimmed();
  if (text.startsWith(QLatin1Char('"'))) {
    const qsizetype end = text.indexOf(QLatin1Char('"'), 1);
    return end < 0 ? QString() : text.mid(1, end - 1);
  }
  return text.section(QLatin1Char(' '), 0, 0);
}

}  // namespace

QList<ShippedFile> ShippedFiles(const QStringList& outputList, const LinePlaces& places, const QString& sourceDir) {
  QList<ShippedFile> files;
  for (const QString& entry : outputList) {
    const OutputLine line = ParseOutputLine(entry);
    if (!line.copies()) continue;
    const QString installed = DestinationOf(line, places).path;
    QString readable = installed;
    if (!sourceDir.isEmpty() && !QFileInfo::exists(installed)) {
      // Not installed yet: read where the installation takes it from.
      const auto at = [&sourceDir](const QString& stored) { return HostPath(sourceDir + QLatin1Char('/') + ToHostSeparators(stored)); };
      const LineSource source = SourceOf(line, [&](const QString& stored) {
        const QFileInfo file(at(stored));
        return file.exists() && !file.isDir();
      });
      readable = at(source.found() ? source.name : line.name);
    }
    files.append({installed, readable});
  }
  return files;
}

QString ProgramIcon(const QString& program, const QList<ShippedFile>& files) {
  const QFileInfo file(program);
  // Only what the desktop runs as a program: a document opens in its application.
  if (!file.isAbsolute() || !file.isFile() || EntryLaunchArgv(file.absoluteFilePath()).size() != 1) return {};
  const QString name = file.fileName();
  const QString shortName = file.completeBaseName();
  QString icon = IconFileNamed(name, files);
  if (icon.isEmpty() && shortName != name && !shortName.isEmpty()) icon = IconFileNamed(shortName, files);
  if (!icon.isEmpty()) return icon;

  for (const ShippedFile& f : files) {
    if (!f.installed.endsWith(QLatin1String(".desktop"))) continue;
    const QMap<QString, QString> entry = ReadDesktopEntry(f.readable);
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")) continue;
    bool forProgram = false;
    for (const QString& key : {QStringLiteral("TryExec"), QStringLiteral("Exec")}) {
      const QString started = ProgramOfExec(entry.value(key));
      if (started.isEmpty()) continue;
      forProgram = forProgram || (QDir::isAbsolutePath(started) ? QDir::cleanPath(started) == QDir::cleanPath(program)
                                                               : QFileInfo(started).fileName() == name);
    }
    if (!forProgram) continue;
    const QString given = entry.value(QStringLiteral("Icon")).trimmed();
    if (given.isEmpty()) continue;
    if (QDir::isAbsolutePath(given)) {
      const QFileInfo named(given);
      if (named.isFile() && kIconSuffixes.contains(named.suffix().toLower())) return QDir::cleanPath(given);
      for (const ShippedFile& other : files)
        if (QDir::cleanPath(other.installed) == QDir::cleanPath(given)) return other.installed;
      continue;
    }
    // A theme name, or (against the rules, but seen) a name with its suffix.
    const QFileInfo named(given);
    icon = IconFileNamed(kIconSuffixes.contains(named.suffix().toLower()) ? named.completeBaseName() : given, files);
    if (!icon.isEmpty()) return icon;
  }
  return {};
}
