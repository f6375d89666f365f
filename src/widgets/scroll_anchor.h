#pragma once
// For lists that place their rows themselves: which row is at the top of the sight, and how far
// into it, so that a pass that changes heights can keep what the user looks at in place.

#include <cstddef>

struct ScrollAnchor {
    int index = 0;   // the row at the top of the sight (the row count past the end)
    int offset = 0;  // how far the sight's top is into it
};

// Rows stacked from `margin` down, each `.height` tall; `value` is the scroll position.
template <typename Rows>
ScrollAnchor scrollAnchor(const Rows& rows, int margin, int value) {
    ScrollAnchor anchor;
    int top = margin;
    while (std::size_t(anchor.index) < rows.size() && top + rows[std::size_t(anchor.index)].height <= value)
        top += rows[std::size_t(anchor.index++)].height;
    anchor.offset = value - top;
    return anchor;
}
