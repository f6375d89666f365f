#pragma once
// Colours that stay legible on the ground they are painted on: the WCAG contrast ratio, and the
// icon colour a ground asks for (at least 3:1 for icons).

#include <QColor>

double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// A ground whose luminance calls for light icons and text.
bool isDarkGround(const QColor& ground);
// The bar and tool icons on the ground: the light pages' ink, or a pale grey on a dark ground.
QColor iconColorOn(const QColor& ground);
// A hover or pressed frame behind a tool button on the ground.
QColor toolHoverOn(const QColor& ground);
QColor toolPressedOn(const QColor& ground);
