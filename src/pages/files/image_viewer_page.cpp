/*
 * Shows the pictures of a JSON array full screen on a black page, one slide at a time, with the
 * slides laid out side by side in a gallery widget. Only the current picture and its two
 * neighbours are created. They are positioned from currentIndex_ plus a pixel dragOffset_ that the
 * mouse drag sets directly. On release, settle() picks the target index and a QVariantAnimation
 * eases the offset back to zero, placing the slides again on each frame. Taps toggle two gradient
 * bars above the gallery: close and counter on top, share and info at the bottom. Sharing
 * downloads the picture first and then hands the file to the share sheet.
 */
#include "pages/files/image_viewer_page.h"

#include "async/async.h"
#include "pages/files/file_entries.h"
#include "pages/files/file_icons.h"
#include "pages/page_context.h"
#include "platform/media_pickers.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/download_service.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/page_owned.h"
#include "widgets/picture_cache.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"
#include "widgets/zoom_image_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// A press that moves less than this is a tap.
constexpr int kTapSlop = 8;
// A swipe past this share of the width moves to the neighbour.
constexpr double kSwipeShare = 0.18;
// Beyond the first and the last picture the strip follows the drag at this rate, then bounces.
constexpr double kEdgeResistance = 0.3;

// Builds the close, share and info buttons alike: the label serves as both accessible name and
// tooltip, and the object name lets them be looked up.
QToolButton* whiteButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(themedStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 20px; padding: 7px; } QToolButton:hover { background: @onGradientHover; }")));
    return button;
}

// Picker and download errors carry their own message and show it as is; every other exception goes
// through errorDisplayText.
QString failureText(const std::exception& e) {
    if (dynamic_cast<const PickerError*>(&e) || dynamic_cast<const DownloadError*>(&e))
        return QString::fromUtf8(e.what());
    return errorDisplayText(e);
}

// The opaque end of both bars' gradients: alpha 138 of 255.
const QColor kBarShade = QColor(0, 0, 0, 138);  // black at 54 %

}  // namespace

// ---- one picture ----

ViewerSlide::ViewerSlide(PageContext& context, const QString& url, QWidget* parent, double coverZoom)
    : QWidget(parent), coverZoom_(coverZoom) {
    setObjectName(QStringLiteral("viewerSlide"));
    view_ = new ZoomImageView(this);
    view_->setObjectName(QStringLiteral("viewerImage"));
    view_->setAccessibleName(QStringLiteral("图片"));
    ring_ = new ProgressRing(Qt::white, this);
    ring_->setObjectName(QStringLiteral("viewerProgress"));
    ring_->setFixedSize(44, 44);
    broken_ = new QLabel(this);
    broken_->setObjectName(QStringLiteral("viewerBroken"));
    broken_->setFixedSize(160, 160);
    broken_->setAlignment(Qt::AlignCenter);
    broken_->setPixmap(icons::brokenImage(Qt::white).pixmap(48, 48));
    broken_->hide();
    // The network image stays hidden at zero size and only fetches; its loaded signal moves the
    // picture into the zoom view, and its failed signal swaps the ring for the broken-image icon.
    loader_ = new NetworkImage(context.api.http(), this);
    loader_->setObjectName(QStringLiteral("viewerLoader"));
    loader_->setWholePicture(true);
    loader_->setGeometry(0, 0, 0, 0);
    loader_->hide();
    connect(loader_, &NetworkImage::loaded, this, [this] {
        ring_->hide();
        view_->setImage(loader_->image());
        fitZoomRange();
    });
    connect(loader_, &NetworkImage::failed, this, [this] {
        failed_ = true;
        ring_->hide();
        broken_->show();
    });
    loader_->setUrl(QUrl(url));
    // Read after setUrl: a loader that is not loading by now gets no ring and no progress
    // connection.
    ring_->setVisible(loader_->isLoading());
    if (loader_->isLoading()) {
        // The loader's fetch, shared: its bytes fill the ring; without a total it is full once
        // data arrives.
        const std::shared_ptr<PictureFetch> fetch = PictureCache::shared().fetch(context.api.http(), QUrl(url));
        connect(fetch.get(), &PictureFetch::progress, ring_, [ring = ring_](qint64 received, qint64 total) {
            // Example: 300 of 1200 bytes fills a quarter. A total of zero divides by 1 instead, so
            // any data gives at least 1.0, capped by min.
            if (received > 0) ring->setProgress(std::min(1.0, double(received) / double(total > 0 ? total : 1)));
        });
    }
}

// Runs both on load and on resize, since either may come first; without an image or with an empty
// slide it waits for the other.
void ViewerSlide::fitZoomRange() {
    const QImage& image = view_->image();
    if (image.isNull() || width() <= 0 || height() <= 0) return;
    const double sx = double(width()) / image.width();
    const double sy = double(height()) / image.height();
    // From the fitted size up to the given multiple of the size that covers the screen.
    view_->setMaxZoom(coverZoom_ * std::max(sx, sy) / std::min(sx, sy));
}

void ViewerSlide::resizeEvent(QResizeEvent*) {
    // The view fills the slide, and the ring and the broken icon are centred in it.
    view_->setGeometry(rect());
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
    broken_->move((width() - broken_->width()) / 2, (height() - broken_->height()) / 2);
    fitZoomRange();
}

// ---- the page ----

ImageViewerPage::ImageViewerPage(PageContext& context, Json images, int initialIndex, QWidget* parent)
    : QWidget(parent), context_(context), images_(images.is_array() ? std::move(images) : Json::array()) {
    setObjectName(QStringLiteral("imageViewerPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Example with 5 images: 7 gives 4 and -3 gives 0; an empty list gives 0.
    currentIndex_ = std::clamp(initialIndex, 0, std::max(0, int(images_.size()) - 1));

    // Covers the whole page under the bars; slides are its children and may sit partly off it
    // while dragged.
    gallery_ = new QWidget(this);
    gallery_->setObjectName(QStringLiteral("viewerGallery"));

    topBar_ = new QWidget(this);
    topBar_->setObjectName(QStringLiteral("viewerTopBar"));
    topBar_->setAttribute(Qt::WA_StyledBackground);
    topBar_->setStyleSheet(QStringLiteral("#viewerTopBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                          " stop:0 %1, stop:1 transparent); }")
                               .arg(cssColor(kBarShade)));
    auto* top = new QHBoxLayout(topBar_);
    top->setContentsMargins(8, 8, 8, 20);
    QToolButton* close =
        whiteButton(QStringLiteral("viewerClose"), QStringLiteral("关闭"), chat_icons::close(Qt::white), topBar_);
    // Pops only while this page is on top, so a late click cannot pop another page.
    connect(close, &QToolButton::clicked, this, [this] {
        if (context_.navigator.currentPage() == this) context_.navigator.pop();
    });
    counter_ = new QLabel(topBar_);
    counter_->setObjectName(QStringLiteral("viewerCounter"));
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 600;"));
    // An empty widget as wide as the close button, so the counter stays centred in the bar.
    auto* balance = new QWidget(topBar_);
    balance->setFixedSize(close->sizeHint());
    top->addWidget(close);
    top->addWidget(counter_, 1);
    top->addWidget(balance);

    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName(QStringLiteral("viewerBottomBar"));
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet(QStringLiteral("#viewerBottomBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                             " stop:0 transparent, stop:1 %1); }")
                                  .arg(cssColor(kBarShade)));
    auto* bottom = new QHBoxLayout(bottomBar_);
    bottom->setContentsMargins(8, 20, 8, 12);
    QToolButton* share =
        whiteButton(QStringLiteral("viewerShare"), QStringLiteral("分享"), file_icons::share(Qt::white), bottomBar_);
    QToolButton* info =
        whiteButton(QStringLiteral("viewerInfo"), QStringLiteral("信息"), icons::info(Qt::white), bottomBar_);
    bottom->addStretch();
    bottom->addWidget(share);
    bottom->addStretch();
    bottom->addWidget(info);
    bottom->addStretch();
    connect(share, &QToolButton::clicked, this, [this] { fireAndForget(shareImage()); });
    connect(info, &QToolButton::clicked, this, &ImageViewerPage::showImageInfo);

    // Eases dragOffset_ from wherever settle() leaves it to zero over 220 ms, placing the slides
    // again on every frame.
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(220);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dragOffset_ = value.toDouble();
        placeSlides();
    });

    showControls();
    placeSlides();
}

QString ImageViewerPage::counterText() const {
    // Shown 1-based: index 0 of 5 reads "1 / 5".
    return QStringLiteral("%1 / %2").arg(currentIndex_ + 1).arg(images_.size());
}

QString ImageViewerPage::imageUrl(const Json& entry) const {
    return file_entries::pictureAddress(context_.api, file_entries::text(entry, "file_path"));
}

// Slides are made on demand and cached by index. Out-of-range indexes give null, so the first and
// last pictures have one neighbour.
ViewerSlide* ImageViewerPage::slideAt(int index) {
    if (index < 0 || index >= int(images_.size())) return nullptr;
    if (ViewerSlide* slide = slides_.value(index)) return slide;
    auto* slide = new ViewerSlide(context_, imageUrl(images_.at(size_t(index))), gallery_);
    // Routes the view's mouse events through eventFilter() below, which turns them into swipes and
    // taps.
    slide->view()->installEventFilter(this);
    slides_.insert(index, slide);
    return slide;
}

// Example: width 400, index 3, drag -100: slide 2 sits at x -500, slide 3 at -100 and slide 4 at
// 300.
void ImageViewerPage::placeSlides() {
    const int w = gallery_->width();
    // The picture on screen and its neighbours; those further away are let go.
    for (auto it = slides_.begin(); it != slides_.end();) {
        // A slide two away is kept, so stepping back reuses it. deleteLater matters because this
        // can run inside an event of that slide's own view.
        if (std::abs(it.key() - currentIndex_) > 2) {
            it.value()->deleteLater();
            it = slides_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = currentIndex_ - 1; i <= currentIndex_ + 1; ++i) {
        ViewerSlide* slide = slideAt(i);
        if (!slide) continue;
        slide->setGeometry(int((i - currentIndex_) * w + dragOffset_), 0, w, gallery_->height());
        slide->show();
    }
    counter_->setText(counterText());
}

// When the index changes, the offset grows by whole widths so nothing jumps on screen. Example:
// width 400, index 3, drag -120 to index 4 gives an offset of 280, where slide 4 already was; the
// animation then slides it home.
void ImageViewerPage::settle(int index) {
    // Clamping turns a move past either end into a bounce back to the current picture.
    const int target = std::clamp(index, 0, std::max(0, int(images_.size()) - 1));
    if (target != currentIndex_) {
        // The picture being left returns to its fitted size.
        if (ViewerSlide* old = currentSlide()) old->view()->resetZoom();
        dragOffset_ += (target - currentIndex_) * gallery_->width();
        currentIndex_ = target;
    }
    // Any running animation is stopped first, so it restarts from the offset just computed.
    slide_->stop();
    slide_->setStartValue(dragOffset_);
    slide_->setEndValue(0.0);
    slide_->start();
    placeSlides();
}

void ImageViewerPage::goTo(int index) { settle(index); }

void ImageViewerPage::toggleControls() {
    controls_ = !controls_;
    showControls();
}

// Raising keeps the bars above the gallery and its slides.
void ImageViewerPage::showControls() {
    topBar_->setVisible(controls_);
    bottomBar_->setVisible(controls_);
    if (controls_) {
        topBar_->raise();
        bottomBar_->raise();
    }
}

bool ImageViewerPage::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<ZoomImageView*>(watched);
    // Only slide views are watched; other objects get the default handling.
    if (!view) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = true;
                swiping_ = false;
                pressAt_ = mouse->globalPosition().toPoint();
            }
            break;
        }
        case QEvent::MouseMove: {
            if (!pressed_) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint moved = mouse->globalPosition().toPoint() - pressAt_;
            // A fitted picture swipes; a zoomed one pans inside its view.
            if (!swiping_ && view->zoom() <= 1.0001 && std::abs(moved.x()) > kTapSlop &&
                std::abs(moved.x()) > std::abs(moved.y()))
                swiping_ = true;
            if (swiping_) {
                double offset = moved.x();
                const bool pastStart = currentIndex_ == 0 && offset > 0;
                const bool pastEnd = currentIndex_ == int(images_.size()) - 1 && offset < 0;
                // Example: dragging the first picture 100 px right moves the strip only 30 px.
                if (pastStart || pastEnd) offset *= kEdgeResistance;
                // Stopped so an unfinished bounce does not overwrite the finger's offset.
                slide_->stop();
                dragOffset_ = offset;
                placeSlides();
                // Consumed, so the view does not also pan.
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !pressed_) break;
            pressed_ = false;
            const QPoint moved = mouse->globalPosition().toPoint() - pressAt_;
            if (swiping_) {
                swiping_ = false;
                // Example: width 400 and offset -80 give -0.2, past -0.18, so the next picture.
                // max(1, …) keeps an empty gallery from dividing by zero.
                const double share = dragOffset_ / std::max(1, gallery_->width());
                int target = currentIndex_;
                if (share <= -kSwipeShare) target = currentIndex_ + 1;
                if (share >= kSwipeShare) target = currentIndex_ - 1;
                settle(target);  // past either end this bounces back
                return true;
            }
            // A press that stays within 8 px Manhattan distance is a tap; longer non-swipe drags,
            // such as panning a zoomed picture, pass on to the view.
            if (moved.manhattanLength() <= kTapSlop) toggleControls();
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ImageViewerPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            // At either end settle() clamps and only animates the offset to zero.
            goTo(currentIndex_ - 1);
            return;
        case Qt::Key_Right:
            goTo(currentIndex_ + 1);
            return;
        case Qt::Key_Escape:
            if (context_.navigator.currentPage() == this) context_.navigator.pop();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void ImageViewerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Paints the black background behind the slides and around fitted pictures.
    p.fillRect(rect(), Qt::black);
}

void ImageViewerPage::resizeEvent(QResizeEvent*) {
    // The bars keep the height they ask for, pinned to the top and bottom edges, over the
    // full-size gallery.
    gallery_->setGeometry(rect());
    const int topHeight = topBar_->sizeHint().height();
    topBar_->setGeometry(0, 0, width(), topHeight);
    const int bottomHeight = bottomBar_->sizeHint().height();
    bottomBar_->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
    placeSlides();
}

void ImageViewerPage::showImageInfo() {
    // The sheet describes the current entry; an empty list shows nothing.
    if (images_.empty()) return;
    const Json& entry = images_.at(size_t(currentIndex_));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("imageInfoSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 24);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("图片信息"), content);
    heading->setObjectName(QStringLiteral("imageInfoHeading"));
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: palette(text);"));
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 80);
    grid->setColumnStretch(1, 1);
    QList<QPair<QString, QString>> rows = {
        {QStringLiteral("文件名"), file_entries::text(entry, "original_name")},
        {QStringLiteral("大小"), file_entries::formatViewerSize(file_entries::bytes(entry, "file_size"))},
        {QStringLiteral("上传时间"), file_entries::text(entry, "created_at")}};
    const QString description = file_entries::text(entry, "description");
    // The description row appears only when there is text.
    if (!description.isEmpty()) rows.append({QStringLiteral("描述"), description});
    for (int i = 0; i < rows.size(); ++i) {
        auto* label = new QLabel(rows[i].first + QStringLiteral(":"), content);
        label->setObjectName(QStringLiteral("imageInfoLabel"));
        label->setFixedWidth(80);
        label->setStyleSheet(QStringLiteral("font-weight: bold; color: palette(text);"));
        // Values are cut to 2000 characters and shown as plain text, so markup in file data is not
        // rendered.
        auto* value = new QLabel(rows[i].second.left(2000), content);
        value->setObjectName(QStringLiteral("imageInfoValue"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setStyleSheet(QStringLiteral("color: palette(text);"));
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1);
    }
    layout->addLayout(grid);
    // Opened over the window, and handed to closeWithPage together with this page.
    auto* sheet = new BottomSheet(window(), content);
    closeWithPage(sheet, this);
    sheet->open();
}

QCoro::Task<> ImageViewerPage::shareImage() {
    // Checked after each await, since the page may be popped while the download runs.
    QPointer self(this);
    if (images_.empty()) co_return;
    // A copy of the entry, and references to the services taken before the first await, so later
    // steps do not read them through this.
    const Json entry = images_.at(size_t(currentIndex_));
    DownloadService& downloads = context_.downloads;
    ShareSheet& share = context_.share;
    SnackBarHost& snacks = context_.snackBars;
    try {
        // The picture's own address, as the gallery shows it: an entry needs no id to be shared.
        const QUrl url(imageUrl(entry));
        // Named after the file itself, so a PNG is not saved as "image.jpg".
        QString name = file_entries::text(entry, "filename");
        // Falls back from filename to original_name, then to "image.jpg".
        if (name.isEmpty()) name = file_entries::text(entry, "original_name");
        if (name.isEmpty()) name = QStringLiteral("image.jpg");
        const QString path = co_await downloads.downloadAddress(url, name);
        if (!self) co_return;
        const QString text = file_entries::text(entry, "description");
        co_await share.shareFile(path, text);
    } catch (const std::exception& e) {
        // Failures only reach the user while the page still exists.
        if (self) snacks.showMessage(QStringLiteral("分享失败: ") + failureText(e));
    }
}
