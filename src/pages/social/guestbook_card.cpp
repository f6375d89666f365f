/*
 * Builds one note card of the guestbook wall from its JSON. The constructor picks the paper colour
 * and text colours readable on it, then stacks the header, content, optional pictures, a footer of
 * reaction chips, the replies and a reply bar. Each control only emits a signal carrying the note
 * or reply id, and none is wired when that id is missing. A note tilted more than 0.01 degrees
 * gets a TurnedCard effect. The effect keeps a pixmap of the whole card and draws it through
 * turnFor's transform, grabbing it again only after a watched event, a picture's loaded or failed
 * signal, or a changed time label.
 */
#include "pages/social/guestbook_card.h"

#include "models/display_text.h"
#include "pages/social/flow_layout.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/painted_look.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Around the paper: room for its shadow and for the corners a tilt turns outwards.
constexpr int kMarginX = 12;
// Also counted twice in turnFor's height room, as the gaps to the neighbours above and below.
constexpr int kMarginY = 8;
// The light band across the top of the paper drawn by paintEvent; the layout's top margin clears
// it and 4 px more.
constexpr int kStripHeight = 20;

// A RoundedPanel with radius 0 and height 1 is a plain hairline; black at alpha 28 darkens
// whatever paper colour lies under it.
QWidget* divider(QWidget* parent) {
    auto* line = new RoundedPanel(0, parent);
    line->setLook(QColor(0, 0, 0, 28));
    line->setFixedHeight(1);
    return line;
}

// Plain text in a colour and a size, set by font and palette.
QLabel* textLabel(const QString& text, const QColor& color, int px, QWidget* parent, const QString& name = {},
                  QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text, parent);
    // Plain text, so markup characters in a note or name are shown as typed and never read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, color, px, weight);
    // The object name is set only when one is given; otherwise the label keeps Qt's empty default.
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

// Something to press on a rounded ground of its own, outlined in the accent while it has the focus.
class PaintedPressable : public PressableFrame {
public:
    PaintedPressable(const QColor& fill, qreal radius, QWidget* parent)
        : PressableFrame(parent), fill_(fill), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The accent outline is drawn only while focused; otherwise the ground is filled with no
        // border.
        p.setPen(hasFocus() ? QPen(ui_colors::kAccent, 1) : QPen(Qt::NoPen));
        p.setBrush(fill_);
        // Inset by half a pixel so the 1 px outline lies wholly inside the widget instead of being
        // clipped along the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    QColor fill_;
    qreal radius_;
};

// The grey box of a picture that did not load, with its broken-image icon.
class BrokenPicture : public QLabel {
public:
    BrokenPicture(int iconSize, QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("notePictureBroken"));
        setAlignment(Qt::AlignCenter);
        setPixmap(icons::brokenImage(ui_colors::kHint).pixmap(iconSize, iconSize));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ui_colors::kHairline);
            p.drawRoundedRect(rect(), 8, 8);
        }
        QLabel::paintEvent(event);
    }
};

// The whole card, paper, text and controls, drawn as one picture turned about the paper's
// centre; scaled down only when a steep turn would take a corner past the card's room. The
// picture is made again only when something in the card may look different (a text, a picture
// that came, the focus, the pointer, a resize); a card that moved or was uncovered is drawn from
// the picture it has.
class TurnedCard : public QGraphicsEffect {
public:
    // Parented to the card, so the card's destruction also deletes the effect.
    explicit TurnedCard(StickyNoteCard* card) : QGraphicsEffect(card), card_(card) {}

    // Watches the card's widgets for what changes their look.
    void watch() {
        // Only the widgets that exist when watch is called are covered, so the constructor calls
        // it after every child has been built.
        card_->installEventFilter(this);
        for (QWidget* w : card_->findChildren<QWidget*>()) {
            w->installEventFilter(this);
            if (auto* image = qobject_cast<NetworkImage*>(w)) {
                connect(image, &NetworkImage::loaded, this, &TurnedCard::changed);
                connect(image, &NetworkImage::failed, this, &TurnedCard::changed);
            }
        }
    }
    // Besides marking the cached picture old, it asks for a repaint, so draw grabs the card anew
    // on the next paint.
    void changed() {
        stale_ = true;
        card_->update();
    }

    // Qt asks with the card's rectangle in the card's own coordinates and in its parent's (to
    // tell which children a paint reaches): the turn is about the rectangle's own place, so a
    // card far down a long wall is not taken for one beside it.
    QRectF boundingRectFor(const QRectF& rect) const override {
        // Example: for a 300×200 card at (0, 900) in its parent, the turn is computed for (0, 0,
        // 300, 200), and the mapped bounds are then moved down by 900.
        const QRectF own(QPointF(0, 0), rect.size());
        return StickyNoteCard::turnFor(own.toAlignedRect(), card_->rotation()).mapRect(own).translated(rect.topLeft());
    }

protected:
    // The filter only marks the picture old; it never consumes an event, so every watched widget
    // still gets all of them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Resize:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Enter:
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::KeyPress:
            case QEvent::FontChange:
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
            case QEvent::EnabledChange:
            case QEvent::LayoutRequest:
                stale_ = true;
                break;
            default:
                break;
        }
        return QGraphicsEffect::eventFilter(watched, event);
    }

    void draw(QPainter* painter) override {
        // Grabbed on the first paint and after anything marked it stale. offset_ receives where
        // the grabbed pixmap's corner lies, and NoPad adds no border around it.
        if (stale_ || picture_.isNull()) {
            picture_ = sourcePixmap(Qt::LogicalCoordinates, &offset_, QGraphicsEffect::NoPad);
            stale_ = false;
        }
        painter->save();
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Combined with the painter's current transform, so the turn is applied on top of the
        // card's own place.
        painter->setWorldTransform(card_->turn(), true);
        painter->drawPixmap(offset_, picture_);
        painter->restore();
    }

private:
    StickyNoteCard* card_;
    QPixmap picture_;
    QPoint offset_;
    bool stale_ = true;
};

// A picture of the grid: fetched once it is first painted, so a long wall loads only what shows.
class NotePicture : public PressableFrame {
public:
    NotePicture(QNetworkAccessManager& http, QString url, int iconSize, QWidget* parent)
        : PressableFrame(parent), url_(std::move(url)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        image_ = new NetworkImage(http, this);
        image_->setObjectName(QStringLiteral("notePictureImage"));
        image_->setCornerRadius(8);
        // Made without a parent, handed to the image as its fallback, and kept hidden here.
        auto* broken = new BrokenPicture(iconSize, nullptr);
        image_->setFallback(broken);
        broken->hide();
        layout->addWidget(image_);
    }
    NetworkImage* image() const { return image_; }
    const QString& url() const { return url_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // started_ limits each picture to one fetch. The queued call runs setUrl after this paint
        // event returns, not inside it.
        if (!started_) {
            started_ = true;
            QMetaObject::invokeMethod(
                this, [this] { image_->setUrl(QUrl(url_)); }, Qt::QueuedConnection);
        }
        PressableFrame::paintEvent(event);
    }

private:
    QString url_;
    NetworkImage* image_;
    bool started_ = false;
};

}  // namespace

StickyNoteCard::StickyNoteCard(const Json& note, const NoteCardContext& context, QWidget* parent) : QFrame(parent) {
    // A note without an id is still built: its object name ends in 0, and none of its controls is
    // wired.
    id_ = json::lenientId(note, "id");
    setObjectName(QStringLiteral("stickyNote_") + QString::number(id_.value_or(0)));
    rotation_ = social::noteRotation(note.value("rotation", Json()));
    color_ = social::noteColor(note.value("bg_color", Json()));
    {
        // The note's own colour is the backend's, light or dark: its texts take colours that read
        // on the paper and on the white veils of its chips, replies and reply bar.
        const QColor paper = composite(color_, social_look::pageGround(QApplication::palette()));
        // The three grounds are the paper itself and the paper under the 120-alpha white of
        // replies and the 170-alpha white of chips; the reply bar's 150 lies between them.
        const QList<QColor> grounds{paper, composite(QColor(255, 255, 255, 120), paper),
                                    composite(QColor(255, 255, 255, 170), paper)};
        ink_ = readableOn(ui_colors::kNearBlack, grounds, 4.5);
        muted_ = readableOn(ui_colors::kSubtleText, grounds, 4.5);
    }
    setAccessibleName(QStringLiteral("便签 ") + social::textOr(note, "author_username", QStringLiteral("未知用户")));

    auto* layout = new QVBoxLayout(this);
    // Sides 12 + 14 = 26 px; top 8 + 20 + 4 = 32 px, clearing the margin and the strip; bottom 8 +
    // 12 = 20 px.
    layout->setContentsMargins(kMarginX + 14, kMarginY + kStripHeight + 4, kMarginX + 14, kMarginY + 12);
    layout->setSpacing(8);
    layout->addWidget(buildHeader(note, context));
    const QString content = cappedForDisplay(social::textOr(note, "content", {}));
    auto* text = textLabel(content, ink_, 15, this, QStringLiteral("noteContent"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    // buildPictures gives nullptr when the note has no picture URLs, and then no grid is added.
    if (QWidget* pictures = buildPictures(note, context)) layout->addWidget(pictures);
    layout->addWidget(divider(this));
    layout->addWidget(buildFooter(note, context));

    const Json replies = note.value("replies", Json());
    // The replies' divider is added only for a non-empty array, and entries that are not objects
    // are skipped.
    if (replies.is_array() && !replies.empty()) {
        layout->addWidget(divider(this));
        for (const Json& reply : replies)
            if (reply.is_object()) layout->addWidget(buildReply(reply, note, context));
    }
    layout->addWidget(divider(this));
    auto* bar = new PaintedPressable(QColor(255, 255, 255, 150), 16, this);
    bar->setObjectName(QStringLiteral("noteReplyBar"));
    bar->setAccessibleName(QStringLiteral("回复"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 7, 12, 7);
    barRow->addWidget(textLabel(QStringLiteral("说点什么吧..."), muted_, 13, bar), 1);
    auto* bubble = new QLabel(bar);
    bubble->setPixmap(icons::chatBubble(muted_).pixmap(18, 18));
    barRow->addWidget(bubble);
    layout->addWidget(bar);
    if (id_) {
        const qint64 id = *id_;
        // A note with no author_id sends 0 as the author.
        const qint64 author = json::lenientId(note, "author_id").value_or(0);
        bar->onClick = [this, id, author] { Q_EMIT replyRequested(id, author); };
    }
    // Notes within 0.01 degrees of upright get no effect, and Qt paints them directly.
    if (std::abs(rotation_) > 0.01) {
        auto* turned = new TurnedCard(this);
        turned->watch();
        // Kept as the base type; refreshTimes casts it back to TurnedCard to mark it changed.
        turned_ = turned;
        setGraphicsEffect(turned);
    }
}

QTransform StickyNoteCard::turn() const { return turnFor(rect(), rotation_); }

QTransform StickyNoteCard::turnFor(const QRect& card, double degrees) {
    // The paper is the card less the same margins paperRect uses.
    const QRectF paper = QRectF(card).adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    const double radians = degrees * M_PI / 180;
    // Absolute values, because a rectangle turned by +θ or −θ needs the same width and height.
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const double turnedWidth = paper.width() * c + paper.height() * s;
    const double turnedHeight = paper.width() * s + paper.height() * c;
    // The room: the card across, and its height with the gaps to the neighbours' papers.
    const double scale = std::min({1.0, card.width() / std::max(1.0, turnedWidth),
                                   (card.height() + 2.0 * kMarginY) / std::max(1.0, turnedHeight)});
    // The steps apply to a point in reverse order: move the paper's centre to the origin, scale,
    // rotate, then move back, so the centre stays fixed.
    QTransform t;
    t.translate(paper.center().x(), paper.center().y());
    t.rotate(degrees);
    t.scale(scale, scale);
    t.translate(-paper.center().x(), -paper.center().y());
    return t;
}

QRect StickyNoteCard::paperRect() const { return rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY); }

QWidget* StickyNoteCard::buildHeader(const Json& note, const NoteCardContext& context) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Names are capped at 100 characters so a long one cannot widen the header without end.
    const QString name = cappedForDisplay(social::textOr(note, "author_username", QStringLiteral("未知用户")), 100);
    row->addWidget(textLabel(name, ink_, 15, header, QStringLiteral("noteAuthor"), QFont::Bold));
    // An empty result means no mood, and then no mood label is added.
    const QString mood = social::moodEmoji(context.config, note.value("mood_tag", Json()));
    if (!mood.isEmpty())
        row->addWidget(
            textLabel(cappedForDisplay(mood, 16), ink_, 24, header, QStringLiteral("noteMood")));
    row->addStretch();
    auto* more = socialIconButton(QStringLiteral("noteMenuButton"), QStringLiteral("更多"),
                                  icons::moreDots(ink_), header, 20);
    // Opened by hand rather than as the button's menu, which would draw an arrow beside the dots.
    auto* menu = new QMenu(more);
    connect(more, &QToolButton::clicked, menu,
            [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    // mayManage decides the one entry of the menu: delete for those who may manage the note,
    // report for anyone else.
    const bool may = social::mayManage(note, json::lenientId(note, "owner_id"), context.userId);
    QAction* action = may ? menu->addAction(QStringLiteral("删除便签")) : menu->addAction(QStringLiteral("举报便签"));
    action->setObjectName(may ? QStringLiteral("noteMenu_delete") : QStringLiteral("noteMenu_report"));
    // Without an id the menu still shows its entry, but choosing it does nothing.
    if (id_) {
        const qint64 id = *id_;
        connect(action, &QAction::triggered, this, [this, id, may] {
            if (may)
                Q_EMIT deleteRequested(id);
            else
                Q_EMIT reportRequested(id, QStringLiteral("举报留言"));
        });
    }
    row->addWidget(more);
    return header;
}

QWidget* StickyNoteCard::buildPictures(const Json& note, const NoteCardContext& context) {
    const QStringList urls = social::notePictureUrls(note, context.apiBaseUrl);
    if (urls.isEmpty()) return nullptr;
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("notePictures"));
    // A side of 0 stacks each picture full width at 150 px high with a 48 px broken icon; any
    // other side lays out side×side tiles with a 32 px icon in a wrapping flow.
    const int side = social::pictureTileSize(int(urls.size()));
    QLayout* layout = nullptr;
    if (side == 0) {
        layout = new QVBoxLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        layout = new FlowLayout(grid, 8);
    }
    for (int i = 0; i < urls.size(); ++i) {
        auto* picture = new NotePicture(context.http, urls[i], side == 0 ? 48 : 32, grid);
        picture->setObjectName(QStringLiteral("notePicture_") + QString::number(i));
        picture->setAccessibleName(QStringLiteral("查看图片 %1").arg(i + 1));
        if (side == 0)
            picture->setFixedHeight(150);
        else
            picture->setFixedSize(side, side);
        // The whole URL list and this index are captured, so the viewer can page through every
        // picture of the note.
        picture->onClick = [this, urls, i] { Q_EMIT picturesOpened(urls, i); };
        layout->addWidget(picture);
    }
    return grid;
}

QWidget* StickyNoteCard::buildFooter(const Json& note, const NoteCardContext& context) {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(timeLabel(note, 12, QStringLiteral("noteTime"), context.now, footer), 0, Qt::AlignTop);
    auto* chips = new QWidget(footer);
    chips->setObjectName(QStringLiteral("noteReactions"));
    auto* flow = new FlowLayout(chips, 6, Qt::AlignRight);
    // A chip is given no count label when count is a null QString, as for the add chip.
    // QString::number never returns null, so every reaction chip shows a count.
    auto addChip = [&](const QString& name, const QString& label, const QString& emoji, const QString& count) {
        PressableFrame* chip = new PaintedPressable(QColor(255, 255, 255, 170), 12, chips);
        chip->setObjectName(name);
        chip->setAccessibleName(label);
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(8, 3, 8, 3);
        line->setSpacing(4);
        line->addWidget(textLabel(emoji, ink_, 14, chip, QStringLiteral("reactionEmoji")));
        if (!count.isNull())
            line->addWidget(textLabel(count, ink_, 13, chip, QStringLiteral("reactionCount"), QFont::Bold));
        flow->addWidget(chip);
        return chip;
    };
    const Json reactions = note.value("reactions", Json());
    if (reactions.is_object())
        for (const auto& [type, entry] : reactions.items()) {
            const QString key = QString::fromStdString(type);
            // A reaction entry without a readable count shows 0.
            const QString number = QString::number(json::lenientId(entry, "count").value_or(0));
            const QString emoji = cappedForDisplay(social::reactionEmoji(context.config, key), 24);
            PressableFrame* chip =
                addChip(QStringLiteral("noteReaction_") + key, emoji + QLatin1Char(' ') + number, emoji, number);
            // Tapping a chip reports the reaction's key, not its emoji; the chip's accessible name
            // is the emoji and count.
            if (id_) chip->onClick = [this, id = *id_, key] { Q_EMIT reactionTapped(id, key); };
        }
    PressableFrame* add =
        addChip(QStringLiteral("noteAddReaction"), QStringLiteral("添加表情"), QStringLiteral("➕"), {});
    if (id_) add->onClick = [this, id = *id_] { Q_EMIT reactionPickerRequested(id); };
    row->addWidget(chips, 1);
    return footer;
}

QWidget* StickyNoteCard::buildReply(const Json& reply, const Json& note, const NoteCardContext& context) {
    const std::optional<qint64> id = json::lenientId(reply, "id");
    // The box's fill of 120-alpha white is one of the grounds the constructor checks ink_ and
    // muted_ against.
    PressableFrame* box = new PaintedPressable(QColor(255, 255, 255, 120), 8, this);
    box->setObjectName(QStringLiteral("noteReply_") + QString::number(id.value_or(0)));
    const QString author = cappedForDisplay(social::textOr(reply, "author_username", QStringLiteral("未知用户")), 100);
    box->setAccessibleName(QStringLiteral("回复 ") + author);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    column->addWidget(textLabel(author, ink_, 13, box, QStringLiteral("replyAuthor"), QFont::Bold));
    auto* text =
        textLabel(cappedForDisplay(social::textOr(reply, "content", {})), ink_, 14, box, QStringLiteral("replyContent"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(timeLabel(reply, 11, QStringLiteral("replyTime"), context.now, box));
    // A reply without an id gets no long-press action and is named noteReply_0.
    if (id) {
        // The writer of the reply and the owner of the wall delete it; anybody else reports it.
        const bool may = social::mayManage(reply, json::lenientId(note, "owner_id"), context.userId);
        box->onLongPress = [this, replyId = *id, may] {
            if (may)
                Q_EMIT deleteRequested(replyId);
            else
                Q_EMIT reportRequested(replyId, QStringLiteral("举报回复"));
        };
    }
    return box;
}

QLabel* StickyNoteCard::timeLabel(const Json& item, int px, const QString& name, const QDateTime& now,
                                  QWidget* parent) {
    std::optional<QString> when = json::lenientString(item, "created_at");
    // Only the raw timestamp is capped and kept; the shown text is worked out again from it on
    // each refresh.
    if (when) when = cappedForDisplay(*when, 64);
    QLabel* label = textLabel(social::relativeTimeText(when, now), muted_, px, parent, name);
    // Every time label is recorded with its timestamp so refreshTimes can reach it later; a
    // missing created_at is kept as nullopt.
    times_.append({label, when});
    return label;
}

void StickyNoteCard::refreshTimes(const QDateTime& now) {
    // Only a text that changed: setting a label's text asks the whole wall for a new layout.
    for (const auto& [label, when] : times_)
        if (const QString text = social::relativeTimeText(when, now); text != label->text()) {
            label->setText(text);
            // A turned card shows its cached picture, so that picture has to be grabbed again for
            // the new text to appear.
            if (turned_) static_cast<TurnedCard*>(turned_)->changed();
        }
}

void StickyNoteCard::paintEvent(QPaintEvent*) {
    // Drawn upright: a turned card is turned as one picture, with its text, by its effect.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    p.setPen(Qt::NoPen);
    // Three shadow layers, from faint and wide to dark and narrow: i = 3 has alpha 10, 3 px down,
    // 1.5 px wider on each side and radius 7; i = 1 has alpha 30, 1 px down, 0.5 px wider and
    // radius 5.
    for (int i = 3; i >= 1; --i) {
        QColor shade = ui_colors::kShadow;
        shade.setAlpha(10 * (4 - i));
        p.setBrush(shade);
        p.drawRoundedRect(paper.translated(0, i).adjusted(-i / 2.0, 0, i / 2.0, 0), 4 + i, 4 + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(paper, 4, 4);
    p.fillPath(shape, color_);
    // Clipped to the rounded paper so the strip's top corners follow its rounding.
    p.setClipPath(shape);
    p.fillRect(QRectF(paper.left(), paper.top(), paper.width(), kStripHeight), QColor(255, 255, 255, 110));
}
