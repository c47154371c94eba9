/*
 * Starts a program as a child under a controlled environment and hands back its exit status and
 * output. SandboxChildEnvironment filters this process's own environment, MachineChildEnvironment
 * lays another set of folders over that result, and RunChildProcess blocks until the child ends or
 * its time is up.
 */
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QProcess>

QProcessEnvironment SandboxChildEnvironment(const QProcessEnvironment& extra) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KORVEX_DELETE_DELAY"), QStringLiteral("0"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KORVEX_TEST_DIALOGS", "XDG_CURRENT_DESKTOP",
                        "XDG_SESSION_TYPE"})
    env.remove(QString::fromLatin1(v));
  // Inserted after the fixed values and the removals, so an entry of `extra` wins over both: one
  // for QT_QPA_PLATFORM puts that variable back.
  env.insert(extra);
  return env;
}

QProcessEnvironment MachineChildEnvironment(const QString& root) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/.cache"));
  env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/home/.local/state"));
  env.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/sys/usr/share"));
  env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/sys/etc/xdg"));
  env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
  env.insert(QStringLiteral("KORVEX_SYSTEM_ROOT"), root + QStringLiteral("/sys"));
  env.insert(QStringLiteral("KORVEX_REGISTRY"), root + QStringLiteral("/registry"));
  // Passed as `extra`, these paths replace the sandbox's own; variables not named here still come
  // through from this process.
  return SandboxChildEnvironment(env);
}

ProcessRun RunChildProcess(const QString& program, const QStringList& arguments, const QString& workingDir,
                           const QProcessEnvironment& env, int timeoutMs) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workingDir);
  process.start(program, arguments);
  const bool ended = process.waitForFinished(timeoutMs);
  EXPECT_TRUE(ended) << qPrintable(program);
  ProcessRun r;
  // The exit code counts only after a normal end: a child returning 3 gives 3, while a crash, a
  // time-out or a failed start gives -1.
  r.status = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = QString::fromUtf8(process.readAllStandardOutput());
  r.err = QString::fromUtf8(process.readAllStandardError());
  return r;
}
