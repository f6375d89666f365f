#pragma once
// Colours that stay legible on the ground they are painted on: the WCAG contrast ratio, and the
// icon colour a ground asks for (at least 3:1 for icons).

#include <QColor>
#include <QList>

double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// A ground whose luminance calls for light icons and text.
bool isDarkGround(const QColor& ground);
// The bar and tool icons on the ground: the light pages' ink, or a pale grey on a dark ground.
QColor iconColorOn(const QColor& ground);
// A hover or pressed frame behind a tool button on the ground.
QColor toolHoverOn(const QColor& ground);
QColor toolPressedOn(const QColor& ground);

// White or the ink, whichever reads on the ground (4.5:1, or 3:1 for large text); black or
// white where neither does.
QColor textColorOn(const QColor& ground, bool large = false);
// Of white, the ink and black, the one whose weakest contrast with the grounds (a gradient's
// colours) is the strongest.
QColor bestTextOn(const QList<QColor>& grounds);
// `top` painted over `ground` (its alpha blended in): what the eye sees.
QColor composite(const QColor& top, const QColor& ground);
// The colour, kept when it has `ratio` against each ground; otherwise moved in small steps
// towards black or white, whichever reads first. Its alpha is dropped.
QColor readableOn(const QColor& color, const QList<QColor>& grounds, double ratio);
