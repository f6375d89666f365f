#include "widgets/text_limit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QValidator>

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

// What the edit from `accepted` to `text` inserted, cut to what still fits in `max`: the
// edit is what lies between the start and the end both texts share.
struct FittedEdit {
    qsizetype start = 0;        // where the insertion begins
    qsizetype insertedEnd = 0;  // where it ends in `text`
    qsizetype keep = 0;         // how much of it fits
};

FittedEdit fitEdit(const QString& text, const QString& accepted, int max) {
    const qsizetype shorter = std::min(text.size(), accepted.size());
    qsizetype prefix = 0;
    while (prefix < shorter && text.at(prefix) == accepted.at(prefix)) ++prefix;
    // Never inside a character (a pair of surrogates, a base and its marks): the shared start
    // ends at a boundary before the shared end is measured, or two emoji that begin with the
    // same surrogate would make the edit look like the replacement of a character.
    while (prefix > 0 && !atBoundary(text, prefix)) --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && text.at(text.size() - 1 - suffix) == accepted.at(accepted.size() - 1 - suffix))
        ++suffix;
    while (suffix > 0 && !atBoundary(text, text.size() - suffix)) --suffix;
    const qsizetype insertedEnd = text.size() - suffix;
    const QString inserted = text.mid(prefix, insertedEnd - prefix);
    const QString before = text.left(prefix);
    const QString after = text.mid(insertedEnd);
    int room = std::max(0, max - visibleLength(before + after));
    qsizetype keep = endOfFirst(inserted, room);
    while (keep > 0 && visibleLength(before + inserted.left(keep) + after) > max) keep = endOfFirst(inserted, --room);
    return {prefix, insertedEnd, keep};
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

    void refuseExcess(const QString& text) {
        const FittedEdit edit = fitEdit(text, accepted_, max_);
        const qsizetype prefix = edit.start;
        const qsizetype keep = edit.keep;
        const qsizetype insertedEnd = edit.insertedEnd;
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

// The single-line field's limit is its validator: an edit that does not fit is refused by the
// field itself (its undo history stays), and one that partly fits is cut to what fits.
class LineTextLimit : public QValidator {
public:
    LineTextLimit(QLineEdit* field, int max, QLabel* counter)
        : QValidator(field), field_(field), counter_(counter), max_(max) {
        const QString text = field->text();
        if (visibleLength(text) > max_) field->setText(text.left(endOfFirst(text, max_)));
        accepted_ = field->text();
        field->setValidator(this);
        // Text set by the program bypasses a refusal: it is cut here.
        connect(field, &QLineEdit::textChanged, this, [this](const QString& now) {
            if (visibleLength(now) > max_) {
                field_->setText(now.left(endOfFirst(now, max_)));
                return;
            }
            accepted_ = now;
            showCount();
        });
        showCount();
    }

    State validate(QString& input, int& position) const override {
        if (visibleLength(input) <= max_) return Acceptable;
        const FittedEdit edit = fitEdit(input, accepted_, max_);
        // Nothing of it fits: the field undoes the whole edit.
        if (edit.keep == 0) return Invalid;
        input.remove(edit.start + edit.keep, edit.insertedEnd - edit.start - edit.keep);
        position = int(edit.start + edit.keep);
        return visibleLength(input) <= max_ ? Acceptable : Invalid;
    }

private:
    void showCount() {
        if (counter_) counter_->setText(QStringLiteral("%1/%2").arg(visibleLength(accepted_)).arg(max_));
    }

    QLineEdit* field_;
    QPointer<QLabel> counter_;
    int max_;
    QString accepted_;
};

}  // namespace

int visibleLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

void limitTextLength(QPlainTextEdit* field, int max, QLabel* counter) { new TextLimit(field, max, counter); }

void limitTextLength(QLineEdit* field, int max, QLabel* counter) { new LineTextLimit(field, max, counter); }
