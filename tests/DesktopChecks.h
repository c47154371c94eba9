#pragma once
// Checks of the freedesktop files the program writes, made independently of the code that writes
// them: desktop-file-validate, GLib's launcher, a strict reader of Exec lines, the structure of
// menu fragments and shellcheck for scripts.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QXmlStreamReader>

#include <optional>

namespace desktop_checks {

// Output of a checker tool run on `file`; nullopt (and a test failure) when the tool is missing.
struct ToolResult {
  int exitCode = -1;
  QString output;
};
inline std::optional<ToolResult> RunTool(const QString& tool, const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) {
    ADD_FAILURE() << tool.toStdString() << " is not installed (scripts/deps.sh installs it)";
    return std::nullopt;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  process.waitForFinished(30000);
  return ToolResult{process.exitCode(), QString::fromUtf8(process.readAll())};
}

// desktop-file-validate passes the file (hints and warnings allowed, errors not).
inline ::testing::AssertionResult PassesDesktopFileValidate(const QString& file) {
  const auto result = RunTool(QStringLiteral("desktop-file-validate"), {file});
  if (!result) return ::testing::AssertionFailure() << "no validator";
  if (result->exitCode != 0 || result->output.contains(QLatin1String("error:")))
    return ::testing::AssertionFailure() << result->output.toStdString();
  return ::testing::AssertionSuccess();
}

// SC2016 (an expression in single quotes does not expand) is left out: the paths in our scripts
// are single-quoted precisely so that a "$" or a backquote in them stays a plain character.
inline ::testing::AssertionResult PassesShellcheck(const QString& file) {
  const auto result =
      RunTool(QStringLiteral("shellcheck"), {QStringLiteral("--shell=sh"), QStringLiteral("--exclude=SC2016"), file});
  if (!result) return ::testing::AssertionFailure() << "no shellcheck";
  if (result->exitCode != 0) return ::testing::AssertionFailure() << result->output.toStdString();
  return ::testing::AssertionSuccess();
}

// Starts a desktop entry as GLib's menus and launchers do (`gio launch`, no session needed) and
// waits up to 5 s for `outFile`, which the started program writes: its content, or nullopt when
// it never came (the entry was refused or started something else).
inline std::optional<QByteArray> LaunchWithGio(const QString& desktopFile, const QString& outFile) {
  QFile::remove(outFile);
  QProcess gio;
  gio.setProcessChannelMode(QProcess::ForwardedChannels);
  gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), desktopFile});
  if (!gio.waitForFinished(10000)) return std::nullopt;
  QElapsedTimer wait;
  wait.start();
  while (!QFile::exists(outFile) && wait.elapsed() < 5000) QThread::msleep(20);
  QFile file(outFile);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The string escapes of a desktop entry value.
inline QString UnescapeValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const QChar c = value[++i];
    if (c == QLatin1Char('s')) out += QLatin1Char(' ');
    else if (c == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (c == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (c == QLatin1Char('r')) out += QLatin1Char('\r');
    else if (c == QLatin1Char('\\')) out += QLatin1Char('\\');
    else out += QLatin1Char('\\') + QString(c);
  }
  return out;
}

// The arguments of an Exec value as written in the file, read by the Desktop Entry rules and
// strictly: a reserved character outside quotes, an unescaped "$" or backquote or an unknown
// escape inside them, an unclosed quote or a field code makes it nullopt.
inline std::optional<QStringList> ParseExec(const QString& fileValue) {
  static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
  const QString line = UnescapeValue(fileValue);
  QStringList args;
  QString word;
  bool inWord = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QLatin1Char(' ')) {
      if (inWord) args << word;
      word.clear();
      inWord = false;
    } else if (c == QLatin1Char('"')) {
      inWord = true;
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;
        const QChar q = line[i];
        if (q == QLatin1Char('"')) break;
        if (q == QLatin1Char('\\')) {
          if (i + 1 >= line.size()) return std::nullopt;
          const QChar e = line[++i];
          if (!QStringLiteral("\"`$\\").contains(e)) return std::nullopt;
          word += e;
        } else if (q == QLatin1Char('`') || q == QLatin1Char('$')) {
          return std::nullopt;  // must be escaped inside quotes
        } else {
          word += q;
        }
      }
    } else if (reserved.contains(c)) {
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) args << word;
  for (QString& arg : args) {
    QString out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
      if (arg[i] != QLatin1Char('%')) {
        out += arg[i];
        continue;
      }
      if (i + 1 >= arg.size() || arg[i + 1] != QLatin1Char('%')) return std::nullopt;  // a field code
      out += QLatin1Char('%');
      ++i;
    }
    arg = out;
  }
  return args;
}

// The arguments a parsed Exec starts the program with: a program path that Exec cannot hold as its
// first word goes through `/bin/sh -c 'exec "$0" "$@"'`, which runs its arguments as they are.
inline std::optional<QStringList> ProgramArgv(std::optional<QStringList> exec) {
  const QStringList shell{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\"")};
  if (exec && exec->size() > 3 && exec->mid(0, 3) == shell) *exec = exec->mid(3);
  return exec;
}

// The raw value of `key` in the [Desktop Entry] group of a file (no unescaping).
inline QString RawValue(const QByteArray& text, const QString& key) {
  bool inGroup = false;
  for (const QByteArray& raw : text.split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith(QLatin1Char('['))) inGroup = line == QLatin1String("[Desktop Entry]");
    else if (inGroup && line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  }
  return {};
}

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The submenu a menu fragment adds, read with an XML parser.
struct MenuFragment {
  bool wellFormed = false;
  bool hasDoctype = false;
  QString rootName;      // Name of the outer Menu (must be Applications)
  QString menuName;      // Name of the submenu
  QString directory;     // its Directory
  QStringList categories;  // the Category elements of its Include
  int submenus = 0;
};
inline MenuFragment ReadMenuFragment(const QString& path) {
  MenuFragment menu;
  QXmlStreamReader xml(ReadAll(path));
  QStringList stack;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isDTD()) menu.hasDoctype = xml.dtdName() == QLatin1String("Menu") &&
                                       xml.dtdPublicId() == QLatin1String("-//freedesktop//DTD Menu 1.0//EN");
    if (xml.isStartElement()) {
      const QString name = xml.name().toString();
      if (stack.isEmpty() && name != QLatin1String("Menu")) return menu;
      if (name == QLatin1String("Menu") && stack.size() == 1) ++menu.submenus;
      stack << name;
    } else if (xml.isEndElement()) {
      stack.removeLast();
    } else if (xml.isCharacters() && !xml.isWhitespace()) {
      const QString text = xml.text().toString();
      const QString path = stack.join(QLatin1Char('/'));
      if (path == QLatin1String("Menu/Name")) menu.rootName = text;
      else if (path == QLatin1String("Menu/Menu/Name")) menu.menuName = text;
      else if (path == QLatin1String("Menu/Menu/Directory")) menu.directory = text;
      else if (path == QLatin1String("Menu/Menu/Include/Category")) menu.categories << text;
    }
  }
  menu.wellFormed = !xml.hasError();
  return menu;
}

}  // namespace desktop_checks
