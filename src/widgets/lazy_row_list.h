#pragma once
// The rows of a conversation in a scroll area, oldest first, for both chats. Every row has a
// place with a cached height; a row widget is built only when its place comes near the sight
// (or when the owner asks for it), is measured at the width it is shown at, and may be let go
// again when far from it. A pass that changes heights keeps the row the user looks at in place;
// a list scrolled to its end stays there. A scroll to the end asked for while the list is hidden
// (another page covers it) is done once it is shown again. A list that does not follow its end
// opens at its top.

#include <QColor>
#include <QHash>
#include <QScrollArea>

#include <vector>

class QPropertyAnimation;

class LazyRowList : public QScrollArea {
    Q_OBJECT
public:
    enum class ScrollStep { kNone, kJump, kAnimate };
    // Under 2 px nothing, under 24 px a jump, else a 280 ms ease-out animation.
    static ScrollStep scrollStepFor(int distance);

    struct Layout {
        int verticalMargin = 0;  // above the first row and below the last
        int sideMargin = 0;      // left and right of every row
        // Built rows kept at most, the ones farthest from the sight let go first; 0: all kept.
        int maxBuilt = 0;
        // A conversation opens at its end and stays there while scrolled to it; a list that does
        // not (a wall of notes, newest first) opens at its top and keeps the row in sight.
        bool followsEnd = true;
        // Room below the last row beyond the margin, for a floating button over the list.
        int endRoom = 0;
    };

    int rowCount() const { return int(entries_.size()); }
    // The row's widget, or null while it is not built.
    QWidget* rowAt(int index) const { return entries_.at(size_t(index)).row; }

    // Brings the newest row into view: animated unless asked not to or close, a retry while on
    // the way ends where the list ends now. Hidden, it waits until the list is shown.
    void scrollToBottom(bool animate);
    // The same after the next frame, so that what was just added has its size.
    void scheduleScrollToBottom(bool animate = true);
    ScrollStep lastScrollStep() const { return lastStep_; }

    // The list's own ground, when the page's is one opaque colour: the list then paints it and
    // is opaque, so a scroll moves what is painted instead of painting every row in sight again.
    // An invalid or translucent colour lets the page's ground (a picture) show through.
    void setGround(const QColor& color);

protected:
    LazyRowList(Layout layout, QWidget* parent);

    // The widget of a row, a child of `parent`; signals are connected by the caller.
    virtual QWidget* createRow(int index, QWidget* parent) = 0;
    // Its height before it is built and measured.
    virtual int estimatedHeight(int index) const;

    QWidget* container() const { return container_; }
    // Rows at `at`, with estimated heights; built when they come near the sight.
    void insertRows(int at, int count);
    // Rows from `at`; the rows left keep their places relative to the sight.
    void removeRows(int at, int count);
    // A row whose content changed: built again where it stands when it was built.
    void rebuildRow(int index);
    // Builds the row now (placed by the next pass) and answers its widget.
    QWidget* ensureBuilt(int index);
    // Every built row is measured again (a style or theme change).
    void remeasureAll();
    // Lays the rows out now. keepBottom: the newest row ends the sight; else the row at the top
    // of it stays put.
    void relayout(bool keepBottom);
    void relayoutSoon();
    bool isAtBottom() const { return atBottom_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        int height = 0;
        int width = -1;  // the width its height was measured at; -1: an estimate
        QWidget* row = nullptr;
    };

    void build(int index);
    void release(Entry& entry);
    // Built rows at or after `from` move by `delta` places.
    void shiftBuilt(int from, int delta);
    void measure(int index, int width);
    int rowWidth() const;
    void releaseFar(int firstNear, int lastNear);

    Layout layout_;
    QWidget* container_ = nullptr;
    QColor ground_;
    std::vector<Entry> entries_;
    // The place of every built row, so that a row's layout request finds its entry at once.
    QHash<const QObject*, int> builtAt_;
    bool relayingOut_ = false;
    bool relayoutPending_ = false;
    bool atBottom_ = true;
    bool bottomPending_ = false;
    QPropertyAnimation* animation_ = nullptr;
    ScrollStep lastStep_ = ScrollStep::kNone;
};
