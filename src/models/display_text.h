#pragma once
// Text from the backend or the user as a widget shows it: long enough for any real value, short
// enough that laying it out never stalls the window.

#include <QString>

constexpr qsizetype kMaxDisplayChars = 2000;

// The text itself when it fits, else its first characters followed by "…" (never splitting a
// surrogate pair).
QString cappedForDisplay(const QString& text, qsizetype maxChars = kMaxDisplayChars);
