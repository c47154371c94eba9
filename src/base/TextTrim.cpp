/*
 * Empty or all-blank text makes the two indexes meet, so trimming gives an empty string;
 * IsBlankText is true for both.
 */
#include "base/TextTrim.h"

QString TrimBlanksAndControls(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

bool IsBlankText(const QString& text) {
  for (QChar c : text)
    if (!IsBlankOrControl(c)) return false;
  return true;
}
