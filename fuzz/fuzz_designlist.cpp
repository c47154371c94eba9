// The design list import on arbitrary file bytes: no entry it takes holds a control character or
// is empty, a setup line is at most 255 characters, what it left out is said, and the entries
// written as a list file and imported again are the same entries.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/ControlText.h"
#include "base/TextFile.h"
#include "design/DesignList.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_designlist: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const QStringList fileLines = SplitTextLines(data);
  const ImportedDesignList list = ParseDesignList(fileLines);
  bool anyControl = false;
  for (const QString& line : fileLines) anyControl = anyControl || HasControlCharacter(line);
  for (const QString& entry : list.outputList) {
    Check(!entry.isEmpty(), "an empty entry");
    Check(!HasControlCharacter(entry), "an entry with a control character");
    Check(!entry.contains(QLatin1Char(';')), "an entry with its comment");
  }
  for (const QString& line : list.setupLines) Check(line.size() <= 255, "a setup line over 255 characters");
  if (!list.refusedText.isEmpty()) Check(anyControl, "a line left out without a control character");
  Check(!HasControlCharacter(QString(list.refusedText).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))),
        "the message about left-out lines holds a control character of a line");

  // Written as the designer writes a list file, without a setup block of its own, and read again.
  QStringList texts;
  for (qsizetype n = 0; n < list.outputList.size(); ++n) texts << QStringLiteral("item");
  const ImportedDesignList again = ParseDesignList(DesignListLines({}, list.outputList, texts));
  Check(again.outputList == list.outputList, "the entries change when written and imported again");
  Check(again.refusedText.isEmpty(), "an entry written is refused on import");
  return 0;
}
