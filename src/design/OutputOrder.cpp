#include "design/OutputOrder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/TextTrim.h"
#include "core/OutputLine.h"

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

// Appends the key whose plain byte comparison (memcmp) gives the order above: the ranks, three
// bytes each, most significant first (every rank is below 2^18); three zero bytes that end them
// (every rank is above 0, so a text sorts before its own continuations); then the case-folded
// text, two bytes a character. Bytes rather than 32-bit units: lines of one design share long
// beginnings ("-data\\sub12\\"), and comparing those with memcmp, in keys packed side by side,
// keeps a large list's sort from slowing down more than its size grows.
// The rank of one character; 0 for a combining mark, which is not ranked.
char32_t RankOf(QChar c) {
  const char16_t u = c.unicode();
  if (u <= 0x20) return kBlankRank + u;
  if (u < 0x80 && kPunctuation.rank[u]) return kPunctuation.rank[u];
  if (c.isDigit()) return kDigitRank + char32_t(c.digitValue());
  if (c.isLetter()) return kLetterRank + LetterBase(c);
  if (c.isMark()) return 0;
  return kOtherRank + u;
}

// Ranks of the ASCII characters, taken once: nearly every character of a design is one.
struct AsciiRanks {
  char32_t rank[128];
  AsciiRanks() {
    for (char16_t u = 0; u < 128; ++u) rank[u] = RankOf(QChar(u));
  }
};

void AppendSortKey(std::string& key, const QString& text) {
  static const AsciiRanks ascii;
  const size_t start = key.size();
  key.resize(start + size_t(text.size()) * 5 + 3);
  char* out = key.data() + start;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const char32_t rank = u < 0x80 ? ascii.rank[u] : RankOf(c);
    if (rank == 0) continue;
    *out++ = char(rank >> 16);
    *out++ = char((rank >> 8) & 0xFF);
    *out++ = char(rank & 0xFF);
  }
  for (int i = 0; i < 3; ++i) *out++ = 0;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const char16_t folded = u < 0x80 ? char16_t(u >= 'A' && u <= 'Z' ? u + 32 : u) : c.toCaseFolded().unicode();
    *out++ = char(folded >> 8);
    *out++ = char(folded & 0xFF);
  }
  key.resize(size_t(out - key.data()));
}

std::string SortKey(const QString& text) {
  std::string key;
  AppendSortKey(key, text);
  return key;
}

// The group item text for an icon line: its file name, without any folder or drive part, with
// blanks for dots.
QString ItemTextFor(const OutputLine& line) {
  const QString& path = line.name;
  const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')),
                                  path.lastIndexOf(QLatin1Char(':'))});
  return path.mid(cut + 1).replace(QLatin1Char('.'), QLatin1Char(' '));
}

qsizetype IndexOfNoCase(const QStringList& list, const QString& entry) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].compare(entry, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The installer's own line: the icon line of SETUP.EXE in the top folder, whatever the letter
// case, item text or desktop mark the author gave it ("+Setup.exe,Uninstall XTerm^").
qsizetype IndexOfInstallerLine(const QStringList& list) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Most lines are told apart without taking them apart.
    if (!list[i].startsWith(QLatin1Char('+')) || !list[i].contains(QLatin1String("SETUP.EXE"), Qt::CaseInsensitive))
      continue;
    const OutputLine line = ParseOutputLine(list[i]);
    QString name = line.name;
    if (!line.hasComma && name.endsWith(QLatin1Char('^'))) name.chop(1);
    if (line.isIcon() && TrimBlanksAndControls(name).compare(QLatin1String("SETUP.EXE"), Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

}  // namespace

QString CutAtLastDot(const QString& text) {
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? text : text.left(dot);
}

bool OutputListLess(const QString& a, const QString& b) { return SortKey(a) < SortKey(b); }

QStringList SortOutputList(const QStringList& list) {
  // All keys in one buffer, sorted through small references to them; equal keys keep their list
  // order by their index.
  std::string keys;
  qsizetype chars = 0;
  for (const QString& line : list) chars += line.size();
  keys.reserve(size_t(chars) * 5 + size_t(list.size()) * 3);
  struct KeyRef {
    size_t offset, size;
    qsizetype index;
  };
  std::vector<KeyRef> refs;
  refs.reserve(size_t(list.size()));
  for (qsizetype i = 0; i < list.size(); ++i) {
    const size_t offset = keys.size();
    AppendSortKey(keys, list[i]);
    refs.push_back({offset, keys.size() - offset, i});
  }
  const char* base = keys.data();
  std::sort(refs.begin(), refs.end(), [base](const KeyRef& x, const KeyRef& y) {
    const int c = std::memcmp(base + x.offset, base + y.offset, std::min(x.size, y.size));
    if (c != 0) return c < 0;
    if (x.size != y.size) return x.size < y.size;
    return x.index < y.index;
  });
  QStringList sorted;
  sorted.reserve(list.size());
  for (const KeyRef& k : refs) sorted.append(list[k.index]);
  return sorted;
}

OrderedOutputList OrderOutputList(const QStringList& input) {
  OrderedOutputList out;
  QStringList& list = out.list;
  list = SortOutputList(input);

  // The installer's own two lines come first, added when missing.
  const auto placeAt = [&list](const QString& line, qsizetype position) {
    const qsizetype found = position == 0 ? IndexOfInstallerLine(list) : IndexOfNoCase(list, line);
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
    if (!IsUnnamedIconLine(before) || !IsUnnamedIconLine(entry) || CutAtLastDot(before) != CutAtLastDot(entry)) continue;
    list[i] = entry + QLatin1Char(',') + ItemTextFor(ParseOutputLine(entry));
    out.corrected.append(int(i));
    out.conflictLog += QString::number(i) + QStringLiteral("  ") + list[i - 1] + QStringLiteral(" <--> ") + list[i] +
                       QStringLiteral("\r\n");
  }
  return out;
}

QString IconConflictReport(const QString& conflictLog) {
  return QStringLiteral("\r\nCheck (corrected) icon name conflicts:\r\n\r\n") + conflictLog;
}
