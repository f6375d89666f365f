#include "widgets/lazy_row_list.h"

#include "widgets/scroll_anchor.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {
// Rows are built this far beyond the sight on each side, in sights.
constexpr int kReach = 1;
// Where a row waits while it is not placed: outside every paint, yet shown, so it stays laid out.
constexpr int kParkedX = -100000;

int measuredHeight(QWidget* row, int width) {
    return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
}
}  // namespace

LazyRowList::ScrollStep LazyRowList::scrollStepFor(int distance) {
    if (distance < 2) return ScrollStep::kNone;
    if (distance < 24) return ScrollStep::kJump;
    return ScrollStep::kAnimate;
}

namespace {

// The rows' parent, painting the list's ground when it has one.
class RowGround : public QWidget {
public:
    explicit RowGround(const QColor& ground) : ground_(ground) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        if (ground_.isValid()) QPainter(this).fillRect(event->rect(), ground_);
    }

private:
    const QColor& ground_;  // the list's own: the list paints no more once it is going
};

}  // namespace

LazyRowList::LazyRowList(Layout layout, QWidget* parent)
    : QScrollArea(parent), layout_(layout), atBottom_(layout.followsEnd) {
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Unless the list has a ground of its own, the page's shows through. Transparency by
    // attribute, not by a style sheet: a sheet on the list would send every row's widgets
    // through the style-sheet engine's polish.
    viewport()->setAutoFillBackground(false);
    container_ = new RowGround(ground_);
    setWidget(container_);
    // setWidget() turns the content widget's fill on.
    container_->setAutoFillBackground(false);
    animation_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation_->setDuration(280);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(false); });
}

int LazyRowList::estimatedHeight(int) const { return 60; }

int LazyRowList::rowWidth() const { return std::max(1, viewport()->width() - 2 * layout_.sideMargin); }

void LazyRowList::build(int index) {
    QWidget* row = createRow(index, container_);
    row->installEventFilter(this);
    // Shown (and so styled) before it is measured; placed by the next layout pass.
    row->move(kParkedX, 0);
    row->show();
    entries_[size_t(index)].row = row;
    entries_[size_t(index)].width = -1;
    builtAt_.insert(row, index);
}

void LazyRowList::release(Entry& entry) {
    if (!entry.row) return;
    builtAt_.remove(entry.row);
    entry.row->removeEventFilter(this);
    entry.row->hide();
    entry.row->deleteLater();
    entry.row = nullptr;
}

void LazyRowList::measure(int index, int width) {
    Entry& entry = entries_[size_t(index)];
    if (!entry.row) build(index);
    if (entry.width == width) return;
    entry.height = measuredHeight(entry.row, width);
    entry.width = width;
}

QWidget* LazyRowList::ensureBuilt(int index) {
    if (!entries_.at(size_t(index)).row) build(index);
    return entries_[size_t(index)].row;
}

void LazyRowList::shiftBuilt(int from, int delta) {
    for (int& index : builtAt_)
        if (index >= from) index += delta;
}

void LazyRowList::insertRows(int at, int count) {
    if (count <= 0) return;
    // Appended at the end, no built row moves.
    if (at < int(entries_.size())) shiftBuilt(at, count);
    std::vector<Entry> added(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) added[size_t(i)].height = estimatedHeight(at + i);
    entries_.insert(entries_.begin() + at, added.begin(), added.end());
}

void LazyRowList::removeRows(int at, int count) {
    if (count <= 0) return;
    // Rows gone above the sight take their height with them, so what is in sight stays.
    int above = 0;
    int top = layout_.verticalMargin;
    const int value = verticalScrollBar()->value();
    for (int i = 0; i < at + count; ++i) {
        const int height = entries_[size_t(i)].height;
        if (i >= at && top + height <= value) above += height;
        top += height;
    }
    for (int i = at; i < at + count; ++i) release(entries_[size_t(i)]);
    entries_.erase(entries_.begin() + at, entries_.begin() + at + count);
    shiftBuilt(at + count, -count);
    if (above > 0) {
        const QScopedValueRollback busy(relayingOut_, true);
        verticalScrollBar()->setValue(value - above);
    }
}

void LazyRowList::rebuildRow(int index) {
    Entry& entry = entries_.at(size_t(index));
    if (!entry.row) {
        entry.height = estimatedHeight(index);
        entry.width = -1;
        return;
    }
    // Built again where the old one stands, so what is in sight stays in sight.
    const QRect place = entry.row->geometry();
    release(entry);
    build(index);
    entries_[size_t(index)].row->setGeometry(place);
}

void LazyRowList::remeasureAll() {
    for (Entry& entry : entries_)
        if (entry.row) entry.width = -1;
}

void LazyRowList::relayoutSoon() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        relayoutPending_ = false;
        relayout(atBottom_);
    });
}

void LazyRowList::relayout(bool keepBottom) {
    // Hidden, the sizes are not final: the pass runs once shown.
    if (relayingOut_ || !isVisible()) return;
    // Reset however the pass ends, so one failed pass never stops the later ones.
    const QScopedValueRollback busy(relayingOut_, true);
    QScrollBar* bar = verticalScrollBar();
    const int margin = layout_.verticalMargin;
    const int width = rowWidth();
    const int sight = std::max(viewport()->height(), 1);
    const int reach = kReach * sight;
    const int count = int(entries_.size());

    // The row at the top of the sight, and how far into it, before anything moves.
    const ScrollAnchor sightTop = scrollAnchor(entries_, margin, bar->value());
    const int anchor = sightTop.index, anchorOffset = sightTop.offset;
    // What will be in or near the sight is built and measured first.
    if (keepBottom) {
        int covered = 0;
        for (int i = count - 1; i >= 0 && covered < sight + reach; --i) {
            measure(i, width);
            covered += entries_[size_t(i)].height;
        }
    } else {
        int covered = -anchorOffset;
        for (int i = anchor; i < count && covered < sight + reach; ++i) {
            measure(i, width);
            covered += entries_[size_t(i)].height;
        }
        covered = std::max(0, anchorOffset);
        for (int i = anchor - 1; i >= 0 && covered < reach; --i) {
            measure(i, width);
            covered += entries_[size_t(i)].height;
        }
    }

    auto place = [&] {
        int total = 2 * margin;
        int anchorTop = margin;
        for (int i = 0; i < count; ++i) {
            if (i == anchor) anchorTop = total - margin;
            total += entries_[size_t(i)].height;
        }
        total += layout_.endRoom;
        const QSize size(viewport()->width(), std::max(total, sight));
        if (container_->size() != size) container_->resize(size);
        if (keepBottom)
            bar->setValue(bar->maximum());
        else if (anchor < count)
            bar->setValue(anchorTop + anchorOffset);
    };
    // Rows near the sight take their places; the others are parked. A row measured only now
    // moves the ones after it, so then the places are worked out once more.
    int firstNear = count, lastNear = -1;
    for (int pass = 0; pass < 2; ++pass) {
        place();
        const int value = bar->value();
        const int low = value - reach, high = value + sight + reach;
        firstNear = count;
        lastNear = -1;
        bool moved = false;
        int top = margin;
        for (int i = 0; i < count; ++i) {
            Entry& entry = entries_[size_t(i)];
            if (top + entry.height > low && top < high) {
                const int before = entry.height;
                measure(i, width);
                moved = moved || entry.height != before;
                const QRect where(layout_.sideMargin, top, width, entry.height);
                if (entry.row->geometry() != where) entry.row->setGeometry(where);
                firstNear = std::min(firstNear, i);
                lastNear = i;
            } else if (entry.row && entry.row->x() != kParkedX) {
                entry.row->move(kParkedX, entry.row->y());
            }
            top += entry.height;
        }
        if (!moved) break;
    }
    place();
    releaseFar(firstNear, lastNear);
    atBottom_ = layout_.followsEnd && bar->value() >= bar->maximum() - 1;
}

void LazyRowList::releaseFar(int firstNear, int lastNear) {
    if (layout_.maxBuilt <= 0) return;
    std::vector<int> far;
    for (int i : std::as_const(builtAt_))
        if (i < firstNear || i > lastNear) far.push_back(i);
    const int built = int(far.size()) + std::max(0, lastNear - firstNear + 1);
    if (built <= layout_.maxBuilt) return;
    const auto distance = [&](int i) { return i < firstNear ? firstNear - i : i - lastNear; };
    std::sort(far.begin(), far.end(), [&](int a, int b) { return distance(a) > distance(b); });
    for (int i = 0; i < built - layout_.maxBuilt && i < int(far.size()); ++i) release(entries_[size_t(far[size_t(i)])]);
}

void LazyRowList::scheduleScrollToBottom(bool animate) {
    QTimer::singleShot(0, this, [self = QPointer(this), animate] {
        if (self) self->scrollToBottom(animate);
    });
}

void LazyRowList::scrollToBottom(bool animate) {
    if (!isVisible()) {
        // Asked while another page covers the list: done once it is shown again.
        bottomPending_ = true;
        return;
    }
    // The newest rows are measured first, so the end is where they really end.
    const int width = rowWidth();
    int covered = 0;
    for (int i = int(entries_.size()) - 1; i >= 0 && covered < viewport()->height(); --i) {
        measure(i, width);
        covered += entries_[size_t(i)].height;
    }
    relayout(false);
    QScrollBar* bar = verticalScrollBar();
    const int target = bar->maximum();
    if (animation_->state() == QAbstractAnimation::Running) {
        // A retry while on the way: the way ends at the end as it is now.
        animation_->setEndValue(target);
        lastStep_ = ScrollStep::kAnimate;
        return;
    }
    lastStep_ = scrollStepFor(std::abs(target - bar->value()));
    if (lastStep_ == ScrollStep::kNone) return;
    if (!animate || lastStep_ == ScrollStep::kJump) {
        bar->setValue(target);
        return;
    }
    animation_->setStartValue(bar->value());
    animation_->setEndValue(target);
    animation_->start();
}

bool LazyRowList::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) relayout(atBottom_);
    return handled;
}

void LazyRowList::setGround(const QColor& color) {
    ground_ = color.isValid() && color.alpha() == 255 ? color : QColor();
    // Painted, not filled from the palette: a palette would pass on to every row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, ground_.isValid());
    container_->setAttribute(Qt::WA_OpaquePaintEvent, ground_.isValid());
    viewport()->update();
    container_->update();
}

void LazyRowList::paintEvent(QPaintEvent* event) {
    // The viewport's paint events come here: where the rows end, the ground goes on.
    if (ground_.isValid()) QPainter(viewport()).fillRect(event->rect(), ground_);
}

void LazyRowList::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    const bool pending = bottomPending_;
    bottomPending_ = false;
    relayout(atBottom_ || pending);
}

bool LazyRowList::eventFilter(QObject* watched, QEvent* event) {
    // A row's content changed its size (a picture arrived, a mark came or went): measured again.
    if (event->type() == QEvent::LayoutRequest) {
        if (const auto at = builtAt_.constFind(watched); at != builtAt_.cend()) {
            Entry& entry = entries_[size_t(*at)];
            if (entry.width >= 0 && measuredHeight(entry.row, entry.width) != entry.height) {
                entry.width = -1;
                relayoutSoon();
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
