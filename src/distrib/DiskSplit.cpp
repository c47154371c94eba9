#include "distrib/DiskSplit.h"

#include <QSet>

#include "base/ControlText.h"
#include "core/FileHelpers.h"
#include "core/OutputLine.h"
#include "core/SetupData.h"
#include "platform/IniProfile.h"

std::optional<qint64> DiskCapacityKB(const QString& sourceSize) {
  qsizetype start = 0;
  while (start < sourceSize.size() && sourceSize[start] == QLatin1Char(' ')) ++start;
  const QString digits = sourceSize.mid(start);
  // IniTextToInt answers its default for anything that is not a number: two different defaults
  // tell a real number from a refusal.
  const int value = IniTextToInt(digits, 0);
  if (value != IniTextToInt(digits, 1) || value < 0) return std::nullopt;
  return value == 0 ? kDefaultDiskKB : qint64(value);
}

QString DiskLineName(const QString& line) { return ParseOutputLine(line).name; }

QHash<QString, QString> DiskStoredNames(const QStringList& list, const DiskFileOf& fileOf) {
  QSet<QString> taken;                   // every name of the list, in lower case
  QHash<QString, QString> fileOfLine;    // line name -> file
  QHash<QString, QString> nameOfFile;    // file -> its name as the first line gives it
  QHash<QString, QStringList> filesOf;   // lower-case name -> its files, in list order
  QStringList groups;                    // the lower-case names, in list order
  for (const QString& line : list) {
    const OutputLine parsed = ParseOutputLine(line);
    if (!parsed.copies()) continue;
    const QString& name = parsed.name;
    if (fileOfLine.contains(name)) continue;
    QString file;
    const LineSource source = SourceOf(parsed, [&](const QString& stored) {
      file = fileOf(stored);
      return !file.isEmpty();
    });
    if (source.refused()) continue;
    const QString bare = StoredFileName(name);
    const QString key = bare.toLower();
    taken.insert(key);
    if (file.isEmpty()) continue;
    fileOfLine.insert(name, file);
    if (!nameOfFile.contains(file)) nameOfFile.insert(file, bare);
    QStringList& files = filesOf[key];
    if (files.isEmpty()) groups << key;
    if (!files.contains(file)) files << file;
  }
  // The folders "1~", "2~", ... that no name of the list takes; the second file of a name goes
  // into the first of them, the third into the second, and so on. A file keeps its own name, so
  // the installation creates it under that name.
  QStringList folders;
  int next = 1;
  const auto folder = [&](qsizetype i) {
    while (folders.size() <= i)
      if (const QString name = QString::number(next++) + QLatin1Char('~'); !taken.contains(name)) folders << name;
    return folders[i];
  };
  QHash<QString, QString> storedOfFile;
  for (const QString& key : groups) {
    const QStringList& files = filesOf[key];
    for (qsizetype f = 1; f < files.size(); ++f)
      storedOfFile.insert(files[f], folder(f - 1) + QLatin1Char('/') + nameOfFile[files[f]]);
  }
  QHash<QString, QString> names;
  for (auto it = fileOfLine.cbegin(); it != fileOfLine.cend(); ++it)
    if (const auto stored = storedOfFile.constFind(it.value()); stored != storedOfFile.cend()) names.insert(it.key(), *stored);
  return names;
}

namespace {

struct FoundFile {
  bool known = false;
  SourceState state = SourceState::Missing;
  QString name;
  qint64 size = -1;
};

}  // namespace

std::vector<DiskStep> PlanDiskSplit(QStringList& list, qint64 capacity, const DiskSizeOf& sizeOf,
                                    qint64 firstDiskReserved) {
  // Sizes are looked up once per line: the look-ahead passes over the rest of the list at every
  // full disk. The cache moves with the lines when two are exchanged.
  std::vector<FoundFile> found(size_t(list.size()));
  const auto find = [&](qsizetype i) -> const FoundFile& {
    FoundFile& f = found[size_t(i)];
    if (!f.known) {
      f.known = true;
      // A refused name is never looked up.
      const LineSource source = SourceOf(ParseOutputLine(list[i]), [&](const QString& stored) {
        f.size = sizeOf(stored);
        return f.size >= 0;
      });
      f.state = source.state;
      f.name = source.name;
    }
    return f;
  };

  std::vector<DiskStep> steps;
  const auto error = [&](const QString& text) {
    DiskStep s;
    s.error = text;
    steps.push_back(s);
  };
  int disk = 0;
  qint64 onDisk = 0;
  bool failed = false;
  for (qsizetype i = 0; i < list.size() && !failed; ++i) {
    if (!CopiesFile(KindOfLine(list[i]))) continue;
    FoundFile file = find(i);
    if (file.state == SourceState::Climbs) {
      // Taken from the design folder it might be any file of the machine.
      error(QStringLiteral("Path with \"..\": ") + file.name);
      break;
    }
    if (file.state == SourceState::Control) {
      // The installation refuses such a line: disks carrying it would install nothing.
      error(QStringLiteral("Name with a control character: ") + VisibleControls(file.name));
      break;
    }
    if (file.size > capacity) {
      error(QStringLiteral("File too large: ") + file.name);
      break;
    }
    if (file.size < 0) {
      error(QStringLiteral("File not found: ") + file.name);
      break;
    }
    qsizetype brought = -1;
    if (disk == 0 || onDisk + file.size > capacity) {
      if (disk > 0) {
        qint64 bestLeft = -1;
        for (qsizetype k = i + 1; k < list.size(); ++k) {
          if (!CopiesFile(KindOfLine(list[k]))) continue;
          const FoundFile& later = find(k);
          if (later.state == SourceState::Climbs || later.state == SourceState::Control) continue;  // refused when its turn comes
          if (later.size < 0) {
            error(QStringLiteral("File not found: ") + later.name);
            failed = true;
            continue;
          }
          const qint64 left = capacity - (onDisk + later.size);
          if (left >= 0 && (bestLeft < 0 || left < bestLeft)) {
            bestLeft = left;
            brought = k;
          }
        }
        if (brought >= 0) {
          list.swapItemsAt(i, brought);
          std::swap(found[size_t(i)], found[size_t(brought)]);
          file = found[size_t(i)];
        }
      }
      if (brought < 0) {
        ++disk;
        DiskStep s;
        s.kind = DiskStep::Kind::NewDisk;
        s.disk = disk;
        steps.push_back(s);
        onDisk = disk == 1 ? firstDiskReserved : 0;
      }
    }
    onDisk += file.size;
    DiskStep s;
    s.kind = DiskStep::Kind::File;
    s.disk = disk;
    s.line = i;
    s.broughtFrom = brought;
    s.name = file.name;
    s.size = file.size;
    steps.push_back(s);
  }
  return steps;
}
