/*
 * Reads, replaces and chooses the code that starts an output list line; only a code beginning with
 * a backslash may take two characters.
 */
#include "design/DoWhat.h"

QString DoWhatItemCode(const QString& itemText) { return itemText.left(2).remove(QLatin1Char(' ')); }

int DoWhatItemIndex(const QString& line) {
  // An empty code would match the first item in startsWith and give 0.
  if (line.isEmpty()) return -1;
  const QString code = line.startsWith(QLatin1Char('\\')) ? line.left(2) : line.left(1);
  for (size_t i = 0; i < kDoWhatItems.size(); ++i)
    if (kDoWhatItems[i].startsWith(code)) return int(i);
  return -1;
}

QString SwapDoWhatCode(const QString& line, const QString& code) {
  if (line.size() < 2) return code;
  // A backslash before any other character counts as a one-character code: "\abc" with the code
  // "-" becomes "-abc".
  const bool twoChars = line[0] == QLatin1Char('\\') &&
                        (line[1] == QLatin1Char('*') || line[1] == QLatin1Char('.') || line[1] == QLatin1Char('\\'));
  return code + line.mid(twoChars ? 2 : 1);
}

QString DoWhatForFile(const QString& name, const QString& groupIconExts) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QStringLiteral("-");
  // The comma closes the extension, so ".HTM" does not match "*.HTML,".
  const QString needle = name.mid(dot).toUpper() + QLatin1Char(',');
  return groupIconExts.toUpper().contains(needle) ? QStringLiteral("+") : QStringLiteral("-");
}

QString DoWhatForFile(const QString& name, const QString& groupIconExts, bool program) {
  if (program && DoWhatForFile(QStringLiteral(".EXE"), groupIconExts) == QLatin1String("+")) return QStringLiteral("+");
  return DoWhatForFile(name, groupIconExts);
}
