#pragma once
// A modal panel that rises from the bottom of a window over a dimming barrier.
//
//   auto* sheet = new BottomSheet(window, content);   // takes the content
//   sheet->open();
//   const QVariant result = co_await sheet->result();
//
// A coroutine awaits result(), not the finished signal: a queued resume on that signal is lost
// when the sheet is deleted first (its host went, or deferred deletions ran before it). A slot
// may connect to finished(). The content calls finish(result) to answer. A click on the barrier,
// Escape or a drag of the handle closes with an invalid QVariant unless the sheet is not
// dismissible. The sheet covers its host, follows its size, and deletes itself once closed;
// finished() is emitted exactly once, also when the host goes before the sheet was answered.
// Several sheets on one host stack: the last opened is on top.

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class BottomSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // A click on the barrier, Escape and the drag handle close the sheet.
        bool dismissible = true;
        // The panel's height as a share of the host's (0 < f <= 1); 0 fits the content, up to
        // the host's height. A sheet with a fraction shows a drag handle at its top.
        double heightFraction = 0;
        // The panel draws no background of its own: the content paints its cards.
        bool transparent = false;
        // With a height fraction: dragging the handle resizes the panel between these shares of
        // the host's height (both 0: the height stays); dragged further down, it closes.
        double minFraction = 0;
        double maxFraction = 0;
    };

    BottomSheet(QWidget* host, QWidget* content, Options options);
    BottomSheet(QWidget* host, QWidget* content) : BottomSheet(host, content, Options{}) {}
    ~BottomSheet() override;

    QWidget* content() const { return content_; }
    QWidget* panel() const { return panel_; }
    bool isDismissible() const { return options_.dismissible; }
    void setDismissible(bool dismissible) { options_.dismissible = dismissible; }
    bool isFinished() const { return finished_; }
    // The panel's current share of the host's height, for a sheet with a height fraction.
    double heightFraction() const { return options_.heightFraction; }

    // Shows the sheet on top of the host and gives it the focus; once the sheet has closed the
    // focus goes back to where it was.
    void open();
    // Answers the sheet: emits finished(result) and closes it. Later calls do nothing.
    void finish(const QVariant& result = {});
    // The result once the sheet has been answered or has gone unanswered (an invalid QVariant);
    // resumes on a later turn of the event loop.
    QCoro::Task<QVariant> result();

Q_SIGNALS:
    void finished(const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    void dismiss();

    QPointer<QWidget> host_;
    QPointer<QWidget> previousFocus_;
    QWidget* panel_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* handle_ = nullptr;
    Options options_;
    bool finished_ = false;
    QVariant result_;
    int dragStartY_ = -1;
    double dragStartFraction_ = 0;
};

// Opens `content` in a new sheet on `host` and yields its result.
QCoro::Task<QVariant> showBottomSheet(QWidget* host, QWidget* content, BottomSheet::Options options = {});
