#pragma once
// The scrolling body of a page: a transparent scroll area added to the page's layout, holding one
// column whose layout the page fills.

#include <QMargins>

class QBoxLayout;
class QVBoxLayout;
class QWidget;

// Adds the scroll area to `into` (stretching) and returns the column's layout; the column is the
// layout's parent widget.
QVBoxLayout* addScrollColumn(QWidget* page, QBoxLayout* into, const QMargins& margins, int spacing = 12);
