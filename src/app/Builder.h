#pragma once
// The command-line builder ("korvex build zip|exe|disks [design folder]"): orders, size-checks and
// saves a design as Save All does, then makes one distribution with the designer's own runs,
// without a window, a display or a user. The report log goes to standard output; its last line is
// the path of what was made; with "--sign [KEYFILE]" the distribution is signed with the author's
// key (a ".minisig" beside the ZIP and each disk file, the EXE's signature inside). With
// "--check-reproducible" the build is made again from a copy of the folder elsewhere and the two
// are compared (ReproducibleCheck). "korvex build design [design folder] [--name NAME]" makes the
// automatic design of the folder instead and saves it; its last line counts files and lines. A
// ZIP (and the EXE made from it) is packed by "zip" on PATH or by the program "--zip PROGRAM"
// names, never by one found in the design folder; the window's ZIP command keeps its own lookup.
#include <QString>
#include <QStringList>

// Exit statuses of the builder.
enum BuilderExit : int {
  kBuildDone = 0,
  kBuildFailed = 1,    // a missing file, no zip program or stub, a write or disk error
  kBuildBadInput = 2,  // bad arguments or no valid setup data: nothing changed
};

enum class BuildKind { Zip, Exe, Disks, Design };

// What follows "build".
struct BuilderArguments {
  BuildKind kind = BuildKind::Zip;
  QString folder;  // as given; empty: the current directory
  QString name;    // "--name" of a design build; empty when not given
  bool checkReproducible = false;  // "--check-reproducible": build again elsewhere and compare
  bool sign = false;  // "--sign [KEYFILE]" of a distribution build
  QString keyFile;    // the secret key file named; empty: the default one
  QString zip;     // "--zip PROGRAM" of a zip or exe build; empty: "zip" on PATH
  QString error;   // set when the words are not understood
};
BuilderArguments ParseBuilderArguments(const QStringList& words);

// True when the first word of the command line is "build".
bool IsBuildStart(int argc, char** argv);
// The whole builder; makes its own QCoreApplication. Returns the exit status.
int RunBuilder(int argc, char** argv);

// "--help" and "--version": print to standard output; return the exit status.
int PrintCommandLineHelp();
int PrintVersion();
