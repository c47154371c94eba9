/*
 * Finds control characters in a text and spells them out for messages, leaving all other
 * characters as they are.
 */
#include "base/ControlText.h"

qsizetype ControlCharacterAt(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (IsControlCharacter(text[i])) return i;
  return -1;
}

QString VisibleControls(QStringView text) {
  // Most of the work is skipped for a text without controls, which comes back unchanged.
  if (!HasControlCharacter(text)) return text.toString();
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar c : text) {
    if (!IsControlCharacter(c)) {
      out += c;
      continue;
    }
    switch (c.unicode()) {
      case 0x00: out += QLatin1String("<NUL>"); break;
      case 0x09: out += QLatin1String("<TAB>"); break;
      case 0x0A: out += QLatin1String("<LF>"); break;
      case 0x0D: out += QLatin1String("<CR>"); break;
      default:
        // Two hexadecimal digits, padded and in capitals: U+0001 becomes "<01>" and U+001B becomes
        // "<1B>".
        out += QLatin1Char('<') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper() + QLatin1Char('>');
    }
  }
  return out;
}
