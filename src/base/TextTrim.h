#pragma once
// Trimming as the program's line handling does it: blanks and control characters (every
// character up to and including the blank) at both ends.
#include <QString>

inline bool IsBlankOrControl(QChar c) { return c.unicode() <= 32; }

// The text without blanks and control characters at both ends.
QString TrimBlanksAndControls(const QString& text);
// True when the text holds nothing but blanks and control characters.
bool IsBlankText(const QString& text);
