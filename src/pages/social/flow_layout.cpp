/*
 * Lays items out in rows from left to right, starting a new row when the next item would pass the
 * width. arrange() runs the same pass for measuring (heightForWidth) and for placing
 * (setGeometry), so the reported height matches what is placed. The layout owns its items and
 * deletes them when destroyed.
 */
#include "pages/social/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int gap, Qt::Alignment rows) : QLayout(parent), gap_(gap), rows_(rows) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    // Out-of-range indexes give null, as QLayout's callers and the destructor loop expect.
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // The widest single item sets the minimum: any row can hold at least one item.
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything: what the layout would like when there is room.
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // Empty items are skipped, and gaps fall only between items: widths 40 and 60 with gap 8
        // give 108.
        width += (width > 0 ? gap_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Row {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Row> rows(1);
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // Wider items are clamped to the row width, so one never overflows; the floor of 1 keeps a
        // zero-width area from giving zero-size hints.
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), QWIDGETSIZE_MAX));
        Row* row = &rows.last();
        // A row always takes its first item, even a too-wide one. With area width 100 and gap 8, a
        // row of 60 plus an item of 40 needs 108, so a new row starts.
        if (!row->items.isEmpty() && row->width + gap_ + hint.width() > area.width()) {
            rows.append(Row{});
            row = &rows.last();
        }
        row->width += (row->items.isEmpty() ? 0 : gap_) + hint.width();
        row->height = std::max(row->height, hint.height());
        row->items.append(item);
    }
    int y = area.top();
    for (const Row& row : rows) {
        if (row.items.isEmpty()) continue;
        // area.right() + 1 is the exclusive right edge: with left 0, width 100 and a row of 70, x
        // starts at 30.
        int x = rows_ & Qt::AlignRight ? area.right() + 1 - row.width : area.left();
        for (QLayoutItem* item : row.items) {
            const QSize hint = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), QWIDGETSIZE_MAX));
            // Items shorter than their row are centred vertically in it.
            if (place) item->setGeometry(QRect(QPoint(x, y + (row.height - hint.height()) / 2), hint));
            x += hint.width() + gap_;
        }
        y += row.height + gap_;
    }
    // The gap added after the last row is taken off again; with no rows the height used is 0.
    const int used = y - area.top() - (y > area.top() ? gap_ : 0);
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
