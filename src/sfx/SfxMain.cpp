// sfx_tuni.stb: the self-extractor stub. Run with a ZIP archive appended to it, it checks the
// whole archive, unpacks it into a new private folder below the temporary folder, starts
// Setup.exe there with its own arguments and, when Setup.exe has ended, removes the files it
// unpacked. A damaged archive runs nothing and leaves nothing behind. Its own options all start
// with "--sfx-"; every other argument is Setup.exe's.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "SfxArchive.h"
#include "SfxDesktopLibs.h"
#include "SfxFolders.h"
#include "SfxRuntime.h"
#include "SfxStart.h"
#include "SfxUnpack.h"
#include "base/StartedIn.h"
#include "SfxVerify.h"

namespace {

constexpr int kFailure = 2;        // no usable archive or folder
constexpr int kCannotStart = 126;  // Setup.exe did not start
const char* const kSelf = "/proc/self/exe";
constexpr std::string_view kPrefix = "--sfx-";

const char* const kUsage =
    "Usage: %s [ARGUMENTS...]\n"
    "       %s --sfx-list | --sfx-test | --sfx-verify | --sfx-extract=FOLDER | --sfx-help\n"
    "Unpacks the setup archive appended to this program into a new private folder below\n"
    "$TMPDIR (or /tmp; $XDG_RUNTIME_DIR or $XDG_CACHE_HOME where that lets no program run),\n"
    "starts its Setup.exe there with ARGUMENTS and removes the unpacked files when Setup.exe\n"
    "has ended. Every argument not starting with --sfx- goes to Setup.exe unchanged. Nothing\n"
    "runs unless every file of the archive is whole, and a signed program only when its\n"
    "signature is its publisher's over every byte of it.\n"
    "\n"
    "  --sfx-list            list the files of the archive\n"
    "  --sfx-test            check every file's CRC without writing anything\n"
    "  --sfx-verify          check the signature and show the publisher's key (status 1: unsigned)\n"
    "  --sfx-extract=FOLDER  unpack into FOLDER (new or empty) without starting anything\n"
    "  --sfx-help            show this text\n"
    "\n"
    "Exit status: Setup.exe's own; 0 after an option that succeeded; 2 a damaged archive, a\n"
    "signature that does not match, a folder that cannot be used or a library the desktop\n"
    "lacks (nothing is left behind); 126 Setup.exe could not be started.\n";

enum class Action { Run, Help, List, Test, Verify, Extract };

struct Options {
  Action action = Action::Run;
  std::string folder;              // of --sfx-extract
  std::vector<char*> passed;       // Setup.exe's arguments
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "sfx_tuni: %s\n", message.c_str());
  return kFailure;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.substr(0, kPrefix.size()) != kPrefix) {
      options.passed.push_back(argv[i]);
      continue;
    }
    Action action;
    if (word == "--sfx-help") {
      action = Action::Help;
    } else if (word == "--sfx-list") {
      action = Action::List;
    } else if (word == "--sfx-test") {
      action = Action::Test;
    } else if (word == "--sfx-verify") {
      action = Action::Verify;
    } else if (word == "--sfx-extract" || word.substr(0, 14) == "--sfx-extract=") {
      action = Action::Extract;
      options.folder = word.size() > 13 ? std::string(word.substr(14)) : i + 1 < argc ? argv[++i] : "";
      if (options.folder.empty()) {
        error = "--sfx-extract needs a folder";
        return false;
      }
    } else {
      error = "unknown option " + std::string(word);
      return false;
    }
    if (options.action != Action::Run) {
      error = "one --sfx- option at a time";
      return false;
    }
    options.action = action;
  }
  if (options.action != Action::Run && options.action != Action::Help && !options.passed.empty()) {
    error = "Setup.exe is not started with this option: unexpected argument " + std::string(options.passed.front());
    return false;
  }
  return true;
}

class NoSink : public sfx::Sink {
 public:
  bool Put(const char*, size_t) override { return true; }
};

int List(const sfx::Archive& archive) {
  size_t files = 0;
  for (const sfx::Entry& e : archive.entries()) {
    if (e.pack) continue;  // its files are listed
    char when[64] = "";
    const time_t t = time_t(e.mtime);
    struct tm local {};
    if (localtime_r(&t, &local))
      std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min);
    std::printf("%12llu  %-16s  %s\n", (unsigned long long)e.size, when, sfx::PrintableName(archive.Name(e)).c_str());
    files += e.folder ? 0 : 1;
  }
  std::printf("%12llu  %zu files\n", (unsigned long long)archive.totalSize(), files);
  return 0;
}

// Reads every entry to its end and checks its length and CRC, writing nothing. Before an unpack
// the pack is checked by its entry's CRC, which covers every byte of it: its files are checked
// again as they are unpacked, so the xz stream is decoded once. `full` decodes it here too.
bool CheckAll(sfx::Archive& archive, std::string& error, bool full) {
  NoSink none;
  for (const sfx::Entry& e : archive.entries())
    if ((full || !e.packed) && !archive.Read(e, none, error)) return false;
  return true;
}

int Test(sfx::Archive& archive) {
  std::string error;
  if (!CheckAll(archive, error, true)) return Fail("damaged archive: " + error);
  std::printf("sfx_tuni: %zu entries checked, no errors\n", archive.entries().size());
  return 0;
}

int Verify(const sfx::Publisher& publisher) {
  if (!publisher.isSigned) {
    std::printf("sfx_tuni: this program is not signed\n");
    return 1;
  }
  std::printf("sfx_tuni: signature verified\nPublisher key: %s\nPublic key: %s\n",
              minisign::KeyIdText(publisher.key.id).c_str(), minisign::PublicKeyLine(publisher.key).c_str());
  return 0;
}

int Extract(sfx::Archive& archive, const std::string& path) {
  UniqueFd folder;
  bool made = false;
  std::string error;
  if (!sfx::OpenTargetFolder(path, folder, made, error)) return Fail(error);
  if (!sfx::EnoughSpace(archive, folder.get(), error) || !CheckAll(archive, error, false)) {
    if (made) ::rmdir(path.c_str());
    return Fail("nothing unpacked into " + path + ": " + error);
  }
  if (!sfx::Unpack(archive, folder.get(), error)) {
    sfx::RemoveUnpacked(archive, folder.get(), false);
    if (made) ::rmdir(path.c_str());
    return Fail("unpacking into " + path + " failed: " + error);
  }
  std::printf("sfx_tuni: %zu entries unpacked into %s\n", archive.entries().size(), path.c_str());
  return 0;
}

int Run(sfx::Archive& archive, const std::vector<char*>& passed) {
  std::string error;
  if (archive.setup() < 0) return Fail("the archive holds no Setup.exe");
  // A library the desktop should have and lacks is named before anything is unpacked.
  const bool windows = sfx::StartsWindows(passed.empty() ? nullptr : passed.front());
  const std::string lacking =
      sfx::MissingDesktopLibraries(sfx::ArchivedManifest(archive), windows, sfx::SystemLibraryLookup());
  if (!lacking.empty()) return Fail(lacking);
  // Every entry is checked before anything is written: a damaged archive leaves no trace.
  sfx::PrivateFolder folder;
  if (!sfx::OpenTemporaryFolder(folder, error)) return Fail(error);
  if (!folder.notice.empty()) std::fprintf(stderr, "sfx_tuni: %s\n", folder.notice.c_str());
  if (!sfx::EnoughSpace(archive, folder.temp.get(), error)) return Fail(folder.tempPath + ": " + error);
  if (!CheckAll(archive, error, false)) return Fail("damaged archive: " + error);
  if (!sfx::MakePrivateFolder(folder, error)) return Fail(error);
  const auto discard = [&] {
    sfx::RemoveUnpacked(archive, folder.fd.get(), false);
    sfx::RemovePrivateFolder(folder);
  };
  // The content is checked again as it is written: the file might change in between.
  if (!sfx::Unpack(archive, folder.fd.get(), error)) {
    discard();
    return Fail("unpacking into " + folder.path + " failed: " + error);
  }
  // Setup.exe looks for the temporary folder itself: the same one, whatever the current folder
  // and wherever programs may run.
  ::setenv("TMPDIR", folder.tempPath.c_str(), 1);
  // Names given relative to where the EXE was started are read from there, not from its folder.
  if (char* here = ::getcwd(nullptr, 0)) {
    ::setenv(kStartedInVariable, here, 1);
    std::free(here);
  } else {
    ::unsetenv(kStartedInVariable);
  }

  // A runtime the setup needs but does not carry whole is named instead of a loader error.
  const std::string missing = sfx::MissingRuntime(folder.fd.get());
  if (!missing.empty()) {
    discard();
    return Fail(missing);
  }

  const std::string name(archive.Name(archive.entries()[size_t(archive.setup())]));
  const std::string program = folder.path + "/" + name;
  std::vector<char*> args{const_cast<char*>(program.c_str())};
  args.insert(args.end(), passed.begin(), passed.end());
  args.push_back(nullptr);
  const int status = sfx::StartAndWait(folder.fd.get(), name.c_str(), args.data());
  if (status < 0) {
    const int startError = errno;
    discard();
    std::fprintf(stderr, "sfx_tuni: cannot start %s: %s\n", program.c_str(), std::strerror(startError));
    return kCannotStart;
  }
  // What Setup.exe made or changed there is not ours to delete.
  if (!sfx::RemoveUnpacked(archive, folder.fd.get(), true) || !sfx::RemovePrivateFolder(folder))
    std::fprintf(stderr, "sfx_tuni: kept %s: it holds files Setup.exe made or changed\n", folder.path.c_str());
  sfx::ExitAs(status);
}

}  // namespace

// The C++ library ends a failure it cannot report (memory exhausted) through this handler; its
// own one brings a symbol demangler as large as a tenth of the stub. A short word and abort().
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  static const char kWord[] = "sfx_tuni: out of memory or an internal failure\n";
  if (::write(STDERR_FILENO, kWord, sizeof kWord - 1) < 0) {
    // Nothing more can be said.
  }
  std::abort();
}
}  // namespace __gnu_cxx

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return Fail(error + " (--sfx-help lists the options)");
  if (options.action == Action::Help) {
    std::printf(kUsage, argv[0], argv[0]);
    return 0;
  }
  // A file size limit fails the write (EFBIG) instead of killing the stub with half a file left.
  ::signal(SIGXFSZ, SIG_IGN);
  // The signature first: nothing of an archive that is not the publisher's is even listed.
  sfx::Publisher publisher;
  if (!sfx::CheckSignature(kSelf, publisher, error)) return Fail("signature check failed: " + error + "; nothing was unpacked");
  sfx::Archive archive;
  if (!archive.Open(kSelf, error, publisher.archiveEnd)) return Fail("damaged or missing archive: " + error);
  sfx::TellSetup(publisher);
  switch (options.action) {
    case Action::Verify: return Verify(publisher);
    case Action::List: return List(archive);
    case Action::Test: return Test(archive);
    case Action::Extract: return Extract(archive, options.folder);
    default: return Run(archive, options.passed);
  }
}
