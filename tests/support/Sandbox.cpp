/*
 * Gives a test its own folder, environment, working directory and dialogs, and puts the process
 * back as it was afterwards. SetUp changes variables through setEnv and unsetEnv, which note the
 * earlier values in savedEnv_, and TearDown plays these back before the folder goes. The file
 * helpers resolve names against that folder, so they work only between SetUp and TearDown.
 * TreeSnapshot and WaitFor stand apart from the fixture and use none of its state.
 */
#include "support/Sandbox.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <ftw.h>
#include <sys/stat.h>

#include "core/Pause.h"
#include "core/ReportLog.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

namespace {

// Removes the tree at `root` by its bytes, so names Qt cannot spell (not UTF-8) go too.
void RemoveTree(const QByteArray& root) {
  ::nftw(root.constData(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p), 0; }, 16,
         FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void SandboxTest::remember(const char* name) {
  // Only the first change of a variable is noted; a second setEnv would otherwise save the test's
  // own value as the one to restore. nullopt marks a variable that was not set, as opposed to one
  // set to nothing.
  if (savedEnv_.count(name)) return;
  if (qEnvironmentVariableIsSet(name))
    savedEnv_[name] = qgetenv(name);
  else
    savedEnv_[name] = std::nullopt;
}

void SandboxTest::setEnv(const char* name, const QString& value) {
  remember(name);
  qputenv(name, value.toUtf8());
}

void SandboxTest::unsetEnv(const char* name) {
  remember(name);
  qunsetenv(name);
}

void SandboxTest::SetUp() {
  // Made before TMPDIR is redirected below, since QDir::tempPath() reads that variable: the
  // sandbox lies in the real temporary folder.
  dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvex-test-XXXXXX"));
  ASSERT_TRUE(dir_->isValid());
  for (const char* sub : {"home/.local/share", "home/.config", "home/.cache", "home/.local/state", "tmp", "sys"})
    QDir().mkpath(path(QString::fromLatin1(sub)));

  setEnv("HOME", home());
  setEnv("XDG_DATA_HOME", path(QStringLiteral("home/.local/share")));
  setEnv("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")));
  setEnv("XDG_CACHE_HOME", path(QStringLiteral("home/.cache")));
  setEnv("XDG_STATE_HOME", path(QStringLiteral("home/.local/state")));
  setEnv("XDG_DATA_DIRS", path(QStringLiteral("sys/usr/local/share")) + QLatin1Char(':') + path(QStringLiteral("sys/usr/share")));
  setEnv("XDG_CONFIG_DIRS", path(QStringLiteral("sys/etc/xdg")));
  setEnv("TMPDIR", path(QStringLiteral("tmp")));
  setEnv("KORVEX_SYSTEM_ROOT", systemRoot());
  setEnv("KORVEX_REGISTRY", path(QStringLiteral("registry")));
  // GIO's settings (app folders) in memory only, whatever the desktop the tests run on uses.
  setEnv("GSETTINGS_BACKEND", QStringLiteral("memory"));
  unsetEnv("GSETTINGS_SCHEMA_DIR");
  unsetEnv("ProgramFiles");
  unsetEnv("VISUAL");
  unsetEnv("EDITOR");

  oldCwd_ = QDir::currentPath();
  QDir::setCurrent(path());

  // `dlg` and the sleeper's `this` belong to the fixture, so TearDown has to unhook both before
  // the object dies.
  SetDialogs(&dlg);
  SetPauseSleeper([this](int ms) { sleeps.push_back(ms); });

  state = InstallerState();
  state.SourceDir = path();
  ClearReport();
}

void SandboxTest::TearDown() {
  dlg.checkUsedUp();
  SetRegistryWarningSink({});
  SetMachineWideOverride(std::nullopt);
  SetDialogs(nullptr);
  SetPauseSleeper({});
  QDir::setCurrent(oldCwd_);
  for (const auto& [name, value] : savedEnv_) {
    if (value)
      qputenv(name.constData(), *value);
    else
      qunsetenv(name.constData());
  }
  savedEnv_.clear();
  // Runs while dir_ still knows its path. The walk visits a folder's entries before the folder,
  // which must be empty to be removed, and removes links without following them out of the
  // sandbox.
  RemoveTree(QFile::encodeName(dir_->path()));
  dir_.reset();
}

QString SandboxTest::path(const QString& rel) const {
  return rel.isEmpty() ? dir_->path() : dir_->path() + QLatin1Char('/') + rel;
}

QString SandboxTest::writeFile(const QString& rel, const QByteArray& content) {
  const QString p = path(rel);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QFile f(p);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(p);
  f.write(content);
  return p;
}

QByteArray SandboxTest::readFile(const QString& rel) const {
  QFile f(path(rel));
  // A file that is missing or cannot be opened reads the same as an empty one.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QStringList TreeSnapshot(const QString& root, const QStringList& skip) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QString rel = QDir(root).relativeFilePath(f);
    // A plain prefix test on the relative name: "tmp" leaves out "tmp/a" and also "tmpfile".
    if (std::any_of(skip.begin(), skip.end(), [&](const QString& s) { return rel.startsWith(s); })) continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(f).constData(), &st) != 0) continue;
    // The mode is in octal and includes the file type, so a regular file with rw-r--r-- shows
    // 100644. The seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give
    // 2000000005.
    QString entry = rel + QStringLiteral(" %1 %2").arg(st.st_mode, 0, 8).arg(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    if (S_ISDIR(st.st_mode)) entry = rel + QStringLiteral(" %1").arg(st.st_mode, 0, 8);  // its date moves with its entries
    if (S_ISLNK(st.st_mode)) entry += QStringLiteral(" -> ") + QFile::symLinkTarget(f);
    QFile file(f);
    // The type is tested before the open, because opening a named pipe for reading would block
    // until a writer came.
    if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly))
      entry += ' ' + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    entries << entry;
  }
  entries.sort();
  return entries;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so it is checked at least once even with `ms` at 0,
  // and once more after the last sleep. The sleep blocks this thread and handles no Qt events, so
  // `done` cannot wait for something the event loop delivers here.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}
