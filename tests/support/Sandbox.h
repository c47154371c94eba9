#pragma once
// Test fixture: every test gets a fresh folder with HOME, XDG_*, TMPDIR, KORVEX_SYSTEM_ROOT and
// KORVEX_REGISTRY pointed into it, GIO's settings kept in memory, scripted dialogs (whose script
// must be used up by the end), a recording Pause sleeper, a cleared report log and a fresh
// installer state whose SourceDir is the sandbox root, which is also the working directory.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/InstallerState.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

// Waits at most `ms` until `done` holds (for processes the tests start); false on time-out.
bool WaitFor(const std::function<bool()>& done, int ms = 20000);

// Every entry below `root` (hidden ones too, links not followed), one line each in name order:
// the relative name, its kind and mode, its modification time in nanoseconds, and a file's
// content digest or a link's target. Names starting with one of `skip` are left out. Two equal
// snapshots mean the tree is byte for byte as it was, with its modes and dates.
QStringList TreeSnapshot(const QString& root, const QStringList& skip = {});

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Absolute path of `rel` below the sandbox root.
  QString path(const QString& rel = {}) const;
  // Writes a file below the sandbox root, making its folders; returns its absolute path.
  QString writeFile(const QString& rel, const QByteArray& content);
  QByteArray readFile(const QString& rel) const;
  // Sets or removes an environment variable until the test ends.
  void setEnv(const char* name, const QString& value);
  void unsetEnv(const char* name);

  QString home() const { return path(QStringLiteral("home")); }
  QString systemRoot() const { return path(QStringLiteral("sys")); }

  InstallerState state;
  ScriptedDialogs dlg;
  std::vector<int> sleeps;  // every sleep Pause asked for, in order

 private:
  void remember(const char* name);
  std::unique_ptr<QTemporaryDir> dir_;
  QString oldCwd_;
  std::map<QByteArray, std::optional<QByteArray>> savedEnv_;
};
