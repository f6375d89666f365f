#pragma once
// The top-level window of a type that is shown: now, or once it shows.

#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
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

