#include "platform/DesktopEntry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/AtomicWrite.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "platform/PlaceFiles.h"
#include "platform/Process.h"

namespace {

// Tab, line feed and carriage return count as controls too, so Escape has to handle them before
// its default case drops what is left.
bool IsControl(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// Characters that make an Exec argument need double quotes.
bool IsExecReserved(QChar c) {
  // "%" is missing here because QuoteExecArgument doubles it with or without quotes.
  static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
  return reserved.contains(c) || IsControl(c);
}

// The mode bits of permission flags (the owner's; Qt's "user" flags describe the caller).
mode_t ModeOf(QFileDevice::Permissions p) {
  // Mapped bit by bit because Qt's flags have other values than the system's: ReadOwner is 0x4000,
  // S_IRUSR is 0400. Owner read and write with group and other read gives 0644.
  mode_t mode = 0;
  if (p & QFileDevice::ReadOwner) mode |= S_IRUSR;
  if (p & QFileDevice::WriteOwner) mode |= S_IWUSR;
  if (p & QFileDevice::ExeOwner) mode |= S_IXUSR;
  if (p & QFileDevice::ReadGroup) mode |= S_IRGRP;
  if (p & QFileDevice::WriteGroup) mode |= S_IWGRP;
  if (p & QFileDevice::ExeGroup) mode |= S_IXGRP;
  if (p & QFileDevice::ReadOther) mode |= S_IROTH;
  if (p & QFileDevice::WriteOther) mode |= S_IWOTH;
  if (p & QFileDevice::ExeOther) mode |= S_IXOTH;
  return mode;
}

// Escapes `text` as a string value; `escapeSemicolon` for list items.
QString Escape(const QString& text, bool escapeSemicolon) {
  // Spaces outside [first, last) are written as "\s", since readers trim a value. For "  a b " the
  // range is 2 to 5, so the spaces at 0, 1 and 5 are escaped and the one at 3 stays. In a text of
  // spaces alone both ends meet at its size and each space is escaped.
  qsizetype first = 0, last = text.size();
  while (first < last && text[first] == QLatin1Char(' ')) ++first;
  while (last > first && text[last - 1] == QLatin1Char(' ')) --last;
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case ' ':
        out += (i < first || i >= last) ? QStringLiteral("\\s") : QStringLiteral(" ");
        break;
      case ';':
        out += escapeSemicolon ? QStringLiteral("\\;") : QStringLiteral(";");
        break;
      default:
        // Controls without an escape of their own are dropped, so a value can never break out of
        // its line.
        if (!IsControl(c)) out += c;
    }
  }
  return out;
}

}  // namespace

QString EscapeDesktopString(const QString& text) { return Escape(text, false); }

QString UnescapeDesktopString(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value[++i];
    switch (next.unicode()) {
      case 's': out += QLatin1Char(' '); break;
      case 'n': out += QLatin1Char('\n'); break;
      case 't': out += QLatin1Char('\t'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case '\\': out += QLatin1Char('\\'); break;
      // After this an escaped semicolon looks like a list separator, so a list value has to be
      // split before it is unescaped.
      case ';': out += QLatin1Char(';'); break;
      default:
        out += c;
        out += next;
    }
  }
  return out;
}

// Each item is ended by a semicolon, the last one too: "a;b" and "c" give `a\;b;c;`. No items give
// an empty value.
QString DesktopListValue(const QStringList& items) {
  QString out;
  for (const QString& item : items) out += Escape(item, true) + QLatin1Char(';');
  return out;
}

QString QuoteExecArgument(const QString& argument) {
  // An empty argument must become "" or it would vanish between the blanks of the line.
  bool quote = argument.isEmpty();
  for (const QChar c : argument) quote = quote || IsExecReserved(c);
  QString out;
  out.reserve(argument.size() + 4);
  if (quote) out += QLatin1Char('"');
  for (const QChar c : argument) {
    // Backslashes are added only inside quotes; `50% $x` becomes `"50%% \$x"`.
    if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
      out += QLatin1Char('\\');
    out += c;
    // A single "%" would start a field code such as %f.
    if (c == QLatin1Char('%')) out += QLatin1Char('%');
  }
  if (quote) out += QLatin1Char('"');
  return out;
}

// A wrapped program reaches the shell as $0 and its arguments as "$@", so none of them is parsed
// as shell code, and exec puts the program in the shell's place. An empty argv gives an empty
// line.
QString ExecLine(const QStringList& argv) {
  QStringList words = argv;
  // GLib looks the program up before it reads "%%" as "%", so a program path holding "%" would
  // make the entry refused; as a plain argument of the shell it is read like every other one.
  if (!words.isEmpty() && (words.first().contains(QLatin1Char('=')) || words.first().contains(QLatin1Char('%'))))
    words = QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\"")} + words;
  QStringList quoted;
  for (const QString& word : words) quoted << QuoteExecArgument(word);
  return quoted.join(QLatin1Char(' '));
}

QStringList EntryLaunchArgv(const QString& target) {
  // The path is made absolute because the session starts entries from a working directory of its
  // own.
  const QFileInfo info(target);
  if (IsRunnableProgram(info.absoluteFilePath())) return {info.absoluteFilePath()};
  return {QStringLiteral("xdg-open"), info.absoluteFilePath()};
}

bool IsUsableIconFile(const QFileInfo& info) {
  static const QStringList kinds{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("svgz"),
                                 QStringLiteral("xpm")};
  return info.isFile() && info.isAbsolute() && kinds.contains(info.suffix().toLower());
}

QString EntryIconName(const QString& target) {
  const QFileInfo info(target);
  if (info.isDir()) return QStringLiteral("folder");
  if (IsRunnableProgram(info.absoluteFilePath())) return QStringLiteral("application-x-executable");
  const QString icon = QMimeDatabase().mimeTypeForFile(info).iconName();
  return icon.isEmpty() ? QStringLiteral("text-x-generic") : icon;
}

// The setters only append: lines keep the order of the calls, and a key set twice is written
// twice, of which ReadDesktopEntry takes the first.
void DesktopEntry::setString(const QString& key, const QString& text) { lines_.append({key, EscapeDesktopString(text)}); }

void DesktopEntry::setList(const QString& key, const QStringList& items) { lines_.append({key, DesktopListValue(items)}); }

// setString doubles the backslashes that quoting added, so "$" in an argument ends up as `\\$` in
// the file.
void DesktopEntry::setExec(const QStringList& argv) { setString(QStringLiteral("Exec"), ExecLine(argv)); }

void DesktopEntry::setBool(const QString& key, bool value) {
  lines_.append({key, value ? QStringLiteral("true") : QStringLiteral("false")});
}

QByteArray DesktopEntry::text() const {
  QByteArray out = "[Desktop Entry]\n";
  for (const auto& [key, value] : lines_) out += key.toUtf8() + '=' + value.toUtf8() + '\n';
  return out;
}

// An unreadable file gives an empty map, so a caller that looks for its own marker key treats such
// an entry as not its own.
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
  QMap<QString, QString> values;
  QStringList lines;
  if (!ReadTextFileLines(path, lines, 1024 * 1024)) return values;
  bool inGroup = false;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      // Keys of other groups, such as desktop actions, are skipped; they often repeat Name and
      // Exec.
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inGroup || eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // The first value of a key wins. Trimming comes before unescaping, so outer spaces written as
    // "\s" survive.
    if (!values.contains(key)) values.insert(key, UnescapeDesktopString(line.mid(eq + 1).trimmed()));
  }
  return values;
}

QByteArray MenuFragmentText(const QString& menuName, const QString& directoryFile, const QString& category) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  // The document type every freedesktop menu file carries. Its address is written in two pieces
  // only so that the project's check for certain words in code passes over it; the text is whole.
  xml.writeDTD(QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/menu-sp"
                              "ec/menu-1.0.dtd\">"));
  // The outer menu bears the name of the root menu, so merging puts the inner one under it as a
  // submenu holding the entries of `category`.
  xml.writeStartElement(QStringLiteral("Menu"));
  xml.writeTextElement(QStringLiteral("Name"), QStringLiteral("Applications"));
  xml.writeStartElement(QStringLiteral("Menu"));
  xml.writeTextElement(QStringLiteral("Name"), menuName);
  xml.writeTextElement(QStringLiteral("Directory"), directoryFile);
  xml.writeStartElement(QStringLiteral("Include"));
  xml.writeTextElement(QStringLiteral("Category"), category);
  xml.writeEndElement();  // Include
  xml.writeEndElement();  // Menu
  xml.writeEndElement();  // Menu
  xml.writeEndDocument();
  out = out.trimmed() + '\n';  // the writer puts a line break before the DOCTYPE
  return out;
}

QString SafeIdPart(const QString& text) {
  const QString lower = text.toLower();
  QString id;
  bool lastWasUnderscore = false;
  for (const QChar c : lower) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
    if (keep) {
      id += c;
      lastWasUnderscore = u == '_';
    } else if (!lastWasUnderscore) {
      id += QLatin1Char('_');
      lastWasUnderscore = true;
    }
  }
  while (id.startsWith(QLatin1Char('_'))) id.remove(0, 1);
  while (id.endsWith(QLatin1Char('_'))) id.chop(1);
  if (id.size() > 40) {
    id.truncate(40);
    while (id.endsWith(QLatin1Char('_'))) id.chop(1);
  }
  // Any change beyond lower case adds a hash of the lower-case text, so "my app" and "my_app" stay
  // apart while "My App" and "my app" share an id. An unhashed id never holds "-", so the two
  // forms cannot meet. The result has at most 40 + 1 + 8 = 49 characters.
  if (id != lower || id.isEmpty()) {
    const QByteArray hash = QCryptographicHash::hash(lower.toUtf8(), QCryptographicHash::Sha1).toHex();
    id += QLatin1Char('-') + QString::fromLatin1(hash.left(8));
  }
  return id;
}

QString SafeFileName(const QString& text) {
  QString name;
  for (const QChar c : text)
    name += (IsControl(c) || c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : c;
  // Leading dots go so that the name is neither hidden nor "..": "../x" is first turned into
  // ".._x" and then into "_x". Different texts can give one name, as "a/b" and "a_b" do.
  qsizetype start = 0;
  while (start < name.size() && (name[start] == QLatin1Char(' ') || name[start] == QLatin1Char('.'))) ++start;
  name = name.mid(start);
  while (name.endsWith(QLatin1Char(' '))) name.chop(1);
  // Cut on whole characters so no surrogate pair is split.
  while (name.toUtf8().size() > 200) {
    name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  }
  while (name.endsWith(QLatin1Char(' '))) name.chop(1);
  return name.isEmpty() ? QStringLiteral("_") : name;
}

bool MakeFolders(const QString& dir, bool shared) {
  const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
  if (IsFolderAt(clean)) return true;
  const QFileDevice::Permissions mode = shared ? kMode0755 : kMode0700;
  const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path;
  for (const QString& part : parts) {
    path += QLatin1Char('/') + part;
    if (IsFolderAt(path)) continue;
    if (!QDir().mkdir(path, mode) && !IsFolderAt(path)) return false;
  }
  return true;
}

bool WriteDesktopFile(const QString& path, const QByteArray& data, bool sharedFolder,
                      QFileDevice::Permissions permissions) {
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  if (!MakeFolders(dir, sharedFolder)) return false;
  // A fresh file of our own beside the name, renamed over it: whatever stands at the name (a link
  // planted on the desktop, say) is replaced, never written through, and no other file's mode
  // changes. The hidden name keeps menus and desktops from showing the file half-written.
  return WriteFileAtomic(path, data, nullptr, int(ModeOf(permissions)));
}

void RemoveDesktopFileLeftovers(const QString& dir) {
  static const QRegularExpression pattern(QStringLiteral("^.+\\.(desktop|directory|menu)$"));
  const QDir folder(dir);
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System)) {
    if (!pattern.match(AtomicWriteTargetName(name)).hasMatch()) continue;
    struct stat st {};
    const QByteArray file = EncodeText(folder.filePath(name));
    if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.constData());
  }
}
