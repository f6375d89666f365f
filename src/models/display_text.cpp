/*
 * Caps text at maxChars characters. With maxChars 5, "abcdefg" becomes "abcd…", five characters in
 * all.
 */
#include "models/display_text.h"

QString cappedForDisplay(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    qsizetype cut = std::max<qsizetype>(maxChars - 1, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut) + QChar(0x2026);
}
