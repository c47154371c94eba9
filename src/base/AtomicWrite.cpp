/*
 * Builds the hidden temporary name for a file and takes such a name apart again; both functions
 * must keep to the same pattern.
 */
#include "base/AtomicWrite.h"

#include <QRandomGenerator>

#include "base/TextFile.h"

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The longest name a temporary is made for whole: a Linux name holds 255 bytes.
constexpr qsizetype kLongestWholeName = 255 - 8;

template <typename Text>
void AppendRandomLetters(Text& text) {
  // The array's size counts its terminating NUL, hence the minus one: indexes run from 0 to 61.
  for (int i = 0; i < 6; ++i) text += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
}

}  // namespace

QString AtomicWriteTempName(const QString& name) {
  QString kept = name;
  while (EncodeText(kept).size() > kLongestWholeName) kept.chop(1);
  QString temp = QLatin1Char('.') + kept + QLatin1Char('.');
  QByteArray letters;
  AppendRandomLetters(letters);
  return temp + QString::fromLatin1(letters);
}

QString AtomicWriteTargetName(const QString& name) {
  // "." + the name + "." + six letters and digits.
  const qsizetype n = name.size();
  // The shortest match is nine characters: ".a.Ab3dE9" has its second dot at 9 - 7 = 2, and mid(1,
  // 1) returns "a".
  if (n < 9 || name.front() != QLatin1Char('.') || name[n - 7] != QLatin1Char('.')) return {};
  for (qsizetype i = n - 6; i < n; ++i) {
    const char16_t c = name[i].unicode();
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return {};
  }
  return name.mid(1, n - 8);
}
