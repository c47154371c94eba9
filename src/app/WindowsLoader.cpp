/*
 * Finds the windows library that belongs to the running program, loads it with dlopen and hands
 * the command line to its entry point. RunWindows works in that order, and a failure at any step
 * ends in CannotShowWindows, which prints the reason and gives the exit status. When the load
 * itself fails, MissingLibraries probes the library's direct dependencies one by one, so that the
 * user sees what to install and not just the loader's first complaint.
 */
#include "app/WindowsLoader.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "base/TextFile.h"
#include "app/ConsoleOutput.h"
#include "core/RuntimeFiles.h"
#include "distrib/ElfFile.h"

namespace {

QString RunningProgram() {
  char self[PATH_MAX];
  // readlink adds no terminating NUL, so the text is built from the returned length; a failed call
  // gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? DecodeText(QByteArray(self, int(n))) : QString();
}

QString LoaderError() {
  const char* text = ::dlerror();
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// The libraries the windows library needs that the loader cannot load, each with the loader's
// reason: each library it names is tried alone, and the first missing file of its chain is named
// (the loader names it first in its message).
QStringList MissingLibraries(const QString& library) {
  QStringList missing;
  QSet<QString> named;
  const auto info = ReadElfFile(library);
  if (!info) return missing;
  for (const QString& needed : info->needed) {
    void* handle = ::dlopen(EncodeText(needed).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (handle) {
      ::dlclose(handle);
      continue;
    }
    const QString why = LoaderError();
    const QString name = why.section(QLatin1Char(':'), 0, 0).trimmed();
    // Two needed libraries can fail on the same file further down. From "libfoo.so.1: cannot open
    // ..." the name is "libfoo.so.1", and it is listed once.
    if (named.contains(name)) continue;
    named.insert(name);
    missing << why;
  }
  return missing;
}

int CannotShowWindows(const QString& why) {
  WriteConsoleError("korvex", QStringLiteral("the windows cannot be shown: ") + why +
                                  QStringLiteral("\nWithout a window the program runs as Setup.exe /s (install, uninstall) "
                                                 "and as korvex build (distributions)."));
  return kNoWindowsStatus;
}

}  // namespace

int RunWindows(int argc, char** argv) {
  const QString library = WindowsLibraryOf(RunningProgram());
  if (library.isEmpty())
    return CannotShowWindows(QStringLiteral("the windows library ") + kWindowsLibrary +
                             QStringLiteral(" is neither in the runtime beside the program nor where it was installed."));
  // RTLD_NOW resolves the functions here, so an unresolved one becomes a message instead of ending
  // the program at its first call.
  void* handle = ::dlopen(EncodeText(library).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Kept before the probing, whose own dlopen calls replace the loader's message.
    const QString why = LoaderError();
    const QStringList missing = MissingLibraries(library);
    // Nothing is listed when the ELF data cannot be read or each dependency loads alone; the first
    // reason is then all there is to tell.
    if (missing.isEmpty()) return CannotShowWindows(why);
    return CannotShowWindows(QStringLiteral("the desktop's libraries they need are missing or unusable here:\n  ") +
                             missing.join(QStringLiteral("\n  ")));
  }
  using Entry = int (*)(int, char**);
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kWindowsEntry));
  if (!entry) return CannotShowWindows(LoaderError());
  // Never unloaded: Qt's exit handlers live in it.
  return entry(argc, argv);
}
