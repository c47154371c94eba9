#include "design/AutoDesign.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/TextFile.h"
#include "base/TextTrim.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "design/DoWhat.h"
#include "platform/Process.h"

AutoMakeLists AutoMakeListsFrom(const QStringList& setupLines) {
  return {TrimBlanksAndControls(ReadKey(setupLines, setup_key::kAutoGroupIcons)),
          TrimBlanksAndControls(ReadKey(setupLines, setup_key::kAutoExcludeFiles)),
          TrimBlanksAndControls(ReadKey(setupLines, setup_key::kAutoExcludeDirs))};
}

bool IsExcludedFile(const QString& name, const QString& excludeFileExts) {
  if (excludeFileExts.isEmpty()) return false;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  const QString needle = QLatin1Char('*') + ext.toUpper() + QLatin1Char(',');
  return (excludeFileExts.toUpper() + QLatin1Char(',')).contains(needle);
}

bool IsExcludedDir(const QString& name, const QString& excludeDirNames) {
  if (excludeDirNames.isEmpty()) return false;
  const QString needle = QLatin1Char(',') + name.toUpper() + QLatin1Char(',');
  return (QLatin1Char(',') + excludeDirNames.toUpper() + QLatin1Char(',')).contains(needle);
}

bool IsListableName(const QString& name) {
  if (name.isEmpty() || IsBlankOrControl(name.front()) || IsBlankOrControl(name.back())) return false;
  // A trailing "^" is the desktop mark.
  if (name.endsWith(QLatin1Char('^'))) return false;
  for (QChar c : name)
    if (c.unicode() < 32 || c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) return false;
  return true;
}

namespace {

struct Entry {
  QByteArray raw;  // the name's bytes, for the next system call
  QString name;    // the name as text, byte-exact
  bool program = false;
};

// Files the tool itself leaves in a design folder: the delete scripts ("aDel_me.sh", "#Del_me2.sh")
// and the self-extractor stub. They are programs, but not the application's.
bool IsDesignToolFile(const QString& name) {
  const QString upper = name.toUpper();
  return upper.endsWith(QLatin1String("DEL_ME.SH")) || upper.endsWith(QLatin1String("DEL_ME2.SH")) ||
         upper.endsWith(QLatin1String(".STB"));
}

// A file with an execute bit that is a program by its content.
bool IsProgramEntry(int dirFd, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) return false;
  // Not blocking on a FIFO put there since the listing.
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool program = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsProgramImage(fd);
  ::close(fd);
  return program;
}

// Whether the file may be an item of the group as a program; only when that would change its line,
// so that most files are never opened.
bool CountsAsProgram(int dirFd, const QByteArray& raw, const QString& name, const QString& groupIconExts) {
  return DoWhatForFile(QString(), groupIconExts, true) == QLatin1String("+") &&
         DoWhatForFile(name, groupIconExts) != QLatin1String("+") && !IsDesignToolFile(name) &&
         IsProgramEntry(dirFd, raw.constData());
}

class Scanner {
 public:
  Scanner(bool withSubfolders, const AutoMakeLists& lists, ScanResult& out)
      : withSubfolders_(withSubfolders), lists_(lists), out_(out) {}

  // Scans the folder open at `fd` (taken over and closed), whose relative name is `rel` (empty for
  // the design folder itself). With the folder's own line when `dirLine` is set: a folder that
  // leads back into one being scanned gets neither its line nor its contents.
  void scan(int fd, const QString& rel, bool dirLine) {
    struct stat self {};
    if (::fstat(fd, &self) != 0) {
      ::close(fd);
      unreadable(rel);
      return;
    }
    for (const auto& [dev, ino] : path_) {
      if (dev == self.st_dev && ino == self.st_ino) {
        ::close(fd);
        out_.problems << QStringLiteral("Folder not listed (it leads back into a folder above it): ") + rel;
        return;
      }
    }
    if (dirLine) out_.lines << QStringLiteral("\\.") + rel;
    std::vector<Entry> files, folders;
    if (!read(fd, rel, files, folders)) {
      ::close(fd);
      unreadable(rel);
      return;
    }
    const QString prefix = rel.isEmpty() ? QString() : rel + QLatin1Char('\\');
    for (const Entry& f : files) {
      out_.lines << DoWhatForFile(f.name, lists_.groupIconExts, f.program) + prefix + f.name;
      ++out_.files;
    }
    path_.emplace_back(self.st_dev, self.st_ino);
    for (const Entry& d : folders) {
      const QString sub = prefix + d.name;
      const int subFd = ::openat(fd, d.raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (subFd >= 0) {
        scan(subFd, sub, true);
      } else {
        // Listed all the same: the folder exists, only its contents are out of reach.
        out_.lines << QStringLiteral("\\.") + sub;
        unreadable(sub);
      }
    }
    path_.pop_back();
    ::close(fd);
  }

 private:
  void unreadable(const QString& rel) {
    out_.problems << QStringLiteral("Unable to read folder: ") + (rel.isEmpty() ? QStringLiteral(".") : rel);
  }

  // The folder's files and (when sub-folders are asked for) folders to list, in the order the file
  // system gives them.
  bool read(int fd, const QString& rel, std::vector<Entry>& files, std::vector<Entry>& folders) {
    const int listFd = ::dup(fd);
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
      ::close(listFd);
      return false;
    }
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (!e) break;
      // Hidden entries, "." and ".." among them.
      if (e->d_name[0] == '.') continue;
      // The runtime beside Setup.exe travels with every distribution by itself.
      if (rel.isEmpty() && IsRuntimeName(DecodeText(e->d_name))) continue;
      bool isFile = e->d_type == DT_REG;
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        // A link counts as what it points to; a dangling one is neither.
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, 0) == 0) {
          isFile = S_ISREG(st.st_mode);
          isDir = S_ISDIR(st.st_mode);
        }
      }
      if (!isFile && (!isDir || !withSubfolders_)) continue;
      Entry entry{QByteArray(e->d_name), DecodeText(QByteArrayView(e->d_name, qsizetype(std::strlen(e->d_name))))};
      if (isFile ? IsExcludedFile(entry.name, lists_.excludeFileExts) : IsExcludedDir(entry.name, lists_.excludeDirNames))
        continue;
      if (!IsListableName(entry.name)) {
        out_.problems << QStringLiteral("Not listed (the name cannot stand in a list line): ") +
                             (rel.isEmpty() ? entry.name : rel + QLatin1Char('\\') + entry.name);
        continue;
      }
      if (isFile) entry.program = CountsAsProgram(fd, entry.raw, entry.name, lists_.groupIconExts);
      (isFile ? files : folders).push_back(std::move(entry));
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
  }

  bool withSubfolders_;
  const AutoMakeLists& lists_;
  ScanResult& out_;
  std::vector<std::pair<dev_t, ino_t>> path_;  // the folders being scanned, outermost first
};

}  // namespace

ScanResult ScanFolder(const QString& folder, bool withSubfolders, const AutoMakeLists& lists) {
  ScanResult out;
  Scanner scanner(withSubfolders, lists, out);
  const int fd = ::open(EncodeText(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    out.problems << QStringLiteral("Unable to read folder: ") + folder;
  else
    scanner.scan(fd, {}, false);
  return out;
}

QString DoWhatForDesignFile(const QString& path, const QString& groupIconExts) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  return DoWhatForFile(name, groupIconExts, CountsAsProgram(AT_FDCWD, EncodeText(path), name, groupIconExts));
}

QStringList AutoDesignSetupLines(const QStringList& defaults, const QString& name, const QString& group,
                                 const AutoMakeLists& lists) {
  QStringList lines = defaults;
  WriteKey(lines, setup_key::kApplicName, name);
  WriteKey(lines, setup_key::kDefGroup, group);
  WriteKey(lines, setup_key::kHeadText, name + QStringLiteral(", ver. ") + ReadKey(lines, setup_key::kVer));
  WriteKey(lines, setup_key::kDefPath, QStringLiteral("<program files>\\") + group);
  WriteKey(lines, setup_key::kAutoGroupIcons, lists.groupIconExts);
  WriteKey(lines, setup_key::kAutoExcludeFiles, lists.excludeFileExts);
  WriteKey(lines, setup_key::kAutoExcludeDirs, lists.excludeDirNames);
  return lines;
}
