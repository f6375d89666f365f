#pragma once
// The top-level window of a type that is shown: now, or once it shows.

#include "widgets/bottom_sheet.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <QWidget>

template <typename T>
T* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Null when none showed within QTest's default wait.
template <typename T>
T* waitForShownWindow() {
    T* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = shownWindow<T>()) != nullptr; });
    return found;
}

// The messages shown in the window of `widget` by its own snack bars (a dialog's, a viewer's).
inline QStringList snacksShownIn(QWidget* widget) {
    SnackBarHost* own = SnackBarHost::existingFor(widget ? widget->window() : nullptr);
    return own ? own->shownMessages() : QStringList();
}

// A click where the widget stands in its window, delivered as the window system delivers it:
// to whatever lies on top at that point.
inline void clickThroughWindow(QWidget* widget) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

// The snack bar on screen in the window of `widget` stands clear of it (above it).
inline bool snackBarClearOf(QWidget* widget) {
    QWidget* window = widget->window();
    auto* bar = window->findChild<QWidget*>(QStringLiteral("snackBar"));
    if (!bar || !bar->isVisible()) return false;
    const QRect barArea(bar->mapTo(window, QPoint(0, 0)), bar->size());
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return widget->isVisible() && barArea.bottom() < area.top();
}

// The bottom sheet open over the window, or null.
inline BottomSheet* shownSheet(QWidget* window) {
    for (BottomSheet* sheet : window->findChildren<BottomSheet*>())
        if (sheet->isVisible() && !sheet->isFinished()) return sheet;
    return nullptr;
}
