#pragma once
// The do-what codes of output list lines as the designer offers them.
#include <QString>
#include <array>

// The items of the designer's radio group, in order, as stored texts ("&&" shows as one "&").
// An item's code is its first two characters with blanks removed.
inline const std::array<QString, 12> kDoWhatItems = {
    QStringLiteral("\\. MkDir tdir"), QStringLiteral("\\* MkDir docs"), QStringLiteral("\\\\ MkDir root"),
    QStringLiteral("! Delete old"),   QStringLiteral("+ Copy &&icon"),  QStringLiteral("- Copy (tdir)"),
    QStringLiteral("= Copy win"),     QStringLiteral("~ Copy sys"),     QStringLiteral("* Copy docs"),
    QStringLiteral("\" Copy apdta"),  QStringLiteral(". Uninst only"),  QStringLiteral("> Auto run"),
};

// The code of an item: its first two characters with blanks removed ("+ Copy &&icon" gives "+").
QString DoWhatItemCode(const QString& itemText);
// The index of the first item whose text begins with the line's code (its first two characters when
// it begins with "\", else its first), or -1: no code (an empty line) or no such item.
int DoWhatItemIndex(const QString& line);
// The line with its present code (two characters for "\*", "\." and "\\", else one) replaced by
// `code`; a line shorter than two characters becomes the code alone.
QString SwapDoWhatCode(const QString& line, const QString& code);
// "+" when the name's extension (from its last "." on, upper case) followed by "," occurs in the
// upper-cased `groupIconExts` ("*.EXE,*.TXT,"), else "-"; a name without extension gives "-".
QString DoWhatForFile(const QString& name, const QString& groupIconExts);
// The same for a file that may be a program the system runs by itself: Linux programs carry no
// extension, so `program` counts as "*.EXE" too.
QString DoWhatForFile(const QString& name, const QString& groupIconExts, bool program);
