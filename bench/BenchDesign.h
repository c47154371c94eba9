#pragma once
// A large design for the benchmarks: the built-in setup lines and an output list of `lines` lines,
// files in folders of a hundred with their folder lines, saved in `folder`.
#include <QDir>
#include <QStringList>

#include "base/TextFile.h"
#include "core/SetupData.h"
#include "platform/PlaceFiles.h"

inline bool WriteLargeDesign(const QString& folder, int lines) {
  QStringList list = BuiltInOutputList();
  for (int i = 0; list.size() < lines; ++i)
    list << QStringLiteral("-data\\sub%1\\file%2.dat").arg(i / 100).arg(i) << QStringLiteral("\\.data\\sub%1").arg(i);
  list = list.mid(0, lines);
  return WriteFileAtomic(QDir(folder).filePath(kSetupFileName), JoinTextLines(BuildSetupImage(BuiltInSetupLines(), list)));
}
