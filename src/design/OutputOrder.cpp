#include "design/OutputOrder.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// The order is that of a sorted list box of the old platform, alphabetical without regard to
// case, made exact so that a design sorts the same everywhere (no locale is consulted):
//   1. blanks and control characters, by code;
//   2. ASCII punctuation in the platform's string-sort order:
//        ' - ! " # $ % & ( ) * , . / : ; ? @ [ \ ] ^ _ ` { | } ~ + < = >
//      so every punctuation character ranks before every digit and letter, and the hyphen
//      counts like any other character (it is a do-what code, not a word joiner);
//   3. other characters that are neither letters nor digits, by code;
//   4. decimal digits, by value, one character at a time ("file10" before "file2");
//   5. letters without regard to case or accents ("a", "A", "\u00e1" rank alike).
// Combining marks are not ranked. Texts equal so far are told apart by their case-folded
// characters (so "e" before "\u00e9"); texts that differ only in case keep their list order.
namespace {

constexpr char kPunctuationOrder[] = "'-!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

constexpr char32_t kBlankRank = 0x100;
constexpr char32_t kPunctuationRank = 0x1000;
constexpr char32_t kOtherRank = 0x10000;
constexpr char32_t kDigitRank = 0x20000;
constexpr char32_t kLetterRank = 0x30000;

struct PunctuationTable {
  char32_t rank[128] = {};
  constexpr PunctuationTable() {
    for (int i = 0; kPunctuationOrder[i]; ++i) rank[int(kPunctuationOrder[i])] = kPunctuationRank + char32_t(i);
  }
};
constexpr PunctuationTable kPunctuation;

char16_t LetterBase(QChar c) {
  if (c.unicode() < 0x80) return c.toLower().unicode();
  if (c.decompositionTag() == QChar::Canonical) {
    const QString d = c.decomposition();
    if (!d.isEmpty() && d[0].isLetter()) c = d[0];
  }
  return c.toCaseFolded().unicode();
}

// The key whose plain comparison gives the order above: the ranks, a 0 that ends them (every
// rank is above 0, so a text sorts before its own continuations), then the case-folded text.
std::u32string SortKey(const QString& text) {
  std::u32string key;
  key.reserve(size_t(text.size()) * 2 + 1);
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u <= 0x20)
      key.push_back(kBlankRank + u);
    else if (u < 0x80 && kPunctuation.rank[u])
      key.push_back(kPunctuation.rank[u]);
    else if (c.isDigit())
      key.push_back(kDigitRank + char32_t(c.digitValue()));
    else if (c.isLetter())
      key.push_back(kLetterRank + LetterBase(c));
    else if (c.isMark())
      continue;
    else
      key.push_back(kOtherRank + u);
  }
  key.push_back(0);
  for (QChar c : text) key.push_back(c.unicode() < 0x80 ? c.toLower().unicode() : c.toCaseFolded().unicode());
  return key;
}

bool IsIconLine(const QString& entry) { return entry.startsWith(QLatin1Char('+')) && !entry.contains(QLatin1Char(',')); }

// The group item text for an icon line: its file name, without any folder or drive part, with
// blanks for dots.
QString ItemTextFor(const QString& entry) {
  const QString path = entry.mid(1);
  const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')),
                                  path.lastIndexOf(QLatin1Char(':'))});
  return path.mid(cut + 1).replace(QLatin1Char('.'), QLatin1Char(' '));
}

qsizetype IndexOfNoCase(const QStringList& list, const QString& entry) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].compare(entry, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

QString CutAtLastDot(const QString& text) {
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? text : text.left(dot);
}

bool OutputListLess(const QString& a, const QString& b) { return SortKey(a) < SortKey(b); }

QStringList SortOutputList(const QStringList& list) {
  std::vector<std::pair<std::u32string, qsizetype>> keyed;
  keyed.reserve(size_t(list.size()));
  for (qsizetype i = 0; i < list.size(); ++i) keyed.emplace_back(SortKey(list[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  QStringList sorted;
  sorted.reserve(list.size());
  for (const auto& k : keyed) sorted.append(list[k.second]);
  return sorted;
}

OrderedOutputList OrderOutputList(const QStringList& input) {
  OrderedOutputList out;
  QStringList& list = out.list;
  list = SortOutputList(input);

  // The installer's own two lines come first, added when missing.
  const auto placeAt = [&list](const QString& line, qsizetype position) {
    const qsizetype found = IndexOfNoCase(list, line);
    if (found < 0)
      list.insert(position, line);
    else if (found > position)
      list.move(found, position);
  };
  placeAt(QStringLiteral("+SETUP.EXE"), 0);
  placeAt(QStringLiteral("-SETDATA.EZZ"), 1);

  for (qsizetype i = 1; i < list.size(); ++i) {
    const QString& before = list[i - 1];
    const QString& entry = list[i];
    if (!IsIconLine(before) || !IsIconLine(entry) || CutAtLastDot(before) != CutAtLastDot(entry)) continue;
    list[i] = entry + QLatin1Char(',') + ItemTextFor(entry);
    out.corrected.append(int(i));
    out.conflictLog += QString::number(i) + QStringLiteral("  ") + list[i - 1] + QStringLiteral(" <--> ") + list[i] +
                       QStringLiteral("\r\n");
  }
  return out;
}

QString IconConflictReport(const QString& conflictLog) {
  return QStringLiteral("\r\nCheck (corrected) icon name conflicts:\r\n\r\n") + conflictLog;
}
