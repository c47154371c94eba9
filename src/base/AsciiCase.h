#pragma once
// Letter case as stored names compare it: only A-Z and a-z are one letter in two cases; every
// other character, and every byte that is not ASCII, stands for itself.
#include <QByteArray>
#include <QChar>
#include <QString>

inline constexpr char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
inline constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// The text with A-Z made lower case.
QString AsciiLower(QString text);
QByteArray AsciiLower(QByteArray bytes);

inline bool SameIgnoringAsciiCase(QChar a, QChar b) { return AsciiLower(a.unicode()) == AsciiLower(b.unicode()); }
bool SameIgnoringAsciiCase(const QString& a, const QString& b);
