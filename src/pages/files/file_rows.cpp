#include "pages/files/file_rows.h"

#include "pages/files/file_entries.h"
#include "pages/files/file_icons.h"
#include "services/api/api_service.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Names and times are capped for display; the entry keeps them whole.
constexpr int kMaxShownChars = 300;

const QColor kThumbnailGrey = QColor(0xEE, 0xEE, 0xEE);

QString capped(const QString& text) { return text.size() > kMaxShownChars ? text.left(kMaxShownChars) + u'…' : text; }

QToolButton* rowButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(34, 34);
    return button;
}

// The veil over a video's preview: black at 26 % with a white play circle in its middle.
class VideoVeil : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(clip, QColor(0, 0, 0, 66));
        static const QIcon play = file_icons::playCircle(Qt::white);
        play.paint(&p, QRect(width() / 2 - 16, height() / 2 - 16, 32, 32));
    }
};

}  // namespace

FileRow::FileRow(ApiService& api, QWidget* parent) : QFrame(parent), api_(api) {
    setObjectName(QStringLiteral("fileRow"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 6, 12);
    row->setSpacing(10);

    lead_ = new QStackedWidget(this);
    lead_->setFixedSize(kThumbnail, kThumbnail);
    // The grey square shows while the picture loads; the picture covers it once it came.
    auto* thumbnailHolder = new QWidget(lead_);
    thumbnailHolder->setObjectName(QStringLiteral("fileThumbnailHolder"));
    thumbnailHolder->setAttribute(Qt::WA_StyledBackground);
    thumbnailHolder->setStyleSheet(
        QStringLiteral("#fileThumbnailHolder { background: %1; border-radius: 4px; }").arg(cssColor(kThumbnailGrey)));
    auto* holderLayout = new QVBoxLayout(thumbnailHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    thumbnail_ = new NetworkImage(api_.http(), thumbnailHolder);
    holderLayout->addWidget(thumbnail_);
    thumbnail_->setObjectName(QStringLiteral("fileThumbnail"));
    thumbnail_->setCornerRadius(4);
    thumbnail_->setRingColor(ui_colors::kSubtleText);
    thumbnailFallback_ = new QLabel;
    thumbnailFallback_->setObjectName(QStringLiteral("fileThumbnailFailed"));
    thumbnailFallback_->setAlignment(Qt::AlignCenter);
    thumbnailFallback_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 4px;").arg(cssColor(kThumbnailGrey)));
    thumbnail_->setFallback(thumbnailFallback_);
    veil_ = new VideoVeil(thumbnail_);
    veil_->setObjectName(QStringLiteral("fileVideoVeil"));
    veil_->hide();
    connect(thumbnail_, &NetworkImage::loaded, this, [this] {
        veil_->setGeometry(thumbnail_->rect());
        veil_->setVisible(mime_.startsWith(QLatin1String("video/")));
    });
    kindIcon_ = new QLabel(lead_);
    kindIcon_->setObjectName(QStringLiteral("fileKindIcon"));
    kindIcon_->setAlignment(Qt::AlignCenter);
    check_ = new QCheckBox(lead_);
    check_->setObjectName(QStringLiteral("fileCheck"));
    check_->setAccessibleName(QStringLiteral("选择"));
    connect(check_, &QCheckBox::clicked, this, [this](bool checked) { Q_EMIT checkToggled(index_, checked); });
    auto* checkHolder = new QWidget(lead_);
    auto* checkLayout = new QHBoxLayout(checkHolder);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->addWidget(check_, 0, Qt::AlignCenter);
    lead_->addWidget(thumbnailHolder);
    lead_->addWidget(kindIcon_);
    lead_->addWidget(checkHolder);
    row->addWidget(lead_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("fileName"));
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("fileSize"));
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("fileTime"));
    for (QLabel* label : {name_, size_, time_}) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(40);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    name_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: palette(text);"));
    size_->setStyleSheet(themedStyleSheet(QStringLiteral("font-size: 12px; color: @subtleText;")));
    time_->setStyleSheet(themedStyleSheet(QStringLiteral("font-size: 12px; color: @subtleText;")));
    texts->addStretch();
    texts->addWidget(name_);
    texts->addWidget(size_);
    texts->addWidget(time_);
    texts->addStretch();
    row->addLayout(texts, 1);

    buttons_ = new QWidget(this);
    auto* column = new QVBoxLayout(buttons_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    share_ = rowButton(QStringLiteral("fileShare"), QStringLiteral("分享给好友"), QIcon(), buttons_);
    download_ = rowButton(QStringLiteral("fileDownload"), QStringLiteral("下载"),
                          chat_icons::download(ui_colors::kPositive), buttons_);
    delete_ =
        rowButton(QStringLiteral("fileDelete"), QStringLiteral("删除"), icons::trash(ui_colors::kAlert), buttons_);
    column->addWidget(share_);
    column->addWidget(download_);
    column->addWidget(delete_);
    row->addWidget(buttons_, 0, Qt::AlignVCenter);
    connect(share_, &QToolButton::clicked, this, [this] { Q_EMIT shareClicked(index_); });
    connect(download_, &QToolButton::clicked, this, [this] { Q_EMIT downloadClicked(index_); });
    connect(delete_, &QToolButton::clicked, this, [this] { Q_EMIT deleteClicked(index_); });
}

void FileRow::bind(int index, const Json& entry, const Look& look) {
    const bool themeChanged = look.theme != look_.theme;
    index_ = index;
    look_ = look;
    mime_ = file_entries::mimeType(entry);
    const QString name = file_entries::name(entry, QStringLiteral("未知文件"));
    name_->setText(capped(name));
    size_->setText(QStringLiteral("大小: ") + file_entries::formatFileSize(file_entries::bytes(entry, "file_size")));
    time_->setText(QStringLiteral("上传时间: ") + capped(file_entries::text(entry, "created_at")));
    setAccessibleName(name);
    if (themeChanged) share_->setIcon(file_icons::share(look.theme));
    check_->setChecked(look.selected);
    buttons_->setVisible(!look.selectionMode);
    if (look.selectionMode)
        lead_->setCurrentIndex(2);
    else
        showThumbnail(entry);
    update();
}

void FileRow::showThumbnail(const Json& entry) {
    const QColor theme = look_.theme;
    const bool image = mime_.startsWith(QLatin1String("image/"));
    const bool video = mime_.startsWith(QLatin1String("video/"));
    const QString preview = video ? file_entries::text(entry, "thumbnail_path") : QString();
    if (!image && preview.isEmpty()) {
        kindIcon_->setPixmap(file_icons::forKind(file_entries::iconKind(mime_), theme).pixmap(32, 32));
        lead_->setCurrentIndex(1);
        return;
    }
    lead_->setCurrentIndex(0);
    thumbnailFallback_->setPixmap((image ? icons::picture(theme) : file_icons::videoCamera(theme)).pixmap(32, 32));
    const QString path = image ? file_entries::text(entry, "file_path") : preview;
    const QUrl url(file_entries::pictureAddress(api_, path));
    if (url != thumbnail_->url() || (!thumbnail_->isLoading() && !thumbnail_->hasImage())) {
        veil_->hide();
        thumbnail_->setUrl(url);
    } else {
        veil_->setVisible(video && thumbnail_->hasImage());
    }
}

void FileRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p.fillPath(path, palette().color(QPalette::Base));
    if (look_.selected) {
        QColor tint = look_.theme;
        tint.setAlphaF(0.1f);
        p.fillPath(path, tint);
    }
    QColor border = palette().color(QPalette::Mid);
    border.setAlphaF(0.35f);
    p.setPen(QPen(hasFocus() ? look_.theme : border, 1));
    p.drawPath(path);
}

void FileRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void FileRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap) Q_EMIT tapped(index_);
    QFrame::mouseReleaseEvent(event);
}

void FileRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT tapped(index_);
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- the list ----

FileRowList::FileRowList(ApiService& api, QScrollArea* area, Binder binder, QWidget* parent)
    : QWidget(parent), api_(api), area_(area), binder_(std::move(binder)) {
    setObjectName(QStringLiteral("fileRows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    area_->viewport()->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(false); });
}

QSize FileRowList::sizeHint() const { return {200, count_ > 0 ? count_ * kPitch - kSpacing : 0}; }

void FileRowList::setCount(int count) {
    if (count != count_) {
        count_ = count;
        setFixedHeight(sizeHint().height());
        updateGeometry();
    }
    refresh();
}

void FileRowList::refresh() { place(true); }

bool FileRowList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) place(false);
    return QWidget::eventFilter(watched, event);
}

void FileRowList::resizeEvent(QResizeEvent*) {
    for (FileRow* row : std::as_const(pool_)) row->resize(width(), FileRow::kHeight);
    place(false);
}

void FileRowList::place(bool rebindAll) {
    if (!area_) return;
    // What of this widget the scroll area's viewport shows, with a row to spare at each end.
    const QPoint origin = mapFrom(area_->viewport(), QPoint(0, 0));
    const int top = std::max(0, origin.y() - kPitch);
    const int bottom = origin.y() + area_->viewport()->height() + kPitch;
    const int first = std::min(count_, top / kPitch);
    const int last = std::min(count_, bottom / kPitch + 1);  // one past
    const int needed = std::max(0, last - first);
    while (pool_.size() < needed) {
        auto* row = new FileRow(api_, this);
        row->setProperty("boundIndex", -1);
        pool_.append(row);
        Q_EMIT rowCreated(row);
    }
    // A row that still shows an index in range keeps it, so its picture stays.
    QList<FileRow*> free;
    QHash<int, FileRow*> kept;
    for (FileRow* row : std::as_const(pool_)) {
        const int bound = row->property("boundIndex").toInt();
        if (bound >= first && bound < last && !kept.contains(bound))
            kept.insert(bound, row);
        else
            free.append(row);
    }
    for (int i = first; i < last; ++i) {
        FileRow* row = kept.value(i);
        if (!row) {
            row = free.takeFirst();
            row->setProperty("boundIndex", i);
            binder_(row, i);
        } else if (rebindAll) {
            binder_(row, i);
        }
        row->setGeometry(0, i * kPitch, width(), FileRow::kHeight);
        row->show();
    }
    for (FileRow* row : std::as_const(free)) {
        row->hide();
        row->setProperty("boundIndex", -1);
    }
}

QList<FileRow*> FileRowList::visibleRows() const {
    QList<FileRow*> rows;
    for (FileRow* row : pool_)
        if (row->isVisibleTo(this)) rows.append(row);
    std::sort(rows.begin(), rows.end(), [](FileRow* a, FileRow* b) { return a->index() < b->index(); });
    return rows;
}

FileRow* FileRowList::rowAt(int index) {
    if (index < 0 || index >= count_ || !area_) return nullptr;
    area_->ensureVisible(0, mapTo(area_->widget(), QPoint(0, index * kPitch)).y() + FileRow::kHeight / 2, 0,
                         FileRow::kHeight / 2 + kSpacing);
    place(false);
    for (FileRow* row : std::as_const(pool_))
        if (row->isVisibleTo(this) && row->index() == index) return row;
    return nullptr;
}
