#include "widgets/reminder_banner_overlay.h"

#include "models/display_text.h"
#include "services/reminders/reminder_banner_queue.h"
#include "services/reminders/reminder_presentation.h"
#include "widgets/bottom_sheet.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <functional>

using namespace reminder_presentation;

namespace {

constexpr int kPreviewInset = 14;
constexpr int kPreviewDrop = 18;
constexpr double kPreviewOpacity = 0.55;
constexpr qreal kCardRadius = 18;
// The backdrop is averaged down to 1/kBlurStep of its size and scaled back up smoothly: a box
// blur wide enough that no letter of the page beneath can be made out.
constexpr int kBlurStep = 16;
// The preview is drawn a little smaller about its top centre; its geometry, and so its text
// layout, stay those of the full card.
constexpr double kPreviewScale = 0.985;

QPainterPath cardShape(const QRectF& rect) {
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    return shape;
}

// Faded and scaled at paint time only. The card is faded over the blurred backdrop, never over
// the page itself, so the page's text does not show through it.
class PreviewEffect : public QGraphicsEffect {
public:
    PreviewEffect(std::function<QPixmap()> backdrop, QObject* parent)
        : QGraphicsEffect(parent), backdrop_(std::move(backdrop)) {}

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(card.center().x(), card.top());
        painter->scale(kPreviewScale, kPreviewScale);
        painter->translate(-card.center().x(), -card.top());
        painter->save();
        painter->setClipPath(cardShape(card));
        painter->drawPixmap(card.topLeft(), backdrop_());
        painter->restore();
        painter->setOpacity(kPreviewOpacity);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    std::function<QPixmap()> backdrop_;
};

struct ShownLines {
    QString text;  // the lines, joined by line breaks
    bool cut = false;
};

// The text broken into at most maxLines lines of that width; when it needs more, the last one
// ends with "…".
ShownLines elideLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || text.isEmpty()) return {text, false};
    // Line breaks of the text break the layout's lines too.
    QString laid = text;
    laid.replace(QLatin1String("\r\n"), QChar(QChar::LineSeparator));
    laid.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    laid.replace(QLatin1Char('\r'), QChar(QChar::LineSeparator));
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int start = 0;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        start = line.textStart();
        lines << laid.mid(start, line.textLength());
    }
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (lines.isEmpty()) return {text, false};
    if (more) lines.last() = QFontMetrics(font).elidedText(laid.mid(start).simplified(), Qt::ElideRight, width);
    for (QString& line : lines) {
        // The break a line ended on is the line break now.
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    }
    return {lines.join(QLatin1Char('\n')), more};
}

}  // namespace

// One banner card: the primary card with its close button and tap, or the preview behind it.
class ReminderBannerOverlay::Card : public QWidget {
public:
    Card(bool primary, ReminderBannerOverlay* overlay) : QWidget(overlay), overlay_(overlay), primary_(primary) {
        setObjectName(primary ? QStringLiteral("reminderBanner") : QStringLiteral("reminderBannerPreview"));
        setStyleSheet(
            themedStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border: none; }")));
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(primary ? 28 : 12);
        shadow->setOffset(0, primary ? 8 : 3);
        QColor shadowColor = ui_colors::kShadow;
        shadowColor.setAlpha(primary ? 90 : 50);
        shadow->setColor(shadowColor);
        if (primary) setGraphicsEffect(shadow);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 10, 10, 12);
        layout->setSpacing(4);
        auto* header = new QHBoxLayout;
        auto* tag = new QLabel(QStringLiteral("提醒"), this);
        tag->setObjectName(QStringLiteral("reminderBannerTag"));
        tag->setStyleSheet(themedStyleSheet(QStringLiteral("color: @bannerTag; font-size: 12px; font-weight: 600;")));
        header->addWidget(tag);
        header->addStretch();
        if (primary) {
            close_ = new QPushButton(QStringLiteral("✕"), this);
            close_->setObjectName(QStringLiteral("reminderBannerClose"));
            close_->setAccessibleName(QStringLiteral("关闭提醒"));
            close_->setToolTip(QStringLiteral("关闭提醒"));
            close_->setCursor(Qt::PointingHandCursor);
            close_->setFixedSize(26, 26);
            close_->setStyleSheet(
                themedStyleSheet(QStringLiteral("QPushButton { color: white; background: @bannerButton;"
                                                " border: none; border-radius: 13px; font-size: 12px; outline: none; }"
                                                // The focus follows the round shape.
                                                "QPushButton:focus { border: 2px solid white; }")));
            header->addWidget(close_);
        }
        layout->addLayout(header);
        text_ = new QLabel(this);
        text_->setObjectName(primary ? QStringLiteral("reminderBannerText")
                                     : QStringLiteral("reminderBannerPreviewText"));
        text_->setTextFormat(Qt::PlainText);
        text_->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600;").arg(primary ? 17 : 16));
        text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Broken into lines and cut with "…" here; the label only shows them.
        text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(text_, 1);
        meta_ = new QLabel(this);
        meta_->setObjectName(primary ? QStringLiteral("reminderBannerMeta")
                                     : QStringLiteral("reminderBannerPreviewMeta"));
        meta_->setTextFormat(Qt::PlainText);
        meta_->setStyleSheet(themedStyleSheet(QStringLiteral("color: @bannerMeta; font-size: 12px;")));
        layout->addWidget(meta_);
        if (primary) setCursor(Qt::PointingHandCursor);
        // The preview never takes a click: it falls through to the primary card or the page.
        if (!primary) setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QPushButton* closeButton() const { return close_; }

    void present(const Json& record) {
        fullText_ = cappedForDisplay(bannerText(record));
        fullMeta_ = cappedForDisplay(bannerMetaLine(record));
        meta_->setVisible(!fullMeta_.isEmpty());
        setAccessibleName(QStringLiteral("提醒: ") + fullText_);
        layoutText(width());
    }

    // The height the card takes at that width: its text in all the lines it may have, and never
    // less than the banner's own height.
    int heightFor(int cardWidth) {
        layoutText(cardWidth);
        layout()->invalidate();
        return std::max(kHeight, layout()->sizeHint().height());
    }

    QPixmap backdrop() const { return overlay_->blurredBackdrop(QRect(pos(), size())); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath card = cardShape(rect());
        // The preview's effect lays the backdrop under it.
        if (primary_) {
            painter.save();
            painter.setClipPath(card);
            painter.drawPixmap(0, 0, backdrop());
            painter.restore();
        }
        QColor background = ui_colors::kBannerBackground;
        background.setAlpha(primary_ ? 225 : 190);
        painter.setPen(QPen(ui_colors::kBannerBorder, 1));
        painter.setBrush(background);
        painter.drawPath(card);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        layoutText(width());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (primary_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

public:
    std::function<void()> onTap;

private:
    void layoutText(int cardWidth) {
        // The fonts come from the style sheets, which a widget takes when it is polished: before
        // it is first shown, the lines would be measured in the wrong font.
        text_->ensurePolished();
        meta_->ensurePolished();
        const QMargins margins = layout()->contentsMargins();
        const int width = std::max(0, cardWidth - margins.left() - margins.right());
        const ShownLines shown = elideLines(fullText_, text_->font(), width, primary_ ? 4 : 2);
        text_->setText(shown.text);
        text_->setToolTip(shown.cut ? fullText_ : QString());
        meta_->setText(QFontMetrics(meta_->font()).elidedText(fullMeta_, Qt::ElideRight, width));
    }

    ReminderBannerOverlay* overlay_;
    bool primary_;
    QLabel* text_ = nullptr;
    QLabel* meta_ = nullptr;
    QPushButton* close_ = nullptr;
    QString fullText_;
    QString fullMeta_;
};

ReminderBannerOverlay::ReminderBannerOverlay(QWidget* window, ReminderBannerQueue& banners)
    : QWidget(window), window_(window), banners_(&banners) {
    setObjectName(QStringLiteral("reminderBannerOverlay"));
    preview_ = new Card(false, this);
    preview_->setGraphicsEffect(new PreviewEffect([card = preview_] { return card->backdrop(); }, preview_));
    primary_ = new Card(true, this);
    primary_->onTap = [this] {
        if (banners_) banners_->openActive();
    };
    connect(primary_->closeButton(), &QPushButton::clicked, this, [this] {
        if (banners_) banners_->dismissActive();
    });
    connect(&banners, &ReminderBannerQueue::changed, this, &ReminderBannerOverlay::rebuild);
    window->installEventFilter(this);
    hide();
    rebuild();
}

void ReminderBannerOverlay::rebuild() {
    if (!banners_ || !banners_->active()) {
        primaryKey_.clear();
        hide();
        return;
    }
    const Json& active = *banners_->active();
    const QString key = bannerKey(active, true);
    if (isVisible() && !primaryKey_.isEmpty() && key != primaryKey_) {
        // The old card fades out over the new one.
        auto* ghost = new QLabel(this);
        ghost->setPixmap(primary_->grab());
        ghost->setGeometry(primary_->geometry());
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* effect = new QGraphicsOpacityEffect(ghost);
        ghost->setGraphicsEffect(effect);
        ghost->show();
        auto* fade = new QPropertyAnimation(effect, "opacity", ghost);
        fade->setDuration(kFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
        fade->start();
    }
    primaryKey_ = key;
    primary_->present(active);
    const bool hasNext = !banners_->queued().isEmpty();
    preview_->setVisible(hasNext);
    if (hasNext) preview_->present(banners_->queued().first());
    place();
    show();
    raiseBelowSheets();
}

void ReminderBannerOverlay::raiseBelowSheets() {
    // Above every page, but under a sheet open on the window: the sheet is modal, and a banner
    // coming up behind it must not take clicks meant for its barrier.
    raise();
    if (!window_) return;
    for (BottomSheet* sheet : window_->findChildren<BottomSheet*>(Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible()) {
            stackUnder(sheet);
            break;
        }
    }
}

void ReminderBannerOverlay::place() {
    if (!window_ || !banners_) return;
    const bool hasNext = !banners_->queued().isEmpty();
    const int width = std::max(0, window_->width() - 2 * kSideMargin);
    // The card grows with its text; the preview keeps peeking out below it by the same amount.
    const int height = primary_->heightFor(width);
    setGeometry(kSideMargin, kTopMargin, width, height + (hasNext ? kHeightWithPreview - kHeight : 0));
    primary_->setGeometry(0, 0, width, height);
    preview_->setGeometry(kPreviewInset, kPreviewDrop, std::max(0, width - 2 * kPreviewInset), height);
}

QPixmap ReminderBannerOverlay::blurredBackdrop(const QRect& area) const {
    if (!window_ || area.isEmpty()) return {};
    const QRect inWindow = area.translated(pos());
    QImage sharp(inWindow.size(), QImage::Format_RGB32);
    sharp.fill(window_->palette().color(QPalette::Window));
    {
        QPainter painter(&sharp);
        // What lies under the banner: the window's children stacked below it, never the banner itself.
        for (QObject* object : window_->children()) {
            if (object == this) break;
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            const QRect shared = sibling->geometry().intersected(inWindow);
            if (shared.isEmpty()) continue;
            sibling->render(&painter, shared.topLeft() - inWindow.topLeft(),
                            QRegion(shared.translated(-sibling->pos())));
        }
    }
    // Qt's smooth scaling averages every pixel on the way down: a box blur, smoothed on the way up.
    const QImage small =
        sharp.scaled(std::max(1, inWindow.width() / kBlurStep), std::max(1, inWindow.height() / kBlurStep),
                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(small.scaled(inWindow.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool ReminderBannerOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}
