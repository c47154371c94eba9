#pragma once
// The program's version, the one place it is written.
#include <QString>

inline const QString kKorvexVersion = QStringLiteral("5.17.0");
