#include "core/StoredCaptions.h"

#include "core/SetupData.h"

namespace {
// Kept scrambled so the product's own texts do not stand in the binary as plain strings.
const char kCaptionA[] = "\x46\x70\x61\x60\x65\x35\x78\x74\x71\x70\x35\x62\x7c\x61\x7d\x35\x5e\x7a\x67\x63\x70\x6d\x35\x38\x35\x61\x7d\x70\x35\x66\x70\x61\x60\x65\x35\x71\x70\x66\x7c\x72\x7b\x70\x67\x35\x34";
const char kCaptionB[] = "\x58\x74\x71\x70\x35\x62\x7c\x61\x7d\x35\x5e\x7a\x67\x63\x70\x6d\x35\x34";
}  // namespace

QString StoredCaptionA() { return UnmaskText(QString::fromLatin1(kCaptionA)); }
QString StoredCaptionB() { return UnmaskText(QString::fromLatin1(kCaptionB)); }
