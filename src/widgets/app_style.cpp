#include "widgets/app_style.h"

#include "widgets/dialog_fit.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QColor>
#include <QDialogButtonBox>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>

namespace {
// A grey that reads on light and dark grounds alike, stronger when hovered.
const QColor kScrollHandle(0x70, 0x74, 0x80, 120);
const QColor kScrollHandleHover(0x70, 0x74, 0x80, 190);
const QColor kScrollHandleDark(0xB8, 0xBB, 0xC6, 110);
const QColor kScrollHandleDarkHover(0xB8, 0xBB, 0xC6, 180);
// Red that reads on a button's grey in either scheme (4.5:1 and more).
const QColor kDestructive(0xB7, 0x1C, 0x1C);
const QColor kDestructiveDark(0xFF, 0x8A, 0x80);

// Button boxes in the order of the desktop: the confirming action last, "取消" before it.
class DesktopButtonOrder : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonLayout) return QDialogButtonBox::GnomeLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Fusion outlines a check box in a shade darker than the window: faint on a light ground and
        // lost on a dark one. A second outline in the text's colour keeps the box in sight.
        if (element != PE_IndicatorCheckBox || !option) return;
        QColor outline = option->palette.text().color();
        outline.setAlphaF(0.7);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(outline, 1));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};
}  // namespace

QString applicationStyleSheet(bool dark) {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px 2px 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 1px 2px; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; margin: 0 2px; }"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; margin: 2px 0; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QAbstractScrollArea::corner { background: transparent; border: none; }"
               // Dialogs in the application's rounded look, in the scheme's palette.
               "QDialog { background: palette(window); }"
               "QDialog QPushButton { background: palette(button); color: palette(button-text);"
               " border: 1px solid palette(mid); border-radius: 10px; padding: 6px 18px; min-height: 22px;"
               " outline: none; }"
               "QDialog QPushButton:hover { border-color: palette(highlight); }"
               "QDialog QPushButton:default { background: palette(highlight); color: palette(highlighted-text);"
               " border: none; }"
               "QDialog QPushButton:focus { border: 2px solid palette(highlight); }"
               "QDialog QLineEdit { background: palette(base); border: 1px solid palette(mid); border-radius: 10px;"
               " padding: 4px 8px; }"
               "QDialog QLineEdit:focus { border: 2px solid palette(highlight); }"
               // A destructive action: red on the neutral ground of a button, default or not.
               "QDialog QPushButton[destructive=\"true\"], QDialog QPushButton[destructive=\"true\"]:default {"
               " background: palette(button); color: %3; border: 1px solid palette(mid); font-weight: bold; }")
        .arg(cssColor(dark ? kScrollHandleDark : kScrollHandle),
             cssColor(dark ? kScrollHandleDarkHover : kScrollHandleHover),
             cssColor(dark ? kDestructiveDark : kDestructive));
}

void applyApplicationStyle(bool dark) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (!app->property("tovimoButtonOrder").toBool()) {
        app->setProperty("tovimoButtonOrder", true);
        QApplication::setStyle(new DesktopButtonOrder(QApplication::style()->name()));
    }
    installDialogConventions();
    const QString sheet = applicationStyleSheet(dark);
    if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
}

QStringList applicationFontFamilies() {
    return {QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")};
}

void applyApplicationFont() {
    QFont font = QApplication::font();
    font.setFamilies(applicationFontFamilies());
    QApplication::setFont(font);
}
