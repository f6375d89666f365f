#pragma once
// The top-level window of a type that is shown: now, or once it shows.

#include <QApplication>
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
