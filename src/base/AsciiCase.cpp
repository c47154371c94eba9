/*
 * Runs the per-character folding over a by-value copy, so the caller's string stays as it was and
 * the length never changes.
 */
#include "base/AsciiCase.h"

QString AsciiLower(QString text) {
  for (QChar& c : text) c = QChar(AsciiLower(c.unicode()));
  return text;
}

QByteArray AsciiLower(QByteArray bytes) {
  for (char& c : bytes) c = AsciiLower(c);
  return bytes;
}

bool SameIgnoringAsciiCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!SameIgnoringAsciiCase(a[i], b[i])) return false;
  return true;
}
