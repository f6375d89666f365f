#pragma once
// The stack of pages of the main window. push() yields the popped page's result; a page that is
// replaced or removed yields an empty result. Named routes come from the route generator.

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>

class QKeyEvent;
class QStackedWidget;

class NavigatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Emits completed once, when its page leaves the stack.
class RouteCompletion : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void completed(const QVariant& result);
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a named route, or returns null when there is none.
    using RouteGenerator = std::function<QWidget*(const QString& name, const QVariantMap& arguments)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setRouteGenerator(RouteGenerator generator) { generator_ = std::move(generator); }

    // Shows the page on top (the navigator takes it) and resumes with its result when it leaves.
    QCoro::Task<QVariant> push(QWidget* page);
    // Throws NavigatorError when the generator yields no page; the generator may throw too.
    QCoro::Task<QVariant> pushNamed(const QString& name, const QVariantMap& arguments = {});
    // Removes the top page with a result; does nothing when only one page is left.
    void pop(const QVariant& result = {});
    // Removes this page with a result, wherever it stands (pages above it stay); nothing when it
    // is the only page or not on the stack.
    void remove(QWidget* page, const QVariant& result = {});
    // Puts the page in place of `old` (the top page when null).
    void replace(QWidget* page, QWidget* old = nullptr);
    // The page becomes the only one.
    void replaceAll(QWidget* page);
    void popToFirst();

    QWidget* currentPage() const;
    bool hasCurrentPage() const { return !entries_.isEmpty(); }
    int depth() const { return int(entries_.size()); }
    QList<QWidget*> pages() const;

    // Escape or Alt+Left: leaves a pushed page as its back button does (a button named
    // "backButton" or "...BackButton"; without one the page is popped). Not while the focused
    // text field has a selection or an input method is composing. True when it went back.
    bool handleBackKey(const QKeyEvent* event);
    static bool isBackKey(const QKeyEvent* event);

Q_SIGNALS:
    // After every change of the stack (push, pop, replace).
    void stackChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textIsBusy() const;

    struct Entry {
        QPointer<QWidget> page;
        std::shared_ptr<RouteCompletion> completion;
    };
    Entry makeEntry(QWidget* page);
    void dispose(Entry entry, const QVariant& result);
    void showTop();

    QStackedWidget* stack_ = nullptr;
    QList<Entry> entries_;
    RouteGenerator generator_;
    bool composing_ = false;
};
