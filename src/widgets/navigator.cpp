/*
 * Keeps a stack of pages in a stacked widget, each page paired with a completion object that
 * outlives it. push() adds a page, shows it and suspends until the entry's completion fires.
 * pop(), remove(), replace(), replaceAll() and popToFirst() take entries out, show the new top,
 * then dispose of the removed ones: each is hidden, deleted later and its waiting push resumed
 * with the result. The back keys go through handleBackKey(), which defers to text fields that are
 * composing or have a selection.
 */
#include "widgets/navigator.h"

#include "async/owned_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    // Input method events go to the focused field: seen here to know when one is composing.
    qApp->installEventFilter(this);
}

// Installed on the application, so it sees the input method events of every widget; it only
// watches, and each event goes on to its target.
bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod)
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    else if (event->type() == QEvent::FocusIn)
        composing_ = false;  // a newly focused field composes nothing yet
    return QWidget::eventFilter(watched, event);
}

bool Navigator::isBackKey(const QKeyEvent* event) {
    // The keypad modifier is dropped so a keypad arrow counts like the other; Key_Back matches
    // with any modifiers.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
           (event->key() == Qt::Key_Left && modifiers == Qt::AltModifier) || event->key() == Qt::Key_Back;
}

bool Navigator::textIsBusy() const {
    if (composing_) return true;
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return line->hasSelectedText();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return text->textCursor().hasSelection();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return plain->textCursor().hasSelection();
    return false;
}

bool Navigator::handleBackKey(const QKeyEvent* event) {
    // The first page is never left by the back key; while a field composes or has selected text,
    // the key stays with it.
    if (!isBackKey(event) || entries_.size() <= 1 || textIsBusy()) return false;
    QWidget* page = currentPage();
    if (!page) return false;
    // A page's own back button wins, so its leaving logic runs: a visible, enabled button named
    // "backButton" or ending in "BackButton" (say "loginBackButton"). Without one, the page is
    // popped with an empty result.
    const QList<QAbstractButton*> buttons = page->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        const QString name = button->objectName();
        const bool back = name == QLatin1String("backButton") || name.endsWith(QLatin1String("BackButton"));
        if (back && button->isVisibleTo(page) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    pop();
    return true;
}

void Navigator::keyPressEvent(QKeyEvent* event) {
    if (handleBackKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Pages still on the stack go first; their pushes then end without a result as the navigator
// goes (see push).
Navigator::~Navigator() {
    // The list is emptied before the deletes, so anything run while a page is destroyed finds no
    // pages.
    const QList<Entry> entries = std::exchange(entries_, {});
    for (const Entry& entry : entries) delete entry.page.data();
}

Navigator::Entry Navigator::makeEntry(QWidget* page) {
    Q_ASSERT(page);
    stack_->addWidget(page);
    return {page, std::make_shared<RouteCompletion>()};
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
    Entry entry = makeEntry(page);
    // A copy of the shared pointer, so the completion lives on after dispose() drops the entry.
    std::shared_ptr<RouteCompletion> completion = entry.completion;
    entries_.append(std::move(entry));
    showTop();
    try {
        const QVariant result = co_await untilSignal(completion.get(), &RouteCompletion::completed, this);
        co_return result;
    } catch (const OwnerGone&) {
        // A waiting caller resumes at once (and finds its page gone) instead of being left
        // suspended for good: no event loop may follow.
        co_return QVariant();
    }
}

QCoro::Task<QVariant> Navigator::pushNamed(const QString& name, const QVariantMap& arguments) {
    // This function does not suspend, so a missing generator or a null page throws to the caller
    // at once, before any task is returned.
    QWidget* page = generator_ ? generator_(name, arguments) : nullptr;
    if (!page) throw NavigatorError("no route for " + name.toStdString());
    return push(page);
}

void Navigator::pop(const QVariant& result) {
    // With one page or none, nothing happens and no result is sent.
    if (entries_.size() <= 1) return;
    Entry top = entries_.takeLast();
    showTop();
    dispose(std::move(top), result);
}

void Navigator::remove(QWidget* page, const QVariant& result) {
    if (entries_.size() <= 1) return;
    // An unknown page is ignored; only the first match is removed.
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].page != page) continue;
        Entry entry = entries_.takeAt(i);
        showTop();
        dispose(std::move(entry), result);
        return;
    }
}

void Navigator::replace(QWidget* page, QWidget* old) {
    int index = int(entries_.size()) - 1;
    // With `old` given, its last place in the stack is replaced; if it is not found, the page is
    // pushed instead.
    if (old) {
        index = -1;
        for (int i = 0; i < entries_.size(); ++i)
            if (entries_[i].page == old) index = i;
    }
    if (index < 0) {
        // Nothing to replace: the page simply goes on top.
        entries_.append(makeEntry(page));
        showTop();
        return;
    }
    // The new entry takes the old one's place, and the old page's push resumes with an empty
    // result.
    Entry previous = std::exchange(entries_[index], makeEntry(page));
    showTop();
    dispose(std::move(previous), {});
}

void Navigator::replaceAll(QWidget* page) {
    // Unlike pop(), this disposes of the first page too; the old entries go from the top down.
    QList<Entry> previous = std::exchange(entries_, {});
    entries_.append(makeEntry(page));
    showTop();
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) dispose(std::move(*it), {});
}

void Navigator::popToFirst() {
    QList<Entry> removed;
    while (entries_.size() > 1) removed.append(entries_.takeLast());
    showTop();
    for (Entry& entry : removed) dispose(std::move(entry), {});
}

QWidget* Navigator::currentPage() const { return entries_.isEmpty() ? nullptr : entries_.last().page.data(); }

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> result;
    for (const Entry& entry : entries_) result.append(entry.page.data());
    return result;
}

void Navigator::dispose(Entry entry, const QVariant& result) {
    if (entry.page) {
        stack_->removeWidget(entry.page);
        entry.page->hide();
        // The page may be the one asking to leave, from its own slot.
        entry.page->deleteLater();
    }
    // Last, so that a resumed caller sees the stack as it now is.
    Q_EMIT entry.completion->completed(result);
}

void Navigator::showTop() {
    if (QWidget* top = currentPage()) {
        stack_->setCurrentWidget(top);
        top->setFocus();
    }
    // Emitted even when the stack is empty.
    Q_EMIT stackChanged();
}
