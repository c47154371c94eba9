/*
 * Runs a program to its end, or to the time-out, and folds its ending and both output streams into
 * one ProcessRun.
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
  // An inserted variable replaces one of the same name, so `extra` also wins over the two values
  // set above.
  env.insert(extra);
  return env;
}

ProcessRun RunChildProcess(const QString& program, const QStringList& arguments, const QString& workingDir,
                           const QProcessEnvironment& env, int timeoutMs) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workingDir);
  process.start(program, arguments);
  const bool ended = process.waitForFinished(timeoutMs);
  // waitForFinished is also false when the program could not start. EXPECT lets the function go on
  // and collect what was written until then.
  EXPECT_TRUE(ended) << qPrintable(program);
  ProcessRun r;
  // exitCode() means something only after a normal end, so a crash and a time-out both give -1.
  r.status = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = QString::fromUtf8(process.readAllStandardOutput());
  r.err = QString::fromUtf8(process.readAllStandardError());
  return r;
}
