/*
 * Builds a page's scrolling body: a frameless, resizable, transparent QScrollArea stretched into
 * the page's layout, holding a single column whose vertical layout, with the given margins and
 * spacing, is returned for the page to fill.
 */
#include "widgets/scroll_column.h"

#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout* addScrollColumn(QWidget* page, QBoxLayout* into, const QMargins& margins, int spacing) {
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the page's controls, never to the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The object names let this one sheet make both the area and the column transparent, so the
    // page's background shows through.
    scroll->setStyleSheet(QStringLiteral("#pageScroll, #pageColumn { background: transparent; }"));
    into->addWidget(scroll, 1);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageColumn"));
    scroll->setWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}
