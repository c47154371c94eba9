#pragma once
// ICU's data library is half of a runtime (30 MB of 60). Qt asks ICU for collation, character set
// conversion, calendars and time zones, and case mapping; the names of currencies, languages,
// regions and units, the transliterators, the spelled-out numbers, the word-break dictionaries and
// the character names are ICU data nothing of Qt ever reads. A runtime keeps ICU's data library in
// place (same file, same size: the loader and ICU find what they expect) but with those items taken
// out of its table of contents and their bytes cleared, which then compress to nothing.
#include <QByteArray>
#include <QStringList>

// Whether ICU's data can be thinned for a program whose libraries call the ICU functions
// `icuImports` (the imported names that are ICU's, "ucol_open_72"): only when every one of them
// belongs to the families the kept data serves. A Qt that calls anything else keeps all of it.
bool IcuDataThinnable(const QStringList& icuImports);
// Whether the imported symbol `name` is an ICU function (ICU's names end in "_<major version>").
bool IsIcuSymbol(const QString& name);

enum class IcuThinned { Done, NothingToDrop, NotIcuData };
// Takes the items nothing reads out of the ICU common data found in `data` (the whole data
// library): the table of contents lists the rest, in their order and at their places, and the
// bytes of the items taken out become zeros. Data already thinned is left as it is.
IcuThinned ThinIcuData(uchar* data, qint64 size);
// Writes the thinned data of the ICU data library `source` over its copy, the open file `out`
// (left as copied when there is nothing to take out); false when it cannot be read or written.
bool ThinIcuDataCopy(const QString& source, int out);
