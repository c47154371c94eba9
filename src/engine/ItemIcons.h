#pragma once
// The icon a program's group item and desktop shortcut carry: the one the application ships for
// it among the files of the design, installed with them and named by its installed path.
#include <QList>
#include <QString>
#include <QStringList>

struct LinePlaces;

// A file an output list line installs: where it goes, and where its bytes can be read now (the
// installed copy, or the source while the copy is still to come).
struct ShippedFile {
  QString installed;
  QString readable;
};
// The files the copy lines of `outputList` install below `places`, read where they are installed;
// with `sourceDir`, a file not installed yet is read from there.
QList<ShippedFile> ShippedFiles(const QStringList& outputList, const LinePlaces& places,
                                const QString& sourceDir = QString());

// The icon of the program installed at `program` (an absolute host path), among `files`: an icon
// file (.svg, .png, .xpm) named like the program or its name without its last extension, those in
// icons/hicolor/<size>/apps/ first (scalable before the largest size); otherwise the icon a
// desktop entry among the files gives for that program (its Exec or TryExec names it): an icon
// file among the files by that name, or the absolute path it names. The installed path of the icon
// file; empty when the design ships none, or when `program` is no program (a document keeps the
// icon of its kind).
QString ProgramIcon(const QString& program, const QList<ShippedFile>& files);
