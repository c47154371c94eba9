#pragma once
// What the installer window's start-up takes from the design's settings (core/DesignSettings)
// for itself, as free functions over plain values.
#include <QColor>
#include <QString>

#include "core/DesignSettings.h"

// A stored colour value ($00BBGGRR); system colour references and out-of-range values give
// `fallback`.
QColor ColorFromValue(int value, const QColor& fallback);

// What the caption line under the fields shows, chosen by the stored Ver_Dat value.
enum class CaptionLineKind { StoredA, StoredB, Hidden, Custom };
CaptionLineKind CaptionLineFor(const QString& verDat);
// The text of a custom caption line: the unscrambled value with one blank on each side.
QString CustomCaptionLine(const QString& verDat);

// What the start-up does last.
enum class StartMode { UninstallWithQuestion, UninstallQuietly, ShowDesignButton, Wait };
StartMode ChooseStartMode(int spaceNeedKB, bool hasFirstParameter, const QString& firstParameter);
