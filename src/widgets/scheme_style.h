#pragma once
// Style sheets of what follows the desktop's light or dark scheme. Besides the palette's "@name"
// colours (themedStyleSheet), a sheet may name the scheme's own: @schemeGround (behind cards),
// @schemeSurface (cards, panels), @schemeField and @schemeFieldBorder, @schemeText,
// @schemeTextMuted (labels, notes), @schemeAccentText (text in the brand's colour),
// @schemeDangerText (a destructive action's text), @schemeWarningText (orange text),
// @schemeDivider, @schemeHover. The widget takes the sheet again when the scheme flips.

#include <QColor>
#include <QString>

#include <functional>

class QObject;
class QWidget;

struct SchemeColors {
    bool dark;
    QColor ground;
    QColor surface;
    QColor field;
    QColor fieldBorder;
    QColor text;
    QColor textMuted;
    QColor accentText;
    QColor dangerText;
    QColor warningText;
    QColor divider;
    QColor hover;
    // Behind the messages of a chat.
    QColor chatGround;
};

// The colours of the scheme whose window colour is `window`.
SchemeColors schemeColors(const QColor& window);
// The colours of the application's scheme now.
SchemeColors schemeColorsOf(const QWidget* widget);

// The sheet with the scheme's names and the palette's replaced, for a dark or a light scheme.
QString schemeStyleSheet(const QString& sheet, bool dark);

// Sets the sheet on the widget in the application's scheme, and again whenever the application's
// palette turns from light to dark or back.
void setSchemeStyleSheet(QWidget* widget, const QString& sheet);

// Whether the application's palette is the dark scheme's now.
bool schemeIsDark();

// Calls `react` whenever the application's palette turns from light to dark or back, while
// `context` lives. Qt tells a widget of a new application palette only when its own resolved
// palette changes, which a widget under the application's style sheet does not see: the
// application itself is watched.
void whenSchemeTurns(QObject* context, std::function<void(bool dark)> react);
