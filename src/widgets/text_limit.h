#pragma once
// A length limit on a plain text field, counted in characters as a user sees them (grapheme
// clusters: an emoji, a letter with its accent, a flag are one each).

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The number of characters as a user sees them.
int visibleLength(const QString& text);

// Input that would take the field beyond `max` is refused: what is already typed stays as it
// was, and an insertion (typed or pasted) keeps only its start that still fits. Text in the field
// beforehand is cut to `max`. `counter` shows "n/max".
void limitTextLength(QPlainTextEdit* field, int max, QLabel* counter = nullptr);
// The same for a single-line field. It takes the field's validator slot: give it none of its own.
void limitTextLength(QLineEdit* field, int max, QLabel* counter = nullptr);
