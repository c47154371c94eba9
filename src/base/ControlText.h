#pragma once
// Control characters in names and lines. No name a run makes, reads or deletes holds one: a NUL
// ends the name where the system reads it (so "..<NUL>x" passes every ".." check and climbs), and
// a line break splits the lists the zip program and the report log read. Every reader of a line
// that becomes a path (a design's output list, a design list file, an answer file, a journal)
// refuses such a line where it reads it, by this one rule.
#include <QString>
#include <QStringView>

// NUL to U+001F and DEL: the characters of the byte range that every tool reads as control. The
// other Unicode controls (C1: U+0080 to U+009F, as UTF-8 two bytes without a NUL) are text in
// names as the system and the program keep them.
inline bool IsControlCharacter(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || u == 0x7F;
}

// The position of the first control character in `text`, or -1 when it holds none.
qsizetype ControlCharacterAt(QStringView text);
inline bool HasControlCharacter(QStringView text) { return ControlCharacterAt(text) >= 0; }

// `text` with each control character written as "<NUL>", "<TAB>", "<LF>", "<CR>" or "<XX>" (its
// code in hexadecimal), so a message can show the line it names.
QString VisibleControls(QStringView text);
