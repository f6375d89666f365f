#pragma once
// Small line icons drawn in code, so that they look the same on every desktop theme.

#include <QColor>
#include <QIcon>

namespace icons {
QIcon personOutline(const QColor& color);
QIcon lockOutline(const QColor& color);
// An open eye, or a crossed-out one.
QIcon eye(const QColor& color, bool crossed);
// The application's icon: a rounded square on the brand gradient with a white "T".
QIcon application(int size = 100);
}  // namespace icons
