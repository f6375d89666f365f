/*
 * Shows the page's files as painted cards in a list view whose height fits all its rows, scrolled
 * by the page's own scroll area. FileRowModel holds the loaded files and the shown positions, and
 * on each update tells the view only the rows that changed. FileRowList builds a row's look from
 * the model entry and from the page state it reads through a callback. The delegate paints that
 * look at the places RowGeometry computes, and the list uses the same geometry to hit-test clicks.
 * FileThumbnails fetches each picture once, scales it to the thumbnail square and asks the list to
 * repaint the rows showing that address.
 */
#include "pages/files/file_rows.h"

#include "pages/files/file_entries.h"
#include "pages/files/file_icons.h"
#include "services/api/api_service.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/picture_cache.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QtConcurrentRun>

#include <cmath>

namespace {

// Names and times are capped for display; the entry keeps them whole.
constexpr int kMaxShownChars = 300;
// A button is a 34 px square; the three stand in a column 2 px apart, each holding a 22 px icon.
constexpr int kButton = 34;
constexpr int kButtonGap = 2;
constexpr int kIcon = 22;

const QColor kThumbnailGrey = QColor(0xEE, 0xEE, 0xEE);

// A text over 300 characters is cut to its first 300 and an ellipsis appended.
QString capped(const QString& text) { return text.size() > kMaxShownChars ? text.left(kMaxShownChars) + u'…' : text; }

// The address of the row's picture: a picture's file, a video's preview; none for the rest.
std::optional<QUrl> pictureUrl(const ApiService& api, const Json& entry) {
    const QString mime = file_entries::mimeType(entry);
    if (mime.startsWith(QLatin1String("image/")))
        return QUrl(file_entries::pictureAddress(api, file_entries::text(entry, "file_path")));
    // A video without a thumbnail_path gets no picture, like any other kind.
    if (mime.startsWith(QLatin1String("video/"))) {
        const QString preview = file_entries::text(entry, "thumbnail_path");
        if (!preview.isEmpty()) return QUrl(file_entries::pictureAddress(api, preview));
    }
    return std::nullopt;
}

// Blends two colours channel by channel: share 0 gives a, 1 gives b, and 0.35 takes 65 % of a and
// 35 % of b. The result is opaque.
QColor mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// Where the parts of a row lie, from its rectangle.
struct RowGeometry {
    // The card is the top kHeight pixels of the row's rect, and the thumbnail square sits 12 px in
    // from its top left. The button column is 3·34 + 2·2 = 106 px tall, centred vertically, with
    // its right edge 6 px inside the card's. The check box is a 20 px square centred on the
    // thumbnail.
    explicit RowGeometry(const QRect& row) : card(row.x(), row.y(), row.width(), FileRowList::kHeight) {
        lead = QRect(card.x() + 12, card.y() + 12, FileRowList::kThumbnail, FileRowList::kThumbnail);
        const int buttonsHeight = 3 * kButton + 2 * kButtonGap;
        const int x = card.right() - 6 - kButton + 1;
        const int y = card.y() + (FileRowList::kHeight - buttonsHeight) / 2;
        for (int i = 0; i < 3; ++i) buttons[i] = QRect(x, y + i * (kButton + kButtonGap), kButton, kButton);
        check = QRect(lead.center().x() - 10, lead.center().y() - 10, 20, 20);
    }
    // Text runs from 10 px right of the thumbnail to 12 px before the card's edge in selection
    // mode, or to 10 px before the buttons otherwise; a narrow card gives width 0, not a negative
    // one.
    QRect texts(bool selectionMode) const {
        const int left = lead.right() + 1 + 10;
        const int right = selectionMode ? card.right() - 12 : buttons[0].left() - 10;
        return QRect(left, card.y() + 12, std::max(0, right - left), FileRowList::kHeight - 24);
    }
    QRect card;
    QRect lead;
    QRect buttons[3];
    QRect check;
};

// Paints a row from the list's look and keeps no state of its own.
class FileRowDelegate : public QStyledItemDelegate {
public:
    explicit FileRowDelegate(FileRowList* list) : QStyledItemDelegate(list), list_(list) {}

    // Every row is kPitch tall; the width follows the view, at least 1.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {std::max(1, option.rect.width()), FileRowList::kPitch};
    }

    // Paints the card in the base colour, with a 10 % theme tint when checked. The border takes
    // the theme colour while the row is current in a focused list, otherwise a faint mid line.
    // Then come the lead square, the three text lines and, outside selection mode, the button
    // icons.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const FileRowLook look = list_->look(index.row());
        const QPalette& palette = option.palette;
        const RowGeometry g(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor theme = list_->themeColor();

        QPainterPath card;
        // Inset by half a pixel so the 1 px border falls on whole pixels inside the rect.
        card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p->fillPath(card, palette.color(QPalette::Base));
        if (look.checked) {
            QColor tint = theme;
            tint.setAlphaF(0.1f);
            p->fillPath(card, tint);
        }
        QColor border = palette.color(QPalette::Mid);
        border.setAlphaF(0.35f);
        const bool focused = list_->hasFocus() && list_->currentIndex() == index;
        p->setPen(QPen(focused ? theme : border, 1));
        p->drawPath(card);

        paintLead(p, option, g, look, theme);

        const QRect texts = g.texts(look.selectionMode);
        QFont nameFont = option.font;
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::DemiBold);
        QFont smallFont = option.font;
        smallFont.setPixelSize(12);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics smallMetrics(smallFont);
        // The height of the name, the two small lines and the 6 px gaps, centred as one block in
        // the text area.
        const int block = nameMetrics.height() + 6 + 2 * smallMetrics.height() + 6;
        int y = texts.y() + (texts.height() - block) / 2;
        p->setPen(palette.color(QPalette::Text));
        p->setFont(nameFont);
        p->drawText(QRect(texts.x(), y, texts.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(look.name, Qt::ElideRight, texts.width()));
        y += nameMetrics.height() + 6;
        // Secondary text between the text and its ground: readable on light and dark alike.
        p->setPen(mixed(palette.color(QPalette::Text), palette.color(QPalette::Base), 0.35));
        p->setFont(smallFont);
        for (const QString& line : {look.size, look.time}) {
            p->drawText(QRect(texts.x(), y, texts.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        smallMetrics.elidedText(line, Qt::ElideRight, texts.width()));
            y += smallMetrics.height() + 6;
        }

        if (!look.selectionMode) {
            const QIcon icons[3] = {file_icons::share(theme), chat_icons::download(ui_colors::kPositive),
                                    icons::trash(ui_colors::kAlert)};
            for (int i = 0; i < 3; ++i) {
                const QRect& r = g.buttons[i];
                // QRect::center of a 34 px square is 16 px in, so the +1 puts the 22 px icon
                // exactly 6 px from each side.
                icons[i].paint(p, QRect(r.center().x() - kIcon / 2 + 1, r.center().y() - kIcon / 2 + 1, kIcon, kIcon));
            }
        }
        p->restore();
    }

private:
    // Three kinds of lead: a check box in selection mode, the kind icon, or a thumbnail square.
    // The square holds the picture, a loading ring, or a picture or camera icon.
    void paintLead(QPainter* p, const QStyleOptionViewItem& option, const RowGeometry& g, const FileRowLook& look,
                   const QColor& theme) const {
        if (look.lead == FileRowLook::Lead::kCheck) {
            QStyleOptionButton box;
            box.rect = g.check;
            box.state = QStyle::State_Enabled | (look.checked ? QStyle::State_On : QStyle::State_Off);
            box.palette = option.palette;
            list_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, list_);
            return;
        }
        if (look.lead == FileRowLook::Lead::kKindIcon) {
            file_icons::forKind(look.kind, theme)
                .paint(p, QRect(g.lead.center().x() - 15, g.lead.center().y() - 15, 32, 32));
            return;
        }
        QPainterPath square;
        square.addRoundedRect(QRectF(g.lead), 4, 4);
        if (look.hasImage()) {
            p->save();
            p->setClipPath(square);
            p->drawPixmap(g.lead, look.picture);
            // Videos with a fetched preview get a dark veil and a play mark, which tells them from
            // pictures.
            if (look.veil) {
                p->fillPath(square, QColor(0, 0, 0, 66));
                // Made once, on the first veiled video painted.
                static const QIcon play = file_icons::playCircle(Qt::white);
                play.paint(p, QRect(g.lead.center().x() - 15, g.lead.center().y() - 15, 32, 32));
            }
            p->restore();
            return;
        }
        p->fillPath(square, kThumbnailGrey);
        if (look.thumbnail == FileThumbnails::State::kLoading) {
            // A still ring: rows are painted once, not every frame.
            p->setPen(QPen(ui_colors::kSubtleText, 3, Qt::SolidLine, Qt::RoundCap));
            // Angles are in sixteenths of a degree: the arc starts at 12 o'clock and runs 270°
            // clockwise.
            p->drawArc(QRect(g.lead.center().x() - 13, g.lead.center().y() - 13, 26, 26), 90 * 16, -270 * 16);
            return;
        }
        // With neither a picture nor a load under way, the icon says whether a video or a picture
        // was expected.
        const QIcon failed = look.video ? file_icons::videoCamera(theme) : icons::picture(theme);
        failed.paint(p, QRect(g.lead.center().x() - 15, g.lead.center().y() - 15, 32, 32));
    }

    FileRowList* list_;
};

}  // namespace

// ---- the model ----

int FileRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

// Rows are the shown positions; an invalid index or one beyond them gives no data. kEntryRole
// hands out the whole entry.
QVariant FileRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownCount()) return {};
    const Json& entry = shownEntry(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return capped(file_entries::name(entry, QStringLiteral("未知文件")));
        case Qt::AccessibleTextRole:
            return capped(file_entries::name(entry, QStringLiteral("未知文件"))) + QStringLiteral("，大小: ") +
                   file_entries::formatFileSize(file_entries::bytes(entry, "file_size"));
        case Qt::AccessibleDescriptionRole:
            return QStringLiteral("上传时间: ") + capped(file_entries::text(entry, "created_at"));
        case kEntryRole:
            return QVariant::fromValue(entry);
        default:
            return {};
    }
}

// A non-array is taken as no files.
void FileRowModel::setFiles(Json files, std::vector<int> shown) {
    apply(files.is_array() ? std::move(files) : Json::array(), std::move(shown), false);
}

// Keeps files_ and only changes which of them are shown, so rows compare by position.
void FileRowModel::setShown(std::vector<int> shown) { apply(Json(), std::move(shown), true); }

// Compares the old and new shown rows from both ends: head rows match at the start, tail rows at
// the end, and the rest in between was removed, inserted, or both. Old [A, B, C] against new [A,
// C] gives head 1 and tail 1, leaving B removed. [A, B, C] against [A, X, C] has one row removed
// and one inserted, which resets the model.
void FileRowModel::apply(Json files, std::vector<int> shown, bool sameFiles) {
    const Json& next = sameFiles ? files_ : files;
    const auto oldEntry = [this](size_t i) -> const Json& { return files_.at(size_t(shown_[i])); };
    const auto newEntry = [&next, &shown](size_t i) -> const Json& { return next.at(size_t(shown[i])); };
    // The same file: the same position of an unchanged list, else the same id (or, without
    // one, the same record).
    const auto same = [&](size_t a, size_t b) {
        if (sameFiles) return shown_[a] == shown[b];
        const Json& x = oldEntry(a);
        const Json& y = newEntry(b);
        const std::optional<qint64> idX = file_entries::id(x);
        const std::optional<qint64> idY = file_entries::id(y);
        return idX && idY ? *idX == *idY : x == y;
    };
    const size_t n = shown_.size();
    const size_t m = shown.size();
    // head never exceeds n or m, so n - head and m - head below cannot wrap.
    size_t head = 0;
    while (head < n && head < m && same(head, head)) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail)) ++tail;
    // Rows kept in place whose record changed: repainted.
    std::vector<int> changed;
    // A refilter keeps the records, so no row kept in place can have changed.
    if (!sameFiles) {
        for (size_t i = 0; i < head; ++i)
            if (oldEntry(i) != newEntry(i)) changed.push_back(int(i));
        // Tail rows are numbered in the new list, where dataChanged is sent after the swap.
        for (size_t j = 0; j < tail; ++j)
            if (oldEntry(n - 1 - j) != newEntry(m - 1 - j)) changed.push_back(int(m - 1 - j));
    }
    // Installs the new files, unless refiltering, and the new shown positions. It runs inside the
    // change told to the views, or alone when the row count already matches.
    const auto take = [&] {
        if (!sameFiles) {
            // The old list goes on a pool thread: freeing tens of thousands of records is work
            // the event loop need not wait for.
            Json old = std::exchange(files_, std::move(files));
            (void)QtConcurrent::run([old = std::move(old)]() mutable { Json gone = std::move(old); });
        }
        shown_ = std::move(shown);
    };
    const int removed = int(n - head - tail);
    const int inserted = int(m - head - tail);
    if (removed > 0 && inserted > 0) {
        // Different files in the middle: told as one change of the whole list, which a view
        // whose rows are painted takes at the cost of the rows in sight.
        beginResetModel();
        take();
        endResetModel();
        return;
    }
    // Rows leave shown_ first, while files_ still holds the old list the remaining positions point
    // into; take then replaces both.
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head) + removed - 1);
        shown_.erase(shown_.begin() + std::ptrdiff_t(head), shown_.begin() + std::ptrdiff_t(head) + removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head) + inserted - 1);
        take();
        endInsertRows();
    } else {
        // Nothing inserted: the row count already matches, so take swaps in the new list with no
        // structural signal.
        take();
    }
    // Kept rows whose record changed repaint once the model is complete.
    for (int row : changed) Q_EMIT dataChanged(index(row), index(row));
}

// ---- thumbnails ----

FileThumbnails::FileThumbnails(QNetworkAccessManager& http, QObject* parent) : QObject(parent), http_(http) {}

// Looks the picture up by its address text: a made pixmap, a known failure, or else a fetch. One
// fetch runs per address and is held in pending_ until it finishes. A fetch that has already
// finished in the shared cache is taken at once, and the recursive call then answers from pixmaps_
// or failed_.
FileThumbnails::Thumb FileThumbnails::get(const QUrl& url) {
    const QString key = url.toString();
    if (const QPixmap* pixmap = pixmaps_.object(key)) return {State::kShown, *pixmap};
    if (failed_.contains(key)) return {State::kFailed, {}};
    if (!pending_.contains(key)) {
        std::shared_ptr<PictureFetch> fetch = PictureCache::shared().fetch(http_, url);
        if (fetch->isFinished()) {
            take(url, fetch->image());
            return get(url);
        }
        // Taking the fetch out of pending_ means a second finish is ignored; ready lets the list
        // repaint the rows with this address.
        connect(fetch.get(), &PictureFetch::finished, this, [this, url, key] {
            const std::shared_ptr<PictureFetch> done = pending_.take(key);
            if (!done) return;
            take(url, done->image());
            Q_EMIT ready(url);
        });
        pending_.insert(key, std::move(fetch));
    }
    return {State::kLoading, {}};
}

// A null image marks the address failed, so it is not fetched again until forgetFailures runs on a
// model reset.
void FileThumbnails::take(const QUrl& url, const QImage& image) {
    const QString key = url.toString();
    if (image.isNull()) {
        failed_.insert(key);
        return;
    }
    // Made once at the size shown, covering the square, cropped around the centre.
    const qreal ratio = qApp->devicePixelRatio();
    // With a side of 112 device pixels, a 4000×3000 photo is first cut quickly to 298×224, then
    // smoothly to 149×112, and the 112 square is cropped from x 18.
    const int side = int(std::ceil(FileRowList::kThumbnail * ratio));
    QImage source = image;
    if (source.width() > 4 * side && source.height() > 4 * side)
        source = source.scaled(2 * side, 2 * side, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    const QImage covered = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(
        covered.copy((covered.width() - side) / 2, (covered.height() - side) / 2, side, side));
    // The pixmap carries the ratio, so it paints at kThumbnail logical pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmaps_.insert(key, new QPixmap(std::move(pixmap)));
}

// ---- the view ----

FileRowList::FileRowList(ApiService& api, QScrollArea* area, StateSource state, QWidget* parent)
    : QListView(parent), api_(api), area_(area), state_(std::move(state)) {
    // The list neither scrolls nor selects. Its scroll bars are off, and fitHeight sets its height
    // after every row count change so it holds all rows, which the page's scroll area moves. A
    // model reset also clears thumbnail failures, so a reload retries them.
    setObjectName(QStringLiteral("fileRows"));
    setAccessibleName(QStringLiteral("文件列表"));
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The page's ground shows between the cards.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    model_ = new FileRowModel(this);
    setModel(model_);
    setItemDelegate(new FileRowDelegate(this));
    thumbnails_ = new FileThumbnails(api_.http(), this);
    connect(thumbnails_, &FileThumbnails::ready, this, &FileRowList::repaintUrl);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &FileRowList::fitHeight);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &FileRowList::fitHeight);
    connect(model_, &QAbstractItemModel::modelReset, this, &FileRowList::fitHeight);
    connect(model_, &QAbstractItemModel::modelReset, thumbnails_, &FileThumbnails::forgetFailures);
    fitHeight();
}

QColor FileRowList::themeColor() const { return state_().theme; }

// No gap follows the last card: 3 rows take 3 pitches less one spacing, and an empty list takes 0.
QSize FileRowList::sizeHint() const { return {200, count() > 0 ? count() * kPitch - kSpacing : 0}; }

void FileRowList::fitHeight() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

// Gathers what the delegate paints for one row, from the entry and the page state. Asking for the
// thumbnail starts its fetch, so pictures load as their rows are first painted.
FileRowLook FileRowList::look(int index) {
    FileRowLook look;
    if (index < 0 || index >= count()) return look;
    const Json& entry = model_->shownEntry(index);
    const State& state = state_();
    look.name = capped(file_entries::name(entry, QStringLiteral("未知文件")));
    look.size = QStringLiteral("大小: ") + file_entries::formatFileSize(file_entries::bytes(entry, "file_size"));
    look.time = QStringLiteral("上传时间: ") + capped(file_entries::text(entry, "created_at"));
    look.selectionMode = state.selectionMode;
    const std::optional<qint64> id = file_entries::id(entry);
    look.checked = id && state.selected.contains(*id);
    const QString mime = file_entries::mimeType(entry);
    look.kind = file_entries::iconKind(mime);
    look.video = mime.startsWith(QLatin1String("video/"));
    // In selection mode the check box replaces the picture, and no fetch starts.
    if (state.selectionMode) {
        look.lead = FileRowLook::Lead::kCheck;
    } else if (const std::optional<QUrl> url = pictureUrl(api_, entry)) {
        look.lead = FileRowLook::Lead::kThumbnail;
        look.thumbnailUrl = *url;
        const FileThumbnails::Thumb thumb = thumbnails_->get(*url);
        look.thumbnail = thumb.state;
        look.picture = thumb.pixmap;
        look.veil = look.video && thumb.state == FileThumbnails::State::kShown;
    }
    return look;
}

QRect FileRowList::rowRect(int index) const {
    if (index < 0 || index >= count()) return {};
    return RowGeometry(visualRect(model_->index(index))).card;
}

QRect FileRowList::buttonRect(int index, Button button) const {
    if (index < 0 || index >= count()) return {};
    return RowGeometry(visualRect(model_->index(index))).buttons[int(button)];
}

QRect FileRowList::checkRect(int index) const {
    if (index < 0 || index >= count()) return {};
    return RowGeometry(visualRect(model_->index(index))).check;
}

void FileRowList::ensureRowVisible(int index) {
    if (index < 0 || index >= count() || !area_ || !area_->widget()) return;
    // Maps the card's top from list to scroll content coordinates. It then asks the area to show
    // the card's middle with half a card plus one spacing around it, so the whole card comes into
    // view.
    area_->ensureVisible(0, mapTo(area_->widget(), QPoint(0, index * kPitch)).y() + kHeight / 2, 0,
                         kHeight / 2 + kSpacing);
}

// Requests to bring a row into view go to the page's scroll area instead of the list's own
// scrolling.
void FileRowList::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid()) ensureRowVisible(index.row());
}

void FileRowList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // Rows keep their size: a changed row is painted again, the list is not laid out again (as
    // QListView would, painting every row in sight).
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Returns the rows under the area's viewport as [first, last), where top is how far the viewport
// starts below the list's top. With a pitch of 100, top 250 and a viewport 400 high, that is rows
// 2 to 6. A list starting below the viewport gives a negative top, clamped to row 0.
std::pair<int, int> FileRowList::rowsInSight() const {
    if (!area_) return {0, 0};
    const int top = mapFrom(area_->viewport(), QPoint(0, 0)).y();
    const int bottom = top + area_->viewport()->height();
    const int first = std::clamp(top / kPitch, 0, count());
    const int last = std::clamp(bottom / kPitch + 1, 0, count());
    return {first, std::max(first, last)};
}

// Repaints every row in sight, for changes all rows share, such as theme or selection mode.
void FileRowList::restyle() { viewport()->update(); }

// Repaints one row only.
void FileRowList::restyleRow(int index) {
    if (index >= 0 && index < count()) update(model_->index(index));
}

// Only rows in sight are checked; rows scrolled in later get the pixmap from pixmaps_ when
// painted.
void FileRowList::repaintUrl(const QUrl& url) {
    const auto [first, last] = rowsInSight();
    for (int i = first; i < last; ++i)
        if (pictureUrl(api_, model_->shownEntry(i)) == url) update(model_->index(i));
}

// Selection mode hides the buttons, so none is hit then.
std::optional<FileRowList::Button> FileRowList::buttonAt(int index, const QPoint& at) const {
    if (state_().selectionMode) return std::nullopt;
    for (Button button : {Button::kShare, Button::kDownload, Button::kDelete})
        if (buttonRect(index, button).contains(at)) return button;
    return std::nullopt;
}

// Remembers the row pressed with the left button; a release completes a tap only on that row.
// Focus moves to the list so keys and the focus border follow.
void FileRowList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    if (index.isValid()) setCurrentIndex(index);
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

// Swallowed, so dragging over rows does nothing.
void FileRowList::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

// The second click of a double click counts as a fresh press, so it too becomes a tap on release.
void FileRowList::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FileRowList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    event->accept();
    // Press and release must both be left clicks on the same row.
    if (event->button() != Qt::LeftButton || !index.isValid() || index.row() != pressed) return;
    if (!rowRect(index.row()).contains(at)) return;  // the gap under a card
    const int row = index.row();
    if (const std::optional<Button> button = buttonAt(row, at)) {
        if (*button == Button::kShare) Q_EMIT shareClicked(row);
        if (*button == Button::kDownload) Q_EMIT downloadClicked(row);
        if (*button == Button::kDelete) Q_EMIT deleteClicked(row);
        return;
    }
    // The hit area is the check box grown 6 px each way, a 32 px square.
    if (state_().selectionMode && checkRect(row).adjusted(-6, -6, 6, 6).contains(at)) {
        Q_EMIT checkToggled(row, !look(row).checked);
        return;
    }
    Q_EMIT tapped(row);
}

// Return, Enter and Space tap the current row; other keys move the current row as QListView does.
void FileRowList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT tapped(index.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void FileRowList::contextMenuEvent(QContextMenuEvent* event) {
    // The row's buttons from the keyboard (the menu key) or a right click.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    // No menu in selection mode, where the row has no buttons.
    if (!index.isValid() || state_().selectionMode) return;
    const std::optional<qint64> id = file_entries::id(model_->shownEntry(index.row()));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("fileRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The list may change while the menu is open: the action finds its file again by its id.
    const auto rowNow = [this, id, row = index.row()]() -> int {
        // Without an id, the row counts only if that position still holds an id-less entry. With
        // an id, the first shown row with it wins. -1 means the file is gone, and the action then
        // does nothing.
        if (!id) return row < count() && !file_entries::id(model_->shownEntry(row)) ? row : -1;
        for (int i = 0; i < count(); ++i)
            if (file_entries::id(model_->shownEntry(i)) == id) return i;
        return -1;
    };
    struct Item {
        const char* name;
        QString label;
        void (FileRowList::*signal)(int);
    };
    for (const Item& item : {Item{"fileRowMenuShare", QStringLiteral("分享给好友"), &FileRowList::shareClicked},
                             Item{"fileRowMenuDownload", QStringLiteral("下载"), &FileRowList::downloadClicked},
                             Item{"fileRowMenuDelete", QStringLiteral("删除"), &FileRowList::deleteClicked}}) {
        QAction* action = menu->addAction(item.label);
        action->setObjectName(QString::fromLatin1(item.name));
        // Each action emits the same signal as its row button, with the row found again at that
        // moment.
        connect(action, &QAction::triggered, this, [this, rowNow, signal = item.signal] {
            if (const int row = rowNow(); row >= 0) Q_EMIT(this->*signal)(row);
        });
    }
    // From the keyboard, the menu opens at the card's centre.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : viewport()->mapToGlobal(rowRect(index.row()).center());
    menu->popup(at);
}

bool FileRowList::viewportEvent(QEvent* event) {
    // Over a button, the tip names it and stays only while the pointer is inside that button.
    // Anywhere else no tip is shown and the event ends here.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // In the order of Button values, like the rectangles buttonRect returns.
        static const QString tips[3] = {QStringLiteral("分享给好友"), QStringLiteral("下载"), QStringLiteral("删除")};
        if (index.isValid())
            if (const std::optional<Button> button = buttonAt(index.row(), help->pos())) {
                QToolTip::showText(help->globalPos(), tips[int(*button)], viewport(),
                                   buttonRect(index.row(), *button));
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QListView::viewportEvent(event);
}
