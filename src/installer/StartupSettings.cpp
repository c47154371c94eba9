#include "installer/StartupSettings.h"

#include "core/SetupData.h"

QColor ColorFromValue(int value, const QColor& fallback) {
  if (value < 0 || value > 0xFFFFFF) return fallback;
  // Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

CaptionLineKind CaptionLineFor(const QString& verDat) {
  if (verDat.isEmpty()) return CaptionLineKind::StoredA;
  // Compared in stored form, before unmasking. "?" is also what a missing key yields.
  if (verDat == QLatin1String("?")) return CaptionLineKind::StoredB;
  if (verDat == QLatin1String(".")) return CaptionLineKind::Hidden;
  return CaptionLineKind::Custom;
}

QString CustomCaptionLine(const QString& verDat) {
  return QLatin1Char(' ') + UnmaskText(verDat) + QLatin1Char(' ');
}

StartMode ChooseStartMode(int spaceNeedKB, bool hasFirstParameter, const QString& firstParameter) {
  // Tested first, but only without a parameter: an installed copy started with "/t" falls through
  // to Wait.
  if (spaceNeedKB <= 0 && !hasFirstParameter) return StartMode::UninstallWithQuestion;
  if (firstParameter == QLatin1String("/u")) return StartMode::UninstallQuietly;
  if (firstParameter == QLatin1String("/x")) return StartMode::ShowDesignButton;
  return StartMode::Wait;
}
