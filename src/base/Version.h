#pragma once
// The program's version, as the build's project version states it.
#include <QString>

#include "base/VersionNumber.h"

inline const QString kKorvexVersion = QStringLiteral(KORVEX_VERSION);
