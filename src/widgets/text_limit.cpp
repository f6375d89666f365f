#include "widgets/text_limit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>

namespace {

// Where the first `count` visible characters of the text end.
qsizetype endOfFirst(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return end;
}

bool atBoundary(const QString& text, qsizetype position) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

class TextLimit : public QObject {
public:
    TextLimit(QPlainTextEdit* field, int max, QLabel* counter)
        : QObject(field), field_(field), counter_(counter), max_(max) {
        const QString text = field->toPlainText();
        if (visibleLength(text) > max_) field->setPlainText(text.left(endOfFirst(text, max_)));
        accepted_ = field->toPlainText();
        connect(field, &QPlainTextEdit::textChanged, this, &TextLimit::check);
        showCount();
    }

private:
    void check() {
        if (busy_) return;
        const QString text = field_->toPlainText();
        if (visibleLength(text) > max_) refuseExcess(text);
        accepted_ = field_->toPlainText();
        showCount();
    }

    // The edit is what lies between the start and the end both texts share; of what it
    // inserted, only as much as fits is kept.
    void refuseExcess(const QString& text) {
        const qsizetype shorter = std::min(text.size(), accepted_.size());
        qsizetype prefix = 0;
        while (prefix < shorter && text.at(prefix) == accepted_.at(prefix)) ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               text.at(text.size() - 1 - suffix) == accepted_.at(accepted_.size() - 1 - suffix))
            ++suffix;
        // Never inside a character: a pair of surrogates, a base and its marks.
        while (prefix > 0 && !atBoundary(text, prefix)) --prefix;
        while (suffix > 0 && !atBoundary(text, text.size() - suffix)) --suffix;
        const qsizetype insertedEnd = text.size() - suffix;
        const QString inserted = text.mid(prefix, insertedEnd - prefix);
        const QString before = text.left(prefix);
        const QString after = text.mid(insertedEnd);
        int room = std::max(0, max_ - visibleLength(before + after));
        qsizetype keep = endOfFirst(inserted, room);
        while (keep > 0 && visibleLength(before + inserted.left(keep) + after) > max_)
            keep = endOfFirst(inserted, --room);
        busy_ = true;
        // Through a cursor on the document, so that undo still knows the field's history.
        QTextCursor cursor(field_->document());
        cursor.setPosition(int(prefix + keep));
        cursor.setPosition(int(insertedEnd), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        busy_ = false;
        QTextCursor caret = field_->textCursor();
        caret.setPosition(int(prefix + keep));
        field_->setTextCursor(caret);
    }

    void showCount() {
        if (counter_) counter_->setText(QStringLiteral("%1/%2").arg(visibleLength(accepted_)).arg(max_));
    }

    QPlainTextEdit* field_;
    QPointer<QLabel> counter_;
    int max_;
    QString accepted_;
    bool busy_ = false;
};

}  // namespace

int visibleLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

void limitTextLength(QPlainTextEdit* field, int max, QLabel* counter) { new TextLimit(field, max, counter); }
