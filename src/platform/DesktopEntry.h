#pragma once
// Writing and reading freedesktop desktop entries (.desktop, .directory) and menu fragments
// (.menu): the value escapes, the quoting of Exec lines, names for files and ids made from any
// text a design or a user types, and atomic writes.
#include <QByteArray>
#include <QFileDevice>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>

// The string escapes of a value: "\" as "\\", line feed, tab and carriage return as "\n", "\t",
// "\r", a blank at either end as "\s" (readers drop blanks there). Other control characters are
// dropped: no value may hold them.
QString EscapeDesktopString(const QString& text);
// Reads the escapes of EscapeDesktopString back ("\;" too, as ";"); an unknown escape is kept.
QString UnescapeDesktopString(const QString& value);
// A list value: each item escaped, with ";" as "\;", and ended by ";".
QString DesktopListValue(const QStringList& items);

// One argument of an Exec line, before the string escapes: in double quotes (with "\" before
// `"`, backquote, "$" and "\") when it is empty or holds a blank or another reserved character;
// every "%" doubled so that no field code can come from it.
QString QuoteExecArgument(const QString& argument);
// The Exec line of a command, before the string escapes: the quoted arguments joined by blanks.
// A program path holding "=" (which Exec does not allow there) or "%" (which GLib looks up
// before reading "%%" back) is run through /bin/sh, which gets it as a plain argument.
QString ExecLine(const QStringList& argv);

// The argument vector an entry starts `target` (an existing absolute path) with: the file itself
// when the system can run it (executable, and a binary or a "#!" script), otherwise xdg-open with
// it, as the desktop opens documents and folders. Documents copied from other systems often carry
// execute bits; those are opened, not run.
QStringList EntryLaunchArgv(const QString& target);
// A theme icon name for what EntryLaunchArgv starts: "application-x-executable" for a program,
// "folder" for a folder, the type's icon for a document.
QString EntryIconName(const QString& target);
// Whether an entry's Icon may name this file: an existing icon file (.png, .svg, .svgz, .xpm) by
// its absolute path.
bool IsUsableIconFile(const QFileInfo& info);

// The keys of one [Desktop Entry] group in the order they are set; values are escaped on setting.
class DesktopEntry {
 public:
  void setString(const QString& key, const QString& text);    // a string or localestring
  void setList(const QString& key, const QStringList& items);  // a list of strings
  void setExec(const QStringList& argv);                        // Exec from an argument vector
  void setBool(const QString& key, bool value);
  // "[Desktop Entry]" and the "Key=value" lines, each ended by a line feed.
  QByteArray text() const;

 private:
  QList<std::pair<QString, QString>> lines_;
};

// The string values of the [Desktop Entry] group of a desktop entry file, unescaped; empty when
// the file cannot be read. Files larger than 1 MB are not desktop entries and read as empty.
QMap<QString, QString> ReadDesktopEntry(const QString& path);

// A menu fragment for applications-merged: a submenu of Applications named `menuName`, described
// by the .directory file `directoryFile`, holding the entries of `category`.
QByteArray MenuFragmentText(const QString& menuName, const QString& directoryFile, const QString& category);

// A part of a file id or file name made from any text: lower-case ASCII letters, digits and "_"
// (every other run of characters becomes one "_"), at most 40 characters. When that changed the
// text (letter case aside) or left nothing, "-" and 8 hex digits of the text's hash follow, so
// different texts keep different ids. Texts differing only in letter case share an id, as
// Program Manager's names do. Never holds "/", "." or a control character.
QString SafeIdPart(const QString& text);
// A readable file name (without extension) made from any text: "/", "\" and control characters
// become "_", leading blanks and dots are dropped (no hidden file, no "." or ".."), trailing
// blanks too, and the name is cut to at most 200 bytes of UTF-8. "_" when nothing is left.
QString SafeFileName(const QString& text);

// File modes as permission flags.
inline constexpr QFileDevice::Permissions kMode0700 = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser | QFileDevice::ExeUser;
inline constexpr QFileDevice::Permissions kMode0644 = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther;
inline constexpr QFileDevice::Permissions kMode0755 = kMode0644 | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                                      QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Makes `dir` with its missing parents: mode 0755 when `shared` (machine-wide places), else 0700.
bool MakeFolders(const QString& dir, bool shared);
// Writes `data` to `path` atomically, making the folder when missing: a new file created beside
// it (O_EXCL), written, flushed and given `permissions`, then renamed over the name. A link or
// other file standing at the name is replaced, never followed; no other file changes. False when
// it could not be written (then nothing changed).
bool WriteDesktopFile(const QString& path, const QByteArray& data, bool sharedFolder,
                      QFileDevice::Permissions permissions);
// Removes what a WriteDesktopFile killed halfway left in `dir`: its hidden files ".NAME.XXXXXX"
// of a ".desktop", ".directory" or ".menu" NAME (regular files only).
void RemoveDesktopFileLeftovers(const QString& dir);
