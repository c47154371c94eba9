#pragma once
// The built program started as a child process of a sandbox test.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How a child process ended and what it wrote.
struct ProcessRun {
  int status = -1;  // the exit code; -1 when it crashed or did not end in time
  QString out, err;
  QString lastLine() const { return out.trimmed().section(QLatin1Char('\n'), -1); }
};

// The environment of a child process: this process's own, which holds the sandbox's HOME, XDG_*,
// TMPDIR and KORVEX_* variables, without any display, desktop, platform plugin or scripted
// dialogs, with the deferred deletion running at once and without the sanitizer's leak report.
// `extra` is added last, so it may bring a platform plugin or dialogs back.
QProcessEnvironment SandboxChildEnvironment(const QProcessEnvironment& extra = {});
// The same for a child that runs on a machine of its own below `root`: its home (with its XDG
// folders), the system root, the registration store and the temporary folder all lie there.
QProcessEnvironment MachineChildEnvironment(const QString& root);

// Runs `program` with `arguments` in `workingDir` under `env`, waiting at most `timeoutMs`
// (a run that does not end in time is a test failure).
ProcessRun RunChildProcess(const QString& program, const QStringList& arguments, const QString& workingDir,
                           const QProcessEnvironment& env, int timeoutMs);
