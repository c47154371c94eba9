#include "design/SizeCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/ControlText.h"
#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "base/UniqueFd.h"
#include "core/FileHelpers.h"
#include "core/OutputLine.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"

namespace {

struct FoundFile {
  qint64 size = -1;  // as FileSizeOf gives it
  bool throughOutsideLink = false;
};

// The sizes of many files in a few folders, as FileSizeOf gives them, with one look at the disk per
// file: each folder is found and read once, and the names are matched in memory. It also tells
// when a link (the file or a folder on its way) leads out of the root folder.
class SizeLookup {
 public:
  explicit SizeLookup(const QString& root) : root_(CanonicalPathOf(root)) {}

  FoundFile find(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (slash <= 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        HasWildcard(name))
      return {FileSizeOf(path), false};
    const QString dir = path.left(slash);
    auto it = folders_.find(dir);
    if (it == folders_.end()) {
      const QString onDisk = HostPath(dir);
      it = folders_.insert(dir, {onDisk, std::make_shared<FolderNames>(onDisk), {}});
    }
    if (!it->names->isReadable()) return {FileSizeOf(path), false};
    // Looked at from the open folder: a path walked from the root for every file costs more than
    // the look itself.
    if (openDir_ != dir) {
      openFd_ = UniqueFd(::open(EncodeText(it->onDisk).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      openDir_ = dir;
    }
    if (!openFd_.ok()) return {FileSizeOf(path), false};
    struct stat st {};
    const QString resolved = it->names->resolve(name);
    const QByteArray native = EncodeText(resolved);
    if (::fstatat(openFd_.get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    bool outside = false;
    if (S_ISLNK(st.st_mode)) {
      if (::fstatat(openFd_.get(), native.constData(), &st, 0) != 0) return {};
      outside = !inside(CanonicalPathOf(it->onDisk + QLatin1Char('/') + resolved));
    } else {
      if (!it->outside) it->outside = !inside(CanonicalPathOf(it->onDisk));
      outside = *it->outside;
    }
    if (S_ISDIR(st.st_mode)) return {};
    return {qint64(st.st_size), outside};
  }

 private:
  bool inside(const QString& real) const {
    if (root_.isEmpty() || root_ == QLatin1String("/")) return true;
    return real == root_ || real.startsWith(root_ + QLatin1Char('/'));
  }

  struct Folder {
    QString onDisk;
    std::shared_ptr<FolderNames> names;
    std::optional<bool> outside;  // the folder itself lies out of the root (through a link)
  };
  QString root_;
  QHash<QString, Folder> folders_;
  // The folder of the last lookup, open: the lines of one folder mostly come together.
  QString openDir_;
  UniqueFd openFd_;
};

void AddLine(QString& text, qsizetype n, const QString& entry) {
  text += QStringLiteral("\r\n") + QString::number(n) + QStringLiteral("  ") + entry;
}

}  // namespace

SizeCheckResult CheckOutputListSizes(const QStringList& list, const QString& sourceDir) {
  SizeCheckResult r;
  r.list = list;
  const QString folder = sourceDir.isEmpty() ? QStringLiteral(".") : sourceDir;
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  // First the lines are read and the files to look for listed; then the files are looked up,
  // parts of the list at once on several threads (the looks at the disk are most of the work);
  // then the results are taken in the order of the list.
  std::vector<qsizetype> wanted;  // lines whose file is looked for
  std::vector<OutputLine> lines;  // those lines taken apart
  for (qsizetype n = 0; n < r.list.size(); ++n) {
    const QString& entry = r.list[n];
    const OutputLine line = ParseOutputLine(entry);
    // A control character anywhere: the name a run would reach is not the one shown.
    if (OutputLineHasControl(entry) && !(line.copies() && HasLineBreak(line.name))) {
      AddLine(r.controlText, n, VisibleControls(entry));
      r.refused.append(int(n));
      continue;
    }
    if (!line.copies()) {
      // A folder, delete or run line with ".." would leave its place when installed.
      if (OutputLineClimbs(entry)) {
        AddLine(r.climbingText, n, entry);
        r.refused.append(int(n));
      }
      continue;
    }
    if (line.isIcon()) ++r.groupIcons;
    if (line.desktop) ++r.desktopIcons;
    const QString& path = line.name;
    // Never looked at: such a line would take a file from anywhere or lose its name on the way.
    const bool climbs = StoredNameClimbs(path), breaks = HasLineBreak(path);
    if (climbs || breaks) {
      AddLine(climbs ? r.climbingText : r.lineBreakText, n, entry);
      r.refused.append(int(n));
      continue;
    }
    wanted.push_back(n);
    lines.push_back(line);
  }

  std::vector<FoundFile> found(wanted.size());
  const auto lookUp = [&](size_t from, size_t to) {
    SizeLookup sizes(folder);
    for (size_t k = from; k < to; ++k) {
      // Where the installation takes it from.
      (void)SourceOf(lines[k], [&](const QString& name) {
        found[k] = sizes.find(prefix + ToHostSeparators(name));
        return found[k].size >= 0;
      });
    }
  };
  constexpr size_t kLinesPerThread = 4096;
  const size_t threads = std::clamp<size_t>(wanted.size() / kLinesPerThread, 1, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t)
    helpers.emplace_back(lookUp, wanted.size() * t / threads, wanted.size() * (t + 1) / threads);
  lookUp(0, wanted.size() / threads);
  for (std::thread& helper : helpers) helper.join();

  for (size_t k = 0; k < wanted.size(); ++k) {
    const qsizetype n = wanted[k];
    const FoundFile& file = found[k];
    if (file.size >= 0) {
      r.totalBytes += file.size;
      if (file.throughOutsideLink) AddLine(r.outsideLinkText, n, r.list[n]);
      continue;
    }
    AddLine(r.missingText, n, r.list[n]);
    r.list[n] += QStringLiteral(", ??");
    r.missing.append(int(n));
  }
  r.runtimeBytes = RuntimeBytes(folder);
  r.totalBytes += r.runtimeBytes;
  return r;
}

qint64 SpaceNeedKB(qint64 totalBytes) { return totalBytes / 1024; }

QStringList WithSpaceNeed(QStringList setupLines, const SizeCheckResult& result) {
  WriteKey(setupLines, setup_key::kSpaceNeed, QString::number(SpaceNeedKB(result.totalBytes)));
  return setupLines;
}

QString MissingFilesReport(const QString& missingText) {
  return QStringLiteral("\r\nERROR: File(s) not found, now listed with ??: \r\n") + missingText;
}

QString RefusedLinesReport(const SizeCheckResult& result) {
  QString text;
  if (!result.climbingText.isEmpty())
    text += QStringLiteral("\r\nERROR: Path(s) with \"..\", not allowed in a distribution: \r\n") + result.climbingText;
  if (!result.controlText.isEmpty())
    text += QStringLiteral("\r\nERROR: Line(s) with a control character, not allowed in a distribution: \r\n") +
            result.controlText;
  if (!result.lineBreakText.isEmpty())
    text += QStringLiteral("\r\nERROR: File name(s) with a line break, not allowed in a distribution: \r\n") +
            result.lineBreakText;
  return text;
}

QString OutsideLinksReport(const SizeCheckResult& result) {
  if (result.outsideLinkText.isEmpty()) return {};
  return QStringLiteral("\r\nWARNING: File(s) found through a link out of the design folder, packed as they are: \r\n") +
         result.outsideLinkText;
}

QString SizeCheckStatus(const SizeCheckResult& result) {
  return QStringLiteral(" kByte: ") + QString::number(SpaceNeedKB(result.totalBytes)) + QStringLiteral(", Out.lines: ") +
         QString::number(result.list.size()) + QStringLiteral(", G.icons: ") + QString::number(result.groupIcons) +
         QStringLiteral(", D.icons: ") + QString::number(result.desktopIcons);
}
