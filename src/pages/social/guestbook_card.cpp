#include "pages/social/guestbook_card.h"

#include "models/display_text.h"
#include "pages/social/flow_layout.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Around the paper: room for its shadow and for the corners a tilt turns outwards.
constexpr int kMarginX = 12;
constexpr int kMarginY = 8;
constexpr int kStripHeight = 20;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 28);"));
    return line;
}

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
        auto* broken = new QLabel;
        broken->setObjectName(QStringLiteral("notePictureBroken"));
        broken->setAlignment(Qt::AlignCenter);
        broken->setPixmap(icons::brokenImage(ui_colors::kHint).pixmap(iconSize, iconSize));
        broken->setStyleSheet(themedStyleSheet(QStringLiteral("background: @hairline; border-radius: 8px;")));
        image_->setFallback(broken);
        broken->hide();
        layout->addWidget(image_);
    }
    NetworkImage* image() const { return image_; }
    const QString& url() const { return url_; }

protected:
    void paintEvent(QPaintEvent* event) override {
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
    id_ = json::lenientId(note, "id");
    setObjectName(QStringLiteral("stickyNote_") + QString::number(id_.value_or(0)));
    rotation_ = social::noteRotation(note.value("rotation", Json()));
    color_ = social::noteColor(note.value("bg_color", Json()));
    setAccessibleName(QStringLiteral("便签 ") + social::textOr(note, "author_username", QStringLiteral("未知用户")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMarginX + 14, kMarginY + kStripHeight + 4, kMarginX + 14, kMarginY + 12);
    layout->setSpacing(8);
    layout->addWidget(buildHeader(note, context));
    const QString content = cappedForDisplay(social::textOr(note, "content", {}));
    auto* text =
        plainLabel(content, QStringLiteral("color: @nearBlack; font-size: 15px;"), this, QStringLiteral("noteContent"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    if (QWidget* pictures = buildPictures(note, context)) layout->addWidget(pictures);
    layout->addWidget(divider(this));
    layout->addWidget(buildFooter(note, context));

    const Json replies = note.value("replies", Json());
    if (replies.is_array() && !replies.empty()) {
        layout->addWidget(divider(this));
        for (const Json& reply : replies)
            if (reply.is_object()) layout->addWidget(buildReply(reply, note, context));
    }
    layout->addWidget(divider(this));
    auto* bar = new PressableFrame(this);
    bar->setObjectName(QStringLiteral("noteReplyBar"));
    bar->setAccessibleName(QStringLiteral("回复"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("PressableFrame { background: rgba(255, 255, 255, 150); border-radius: 16px; }"
                                      " PressableFrame:focus { border: 1px solid %1; }")
                           .arg(ui_colors::kAccent.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 7, 12, 7);
    barRow->addWidget(
        plainLabel(QStringLiteral("说点什么吧..."), QStringLiteral("color: @hint; font-size: 13px;"), bar), 1);
    auto* bubble = new QLabel(bar);
    bubble->setPixmap(icons::chatBubble(ui_colors::kHint).pixmap(18, 18));
    barRow->addWidget(bubble);
    layout->addWidget(bar);
    if (id_) {
        const qint64 id = *id_;
        const qint64 author = json::lenientId(note, "author_id").value_or(0);
        bar->onClick = [this, id, author] { Q_EMIT replyRequested(id, author); };
    }
}

QRect StickyNoteCard::paperRect() const { return rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY); }

QWidget* StickyNoteCard::buildHeader(const Json& note, const NoteCardContext& context) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString name = cappedForDisplay(social::textOr(note, "author_username", QStringLiteral("未知用户")), 100);
    row->addWidget(plainLabel(name, QStringLiteral("color: @nearBlack; font-size: 15px; font-weight: bold;"), header,
                              QStringLiteral("noteAuthor")));
    const QString mood = social::moodEmoji(context.config, note.value("mood_tag", Json()));
    if (!mood.isEmpty())
        row->addWidget(plainLabel(cappedForDisplay(mood, 16), QStringLiteral("font-size: 24px;"), header,
                                  QStringLiteral("noteMood")));
    row->addStretch();
    auto* more = socialIconButton(QStringLiteral("noteMenuButton"), QStringLiteral("更多"),
                                  icons::moreDots(ui_colors::kIconStrong), header, 20);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(more);
    const bool may = social::mayManage(note, json::lenientId(note, "owner_id"), context.userId);
    QAction* action = may ? menu->addAction(QStringLiteral("删除便签")) : menu->addAction(QStringLiteral("举报便签"));
    action->setObjectName(may ? QStringLiteral("noteMenu_delete") : QStringLiteral("noteMenu_report"));
    more->setMenu(menu);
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
        picture->onClick = [this, urls, i] { Q_EMIT picturesOpened(urls, i); };
        layout->addWidget(picture);
    }
    return grid;
}

QWidget* StickyNoteCard::buildFooter(const Json& note, const NoteCardContext& context) {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(timeLabel(note, QStringLiteral("color: @subtleText; font-size: 12px;"), QStringLiteral("noteTime"),
                             context.now, footer),
                   0, Qt::AlignTop);
    auto* chips = new QWidget(footer);
    chips->setObjectName(QStringLiteral("noteReactions"));
    auto* flow = new FlowLayout(chips, 6, Qt::AlignRight);
    auto addChip = [&](const QString& name, const QString& label, const QString& emoji, const QString& count) {
        auto* chip = new PressableFrame(chips);
        chip->setObjectName(name);
        chip->setAccessibleName(label);
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(
            QStringLiteral("PressableFrame { background: rgba(255, 255, 255, 170); border-radius: 12px; }"
                           " PressableFrame:focus { border: 1px solid %1; }")
                .arg(ui_colors::kAccent.name()));
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(8, 3, 8, 3);
        line->setSpacing(4);
        line->addWidget(plainLabel(emoji, QStringLiteral("font-size: 14px;"), chip, QStringLiteral("reactionEmoji")));
        if (!count.isNull())
            line->addWidget(plainLabel(count, QStringLiteral("color: @nearBlack; font-size: 13px; font-weight: bold;"),
                                       chip, QStringLiteral("reactionCount")));
        flow->addWidget(chip);
        return chip;
    };
    const Json reactions = note.value("reactions", Json());
    if (reactions.is_object())
        for (const auto& [type, entry] : reactions.items()) {
            const QString key = QString::fromStdString(type);
            const QString number = QString::number(json::lenientId(entry, "count").value_or(0));
            const QString emoji = cappedForDisplay(social::reactionEmoji(context.config, key), 24);
            PressableFrame* chip =
                addChip(QStringLiteral("noteReaction_") + key, emoji + QLatin1Char(' ') + number, emoji, number);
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
    auto* box = new PressableFrame(this);
    box->setObjectName(QStringLiteral("noteReply_") + QString::number(id.value_or(0)));
    const QString author = cappedForDisplay(social::textOr(reply, "author_username", QStringLiteral("未知用户")), 100);
    box->setAccessibleName(QStringLiteral("回复 ") + author);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("PressableFrame { background: rgba(255, 255, 255, 120); border-radius: 8px; }"
                                      " PressableFrame:focus { border: 1px solid %1; }")
                           .arg(ui_colors::kAccent.name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    column->addWidget(plainLabel(author, QStringLiteral("color: @nearBlack; font-size: 13px; font-weight: bold;"), box,
                                 QStringLiteral("replyAuthor")));
    auto* text = plainLabel(cappedForDisplay(social::textOr(reply, "content", {})),
                            QStringLiteral("color: @nearBlack; font-size: 14px;"), box, QStringLiteral("replyContent"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(timeLabel(reply, QStringLiteral("color: @subtleText; font-size: 11px;"),
                                QStringLiteral("replyTime"), context.now, box));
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

QLabel* StickyNoteCard::timeLabel(const Json& item, const QString& style, const QString& name, const QDateTime& now,
                                  QWidget* parent) {
    const Json created = item.value("created_at", Json());
    const std::optional<QString> when =
        created.is_string() ? std::optional(cappedForDisplay(json::text(created), 64)) : std::nullopt;
    QLabel* label = plainLabel(social::relativeTimeText(when, now), style, parent, name);
    times_.append({label, when});
    return label;
}

void StickyNoteCard::refreshTimes(const QDateTime& now) {
    // Only a text that changed: setting a label's text asks the whole wall for a new layout.
    for (const auto& [label, when] : times_)
        if (const QString text = social::relativeTimeText(when, now); text != label->text()) label->setText(text);
}

void StickyNoteCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    // Turned about the card's centre; a positive angle turns clockwise on screen.
    p.translate(paper.center());
    p.rotate(rotation_);
    p.translate(-paper.center());
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        QColor shade = ui_colors::kShadow;
        shade.setAlpha(10 * (4 - i));
        p.setBrush(shade);
        p.drawRoundedRect(paper.translated(0, i).adjusted(-i / 2.0, 0, i / 2.0, 0), 4 + i, 4 + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(paper, 4, 4);
    p.fillPath(shape, color_);
    p.setClipPath(shape);
    p.fillRect(QRectF(paper.left(), paper.top(), paper.width(), kStripHeight), QColor(255, 255, 255, 110));
}
