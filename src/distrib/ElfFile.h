#pragma once
// What the dynamic loader reads of an ELF program or shared library: the libraries it needs,
// where it looks for them, and the symbol versions it asks of them. Read from the program headers
// (the dynamic segment), as the loader does, so a stripped file reads as well.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ElfVersionNeed {
  QString file;     // the library asked, "libc.so.6"
  QString version;  // "GLIBC_2.34"
  bool operator==(const ElfVersionNeed&) const = default;
};

struct ElfDynamicInfo {
  bool is64 = true;
  bool littleEndian = true;
  int machine = 0;        // e_machine: a library of another kind is passed over by the loader
  QString interpreter;    // PT_INTERP of a program, empty for a library
  QString soname;
  QStringList needed;     // DT_NEEDED, in order
  QStringList rpath;      // DT_RPATH, split at ":"
  QStringList runpath;    // DT_RUNPATH, split at ":"
  qint64 runpathTagOffset = -1;  // file offset of the DT_RUNPATH entry's tag, -1 without one
  QList<ElfVersionNeed> versionNeeds;
};

// The dynamic facts of the ELF image `data`; nullopt with a reason in `error` when it is not an
// ELF file or its headers point outside it. A file without a dynamic segment (a static program)
// reads with empty lists.
std::optional<ElfDynamicInfo> ReadElfDynamic(const QByteArray& data, QString* error = nullptr);
// The same for a file, mapped rather than read (ICU's data library alone is 30 MB).
std::optional<ElfDynamicInfo> ReadElfFile(const QString& path, QString* error = nullptr);

// The symbols the ELF image `data` takes from the libraries it needs (its undefined dynamic
// symbols, without their versions), from its section headers; empty when it has none.
std::optional<QStringList> ReadElfImports(const QByteArray& data, QString* error = nullptr);
std::optional<QStringList> ReadElfFileImports(const QString& path, QString* error = nullptr);

// The library search path of a DT_RPATH or DT_RUNPATH entry with "$ORIGIN" (or "${ORIGIN}")
// replaced by `origin`, the folder of the file that holds it; empty entries stand for the
// current directory, as for the loader.
QStringList ExpandOrigin(const QStringList& paths, const QString& origin);

// Turns the DT_RUNPATH entry of the open file `fd` (as `info` read it) into a DT_RPATH entry,
// keeping its text. A library with a run path of the newer kind keeps the loader from looking in
// the program's run path for its own dependencies; the older kind lets it. True when there was
// nothing to change or the change was written.
bool RunpathToRpath(int fd, const ElfDynamicInfo& info);

// The highest version of the symbol version family `family` ("GLIBC", "GLIBCXX": the names
// "GLIBC_2.34", ...) among `needs`, compared by the numbers after "_"; empty when none is asked.
QString HighestVersion(const QList<ElfVersionNeed>& needs, const QString& family);
