#pragma once
// The EXE that the builder makes carries the runtime as one pack (base/PackFormat.h) compressed
// with xz, about two thirds of its deflated size; the ZIP distribution keeps it deflated, so that
// any unzip opens it.
#include <QString>
#include <QStringList>

#include <optional>

// Writes the pack of `names` (paths below `folder`, "/" between folders, in this order) to
// `packFile`: each file's size, CRC-32, permission bits (0644 or 0755) and date (clamped to
// `clampTo` when given) in the index, the contents in one xz stream of fixed-size blocks (the same
// bytes whatever the number of threads). The pack file gets the newest of those dates. Empty on
// success, else what went wrong.
QString WriteRuntimePack(const QString& folder, const QStringList& names, const QString& packFile,
                         std::optional<qint64> clampTo);

// The archive behind the stub of a built EXE: a copy of the ZIP distribution `zipArchive` in which
// the entries `runtimeNames` (those of the runtime in `sourceDir`) give way to one stored entry
// pack::kEntryName holding them, made with `zipProgram` below `workFolder` and normalised as the
// ZIP is. Its path (`zipArchive` itself without a runtime), or empty with the reason in `error`.
QString MakeExeArchive(const QString& zipProgram, const QString& zipArchive, const QString& sourceDir,
                       const QStringList& runtimeNames, const QString& workFolder, QString* error);
