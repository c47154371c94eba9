// Drives the setup data parser with arbitrary file bytes: splitting into lines, parsing, and the
// round trips the designer relies on (bytes read as text and written back, lines written and read
// back, scrambling undone, a parsed design written as a file image and parsed again gives the same
// design, any entry saved and loaded keeps its bytes).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/SetupData.h"
#include "base/TextFile.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_setupdata: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
  Check(EncodeText(DecodeText(data)) == data, "bytes change when read as text and written back");
  const QStringList lines = SplitTextLines(data);
  Check(SplitTextLines(JoinTextLines(lines)) == lines, "lines change when written and read back");

  const ParsedSetup parsed = ParseSetupLines(lines);
  for (const QString& entry : parsed.outputList) {
    const QString masked = UnmaskText(entry);
    Check(UnmaskText(masked) == entry, "scrambling is not undone by scrambling again");
    Check(CleanListLine(entry) == entry, "an entry is not clean");
  }
  // Printable text stays printable when scrambled, so a scrambled entry stays one line.
  const QString text = DecodeText(data);
  const QString masked = UnmaskText(text);
  Check(masked.size() == text.size(), "scrambling changes the length");
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].unicode() >= 0x20) Check(masked[i].unicode() >= 0x20, "a printable character scrambles into a control one");

  // Any entry a design may hold (the input's text as one clean line, without the two characters a
  // file line cannot keep) comes back from a save and a load with its bytes.
  QString entry = CleanListLine(text);
  entry.remove(QChar(0x18));
  entry.remove(QChar(0x1F));
  if (CleanListLine(entry) == entry && DecodeText(EncodeText(entry)) == entry) {
    const ParsedSetup back = ParseSetupLines(SplitTextLines(SetupFileBytes({QStringLiteral("[main]")}, {entry})));
    Check(back.good && back.outputList.size() == 1, "a saved entry does not load as one entry");
    Check(EncodeText(back.outputList.value(0)) == EncodeText(entry), "an entry's bytes change when saved and loaded");
  }

  if (parsed.good) {
    const QStringList image = BuildSetupImage(parsed.setupLines, parsed.outputList);
    const ParsedSetup again = ParseSetupLines(SplitTextLines(JoinTextLines(image)));
    Check(again.good, "a written design does not parse");
    Check(again.setupLines == parsed.setupLines, "setup lines change when written and read back");
    Check(again.outputList == parsed.outputList, "the output list changes when written and read back");
  }
  return 0;
}
