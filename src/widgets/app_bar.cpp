/*
 * Builds a page's title bar as a row: an optional back button, the title, then any added widgets.
 * Its colours come from the desktop scheme and are re-applied whenever the scheme turns, until
 * setColors() fixes them. paint() rebuilds the style sheet and redraws the back arrow in the
 * foreground colour.
 */
#include "widgets/app_bar.h"

#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/scheme_style.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

AppBar::AppBar(const QString& title, Navigator* navigator, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(6, 0, 10, 0);
    row_->setSpacing(6);
    if (navigator) {
        back_ = new QPushButton(this);
        back_->setFlat(true);
        back_->setObjectName(QStringLiteral("backButton"));
        back_->setAccessibleName(QStringLiteral("返回"));
        back_->setToolTip(QStringLiteral("返回"));
        back_->setIconSize(QSize(22, 22));
        back_->setCursor(Qt::PointingHandCursor);
        // The navigator is held through a QPointer, so a click after the navigator is destroyed
        // does nothing.
        connect(back_, &QPushButton::clicked, this, [nav = QPointer(navigator), this] {
            // Only the page that holds this bar leaves, and only while it is on top.
            if (nav && nav->currentPage() && nav->currentPage()->isAncestorOf(this)) nav->pop();
        });
        row_->addWidget(back_);
    }
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setTextFormat(Qt::PlainText);
    row_->addWidget(title_, 1);
    followScheme();
    // After setColors() has set followsScheme_ to false, a scheme change leaves the chosen colours
    // alone.
    whenSchemeTurns(this, [this](bool) {
        if (followsScheme_) followScheme();
    });
}

void AppBar::setColors(const QColor& background, const QColor& foreground) {
    followsScheme_ = false;
    // The title is large text: 3:1 on the fill. A foreground that does not read there gives way.
    const bool reads = background.alpha() < 255 || contrastRatio(foreground, background) >= 3.0;
    paint(background, reads ? foreground : textColorOn(background, true));
}

void AppBar::followScheme() {
    const SchemeColors colors = schemeColors(QApplication::palette().color(QPalette::Window));
    paint(colors.surface, colors.text);
}

void AppBar::paint(const QColor& background, const QColor& foreground) {
    // The background keeps its alpha through HexArgb, while the foreground is written as #RRGGBB.
    // The icon is redrawn here because the arrow's colour is not taken from the style sheet.
    setStyleSheet(
        themedStyleSheet(QStringLiteral("AppBar { background: %1; }"
                                        "#pageTitle { color: %2; font-size: 19px; font-weight: bold; }"
                                        "#backButton { border: none; border-radius: 8px; padding: 6px; outline: none; }"
                                        "#backButton:hover, #backButton:focus { background: @backHover; }"))
            .arg(background.name(QColor::HexArgb), foreground.name()));
    if (back_) back_->setIcon(icons::arrowBack(foreground));
}

void AppBar::addAction(QWidget* action) { row_->addWidget(action); }

// The widget is inserted at the title's index, which puts it before the title and after the back
// button and any leading widgets added earlier.
void AppBar::addLeading(QWidget* widget) { row_->insertWidget(row_->indexOf(title_), widget); }

void AppBar::setTitle(const QString& title) { title_->setText(title); }

QString AppBar::title() const { return title_->text(); }
