#include "platform/IniProfile.h"
#include "platform/PlaceFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <limits>
#include <vector>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"

namespace {

// One line of the text: its content is [begin, end), the next line starts at `next`.
struct Line {
  qsizetype begin, end, next;
};

qsizetype FirstLineStart(const QByteArray& data) { return data.startsWith("\xEF\xBB\xBF") ? 3 : 0; }

// The line that starts at `start` (below the text's size). Lines are walked one at a time: a
// settings file may hold a hundred thousand of them.
Line LineAt(const QByteArray& data, qsizetype start) {
  const qsizetype n = data.size();
  const char* p = data.constData();
  qsizetype end = start;
  while (end < n && p[end] != '\r' && p[end] != '\n') ++end;
  if (end == n) return {start, n, n};
  return {start, end, p[end] == '\r' && end + 1 < n && p[end + 1] == '\n' ? end + 2 : end + 1};
}

std::vector<Line> SplitLines(const QByteArray& data) {
  std::vector<Line> lines;
  for (qsizetype at = FirstLineStart(data); at < data.size(); at = lines.back().next) lines.push_back(LineAt(data, at));
  return lines;
}

bool IsBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

QString TrimBlanks(QStringView s) {
  qsizetype from = 0, to = s.size();
  while (from < to && IsBlank(s[from])) ++from;
  while (to > from && IsBlank(s[to - 1])) --to;
  return s.mid(from, to - from).toString();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What a line is to the reader.
struct Parsed {
  enum Kind { Other, Section, Key } kind = Other;
  QString name;   // section or key name, trimmed
  QString value;  // a key's value, trimmed
  bool blank = false;
};

Parsed ParseLine(const QByteArray& data, const Line& line) {
  const QString text = DecodeText(QByteArrayView(data.constData() + line.begin, line.end - line.begin));
  const QString trimmed = TrimBlanks(text);
  Parsed p;
  p.blank = trimmed.isEmpty();
  if (trimmed.startsWith(QLatin1Char('['))) {
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
    if (close > 0) {
      p.kind = Parsed::Section;
      p.name = TrimBlanks(QStringView(trimmed).mid(1, close - 1));
      return p;
    }
  }
  const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
  if (eq >= 0) {
    p.kind = Parsed::Key;
    p.name = TrimBlanks(QStringView(trimmed).left(eq));
    p.value = TrimBlanks(QStringView(trimmed).mid(eq + 1));
  }
  return p;
}

bool HasLineBreak(const QString& s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); }

// A missing file reads as empty; `readable` is false when it exists but cannot be read.
QByteArray ReadAll(const QString& path, bool* readable) {
  QByteArray data;
  *readable = !ExistsAt(HostPath(path)) || ReadFileBytes(path, data);
  return data;
}

}  // namespace

std::vector<std::optional<QString>> IniFindValues(const QByteArray& data, const QString& section,
                                                 const QStringList& keys) {
  std::vector<std::optional<QString>> values(size_t(keys.size()));
  QStringList wanted;
  for (const QString& key : keys) wanted.append(TrimBlanks(key));
  const QString sectionName = TrimBlanks(section);
  // One pass: the first section of that name, then its key lines until the next section header or
  // until every key has its value. Only a line's name is decoded; a value only when it is taken.
  bool inSection = false;
  size_t open = values.size();
  for (qsizetype at = FirstLineStart(data); at < data.size() && open > 0;) {
    const Line line = LineAt(data, at);
    at = line.next;
    qsizetype first = line.begin;
    while (first < line.end && IsBlank(QLatin1Char(data[first]))) ++first;
    if (first < line.end && data[first] == '[') {
      const Parsed p = ParseLine(data, line);
      if (p.kind == Parsed::Section) {
        if (inSection) break;
        inSection = SameName(p.name, sectionName);
        continue;
      }
    }
    if (!inSection) continue;
    const char* eq = static_cast<const char*>(memchr(data.constData() + first, '=', size_t(line.end - first)));
    if (!eq) continue;
    const QString name = TrimBlanks(DecodeText(QByteArrayView(data.constData() + first, eq - (data.constData() + first))));
    for (qsizetype k = 0; k < wanted.size(); ++k) {
      if (values[size_t(k)] || !SameName(name, wanted[k])) continue;
      const qsizetype valueBegin = eq + 1 - data.constData();
      QString value = TrimBlanks(DecodeText(QByteArrayView(data.constData() + valueBegin, line.end - valueBegin)));
      if (value.size() > kIniMaxValueChars) {
        qsizetype cut = kIniMaxValueChars;
        if (value[cut - 1].isHighSurrogate()) --cut;  // never half a character
        value.truncate(cut);
      }
      values[size_t(k)] = value;
      --open;
    }
  }
  return values;
}

std::optional<QString> IniFindValue(const QByteArray& data, const QString& section, const QString& key) {
  return IniFindValues(data, section, {key}).front();
}

std::vector<IniKeyLine> IniKeyLines(const QByteArray& data) {
  std::vector<IniKeyLine> keys;
  QString section;
  for (const Line& line : SplitLines(data)) {
    const Parsed p = ParseLine(data, line);
    if (p.kind == Parsed::Section) section = p.name;
    else if (p.kind == Parsed::Key) keys.push_back({section, p.name});
  }
  return keys;
}

std::optional<QByteArray> IniSetValue(const QByteArray& data, const QString& section, const QString& key,
                                      const QString& value) {
  const QString sec = TrimBlanks(section);
  const QString k = TrimBlanks(key);
  if (sec.isEmpty() || k.isEmpty() || HasLineBreak(sec) || HasLineBreak(k) || HasLineBreak(value) ||
      k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')))
    return std::nullopt;
  const QByteArray entry = EncodeText(k + QLatin1Char('=') + value) + "\r\n";
  // One walk: the first section of that name and its lines up to the next section header.
  QByteArray out = data;
  std::optional<Line> lastFilled;  // the header, then the section's last non-empty line
  bool inSection = false, lastBlank = true;
  for (qsizetype at = FirstLineStart(data); at < data.size();) {
    const Line line = LineAt(data, at);
    at = line.next;
    const Parsed p = ParseLine(data, line);
    lastBlank = p.blank;
    if (p.kind == Parsed::Section) {
      if (inSection) break;
      if (SameName(p.name, sec)) {
        inSection = true;
        lastFilled = line;
      }
      continue;
    }
    if (!inSection) continue;
    if (p.kind == Parsed::Key && SameName(p.name, k)) {
      out.replace(line.begin, line.next - line.begin, entry);
      return out;
    }
    if (!p.blank) lastFilled = line;
  }
  if (!lastFilled) {
    const bool endsWithBreak = data.endsWith('\n') || data.endsWith('\r');
    if (!data.isEmpty() && !endsWithBreak) out += "\r\n";
    // An empty line sets the new section apart, unless the file already ends with one.
    if (!lastBlank) out += "\r\n";
    out += "[" + EncodeText(sec) + "]\r\n" + entry;
    return out;
  }
  const Line& after = *lastFilled;
  // The last line of a file may lack its line end; it gets one before the new line.
  const QByteArray insert = after.next == after.end ? "\r\n" + entry : entry;
  out.insert(after.next, insert);
  return out;
}

int IniTextToInt(const QString& text, int def) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (text.mid(i, 1) == QLatin1String("$")) {
    base = 16;
    i += 1;
  } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return def;
  qint64 magnitude = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return def;
    magnitude = magnitude * base + digit;
    if (magnitude > qint64(1) << 31) return def;
  }
  const qint64 value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return def;
  return int(value);
}

QString IniProfile::readString(const QString& section, const QString& key, const QString& def) const {
  bool readable = false;
  const QByteArray data = ReadAll(path_, &readable);
  return IniFindValue(data, section, key).value_or(def);
}

int IniProfile::readInteger(const QString& section, const QString& key, int def) const {
  const QString value = readString(section, key, QString());
  return IniTextToInt(value, def);
}

bool IniProfile::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

Outcome IniProfile::writeString(const QString& section, const QString& key, const QString& value) const {
  bool readable = false;
  const QString target = HostPath(path_);
  const QByteArray data = ReadAll(target, &readable);
  if (!readable) return Outcome::Failed(QStringLiteral("cannot read ") + target);
  const auto changed = IniSetValue(data, section, key, value);
  if (!changed) return Outcome::Failed(QStringLiteral("a line break, an empty name or a key with \"=\" cannot be written"));
  if (*changed == data) return {};
  QString error;
  if (!WriteFileAtomic(target, *changed, &error)) return Outcome::Failed(error);
  return {};
}
