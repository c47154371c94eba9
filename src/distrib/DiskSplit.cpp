#include "distrib/DiskSplit.h"

#include "core/FileHelpers.h"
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

QString DiskLineName(const QString& line) {
  QString name = line;
  CutAtComma(name);
  return name.mid(1);
}

namespace {

struct FoundFile {
  bool known = false;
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
      f.name = DiskLineName(list[i]);
      f.size = sizeOf(f.name);
      if (f.size < 0) {
        f.name = StoredFileName(f.name);
        f.size = sizeOf(f.name);
      }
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
    if (!IsCopyLine(list[i])) continue;
    FoundFile file = find(i);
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
          if (!IsCopyLine(list[k])) continue;
          const FoundFile& later = find(k);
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
