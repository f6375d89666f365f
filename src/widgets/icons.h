#pragma once
// Small line icons drawn in code, so that they look the same on every desktop theme.

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

namespace icons {
// An icon drawn on a 48 x 48 grid with a round pen of the colour (3.5 wide, no brush), once per
// drawing and colour for the process: the drawing may depend on the colour only.
QIcon drawn(const QColor& color, const std::function<void(QPainter&)>& paint);
QIcon personOutline(const QColor& color);
QIcon lockOutline(const QColor& color);
// An open eye, or a crossed-out one.
QIcon eye(const QColor& color, bool crossed);
QIcon chatBubble(const QColor& color);
QIcon folder(const QColor& color);
QIcon people(const QColor& color);
QIcon lightBulb(const QColor& color);
QIcon settings(const QColor& color);
// A row of three dots: a menu.
QIcon moreDots(const QColor& color);
// A clipboard with ticked lines.
QIcon task(const QColor& color);
QIcon bell(const QColor& color);
QIcon plus(const QColor& color);
// A head in profile with a spark inside: the assistant.
QIcon psychology(const QColor& color);
// A picture frame torn across: a picture that did not load.
QIcon brokenImage(const QColor& color);
// A microphone, filled while it listens.
QIcon microphone(const QColor& color, bool filled);
// A paper plane.
QIcon send(const QColor& color);
// A page with a folded corner and a short mark of its kind ("PDF", "W", ...); no mark: any file.
QIcon fileDocument(const QColor& color, const QString& mark = {});
QIcon arrowBack(const QColor& color);
QIcon chevronRight(const QColor& color);
// A box with an arrow leaving it: opens outside the application.
QIcon openInNew(const QColor& color);
QIcon logout(const QColor& color);
QIcon check(const QColor& color);
QIcon mail(const QColor& color);
// A shield: a verification code.
QIcon shield(const QColor& color);
QIcon refresh(const QColor& color);
QIcon picture(const QColor& color);
QIcon palette(const QColor& color);
QIcon camera(const QColor& color);
QIcon trash(const QColor& color);
QIcon info(const QColor& color);
QIcon calendar(const QColor& color);
QIcon phone(const QColor& color);
// A robot head with an antenna: the assistant.
QIcon robot(const QColor& color);
// The application's icon: a rounded square on the brand gradient with a white "T".
QIcon application(int size = 100);
}  // namespace icons
