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
