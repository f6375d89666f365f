/*
 * The page for writing a sticky note on ownerId_'s guestbook wall: its text, a mood, a colour, who
 * may see it, and up to three pictures. The constructor builds the widget tree once. The parts
 * that depend on state sit in four containers, and showMoods, showColors, showVisibility and
 * showPictures clear and refill each one from moodTag_, color_, visibility_, chosen_ and
 * pictures_; every choose method sets a field and then calls a redraw. Configuration and friends
 * load side by side. Pictures upload one batch at a time right after they are picked, with
 * uploading_ refusing a second pick, and posting waits for uploadsSettled before it collects the
 * uploaded ids. Each coroutine holds a QPointer to the page and returns when the page went during
 * an await.
 */
#include "pages/social/post_sticky_note_page.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "models/display_text.h"
#include "pages/page_context.h"
#include "pages/social/flow_layout.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/chat_icons.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/page_owned.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    return plainLabel(text, QStringLiteral("font-size: 16px; font-weight: bold;"), parent);
}

// Later, not at once: the chip or swatch whose tap redraws its row is still in its handler.
void clearLayout(QLayout* layout) {
    // takeAt(0) until null empties the layout from the front. Each widget leaves the layout at
    // once, hidden and without its object name, so a lookup by name finds only the freshly built
    // row while the old one waits for the event loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        // Only the layout item is deleted here; its widget stays owned by its parent until
        // deleteLater runs.
        delete item;
    }
}

// A round swatch of a colour; the chosen one has a black ring and a check mark.
class ColorSwatch : public PressableFrame {
public:
    // Fixed at 50×50; paintEvent draws inside that square and never asks for more.
    ColorSwatch(QColor color, bool chosen, QWidget* parent) : PressableFrame(parent), color_(color), chosen_(chosen) {
        setFixedSize(50, 50);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset 3px per side, giving a 44px circle: the 3px black ring of the chosen swatch and
        // the dashed focus outline at the edge both stay inside the widget.
        const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(chosen_ ? QPen(Qt::black, 3) : QPen(ui_colors::kOutline, 1));
        p.setBrush(color_);
        p.drawEllipse(circle);
        // The check mark fills the circle shrunk by 12px per side, 44 − 24 = 20px square.
        if (chosen_) icons::check(Qt::black).paint(&p, circle.adjusted(12, 12, -12, -12).toRect());
        // Focus is shown as a dashed accent circle at the very edge, outside the swatch's own
        // ring.
        if (hasFocus()) {
            p.setPen(QPen(ui_colors::kAccent, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QColor color_;
    bool chosen_;
};

// A picked picture: the file's picture cropped to the square, rounded.
class Thumbnail : public QWidget {
public:
    // Scales once, at construction, to the widget size times the device pixel ratio, so a 2×
    // screen stores a 192px-high image. KeepAspectRatioByExpanding makes the short side fill the
    // square while the long side overflows.
    Thumbnail(const QString& path, QWidget* parent) : QWidget(parent) {
        setFixedSize(96, 96);
        QImage image(path);
        // A path that does not load leaves image_ null, and paintEvent draws a broken-image icon
        // instead.
        if (!image.isNull())
            image_ =
                image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // The rounded clip both rounds the corners and crops the overflowing side of the image to
        // the square.
        p.setClipPath(clip);
        p.fillRect(rect(), ui_colors::kHairline);
        if (image_.isNull()) {
            icons::brokenImage(ui_colors::kHint).paint(&p, rect().adjusted(30, 30, -30, -30));
            return;
        }
        // Brings the stored image back to logical size, still expanding, and centres it. For
        // example, a 200×100 picture is stored as 384×192 at 2×, is drawn as 192×96 starting at x
        // = −48, and the clip keeps its middle 96px.
        const QSizeF scaled = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(
            QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()),
            image_);
    }

private:
    QImage image_;
};

// One row of the visibility panel: the value sent with the post, the title shown, and a function
// that draws its icon in a given colour.
struct VisibilityOption {
    const char* value;
    const char* title;
    QIcon (*icon)(const QColor&);
};

// A globe centred at (24, 24): an outer circle, a narrow ellipse for the meridian and a line for
// the equator.
QIcon globe(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 24), 17, 17);
        p.drawEllipse(QPointF(24, 24), 7, 17);
        p.drawLine(QPointF(7, 24), QPointF(41, 24));
    });
}

// The order here is the order of the rows. The values are compared as strings in showVisibility,
// chooseVisibility and postStickyNote.
const VisibilityOption kVisibility[] = {
    {"all_friends", "全世界可见", globe},
    {"specific_friends", "指定好友可见", icons::people},
    {"private", "仅自己可见", icons::lockOutline},
};

}  // namespace

// Reads config.mood_tags as an object mapping each key to {emoji, label}. A config or mood_tags
// that is not an object yields no tags. Texts fall back to the empty default passed and are capped
// at 16 and 40 characters. The tags follow the order in which items() walks the object.
QList<PostStickyNotePage::MoodTag> PostStickyNotePage::moodTags(const Json& config) {
    QList<MoodTag> tags;
    const Json moods = config.is_object() ? config.value("mood_tags", Json()) : Json();
    if (!moods.is_object()) return tags;
    for (const auto& [key, entry] : moods.items())
        tags.append({QString::fromStdString(key), cappedForDisplay(social::textOr(entry, "emoji", {}), 16),
                     cappedForDisplay(social::textOr(entry, "label", {}), 40)});
    return tags;
}

// Keeps only the string entries of config.bg_colors, each capped at 64 characters. A missing or
// non-array list gives an empty list, which draws no swatches.
QStringList PostStickyNotePage::bgColors(const Json& config) {
    QStringList colors;
    const Json list = config.is_object() ? config.value("bg_colors", Json()) : Json();
    if (!list.is_array()) return colors;
    for (const Json& color : list)
        if (color.is_string()) colors.append(cappedForDisplay(json::text(color), 64));
    return colors;
}

PostStickyNotePage::PostStickyNotePage(PageContext& context, qint64 ownerId, QWidget* parent)
    : QWidget(parent), context_(context), ownerId_(ownerId) {
    setObjectName(QStringLiteral("postStickyNotePage"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("发布便签"), &context_.navigator, this);
    bar->setObjectName(QStringLiteral("postNoteBar"));
    bar->setColors(ui_colors::kAccent, Qt::white);
    auto* action = new QWidget(bar);
    auto* actionRow = new QHBoxLayout(action);
    actionRow->setContentsMargins(0, 0, 8, 0);
    postButton_ = new QPushButton(QStringLiteral("发布"), action);
    postButton_->setObjectName(QStringLiteral("postNoteSubmit"));
    postButton_->setAccessibleName(QStringLiteral("发布"));
    postButton_->setFlat(true);
    postButton_->setCursor(Qt::PointingHandCursor);
    postButton_->setStyleSheet(themedStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: none; font-size: 16px; font-weight: 600; padding: 6px 12px; }"
        " QPushButton:hover { background: @onGradientHover; border-radius: 6px; }")));
    // Every click starts a posting coroutine; postStickyNote itself drops a click while posting_
    // is set.
    connect(postButton_, &QPushButton::clicked, this, [this] { fireAndForget(postStickyNote()); });
    postSpinner_ = new ProgressRing(Qt::white, action);
    postSpinner_->setObjectName(QStringLiteral("postNoteSpinner"));
    postSpinner_->setFixedSize(22, 22);
    actionRow->addWidget(postButton_);
    actionRow->addWidget(postSpinner_);
    bar->addAction(action);
    layout->addWidget(bar);

    // Index 0 of the stack is the spinner page and index 1 is the form; showForm picks between
    // them by loading_.
    stack_ = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(stack_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new ProgressRing(ui_colors::kAccent, spinnerPage);
    spinner->setObjectName(QStringLiteral("postNoteLoading"));
    spinner->setFixedSize(36, 36);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage);

    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("postNoteForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget near the end hands it to the scroll area.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("postNoteColumn"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    textPanel_ = new QFrame(form);
    textPanel_->setObjectName(QStringLiteral("noteTextPanel"));
    auto* panel = new QVBoxLayout(textPanel_);
    panel->setContentsMargins(12, 10, 12, 8);
    text_ = new QPlainTextEdit(textPanel_);
    text_->setObjectName(QStringLiteral("noteTextField"));
    text_->setAccessibleName(QStringLiteral("便签内容"));
    text_->setPlaceholderText(QStringLiteral("写下你的心情..."));
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet(themedStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: @nearBlack; font-size: 15px; }")));
    // Fixed at eight text lines plus 12px, so the panel keeps its height and the field scrolls as
    // the text grows.
    text_->setFixedHeight(text_->fontMetrics().lineSpacing() * 8 + 12);
    ChineseTextSelectionControls::install(text_);
    panel->addWidget(text_);
    counter_ = plainLabel(QStringLiteral("0/500"), QStringLiteral("color: @subtleText; font-size: 12px;"), textPanel_,
                          QStringLiteral("noteTextCounter"));
    counter_->setAlignment(Qt::AlignRight);
    panel->addWidget(counter_);
    // Counted as the user sees characters; a full field refuses more and keeps its text.
    limitTextLength(text_, kMaxLength, counter_);
    column->addWidget(textPanel_);

    column->addWidget(sectionTitle(QStringLiteral("选择心情"), form));
    moods_ = new QWidget(form);
    moods_->setObjectName(QStringLiteral("noteMoods"));
    // The flow layout installs itself on moods_, and that is the layout showMoods later reaches
    // through moods_->layout().
    new FlowLayout(moods_, 12);
    column->addWidget(moods_);

    column->addWidget(sectionTitle(QStringLiteral("选择颜色"), form));
    colors_ = new QWidget(form);
    colors_->setObjectName(QStringLiteral("noteColors"));
    new FlowLayout(colors_, 12);
    column->addWidget(colors_);

    column->addWidget(sectionTitle(QStringLiteral("可见范围"), form));
    visibilityPanel_ = new QFrame(form);
    visibilityPanel_->setObjectName(QStringLiteral("noteVisibility"));
    visibilityPanel_->setStyleSheet(
        themedStyleSheet(QStringLiteral("#noteVisibility { border: 1px solid @surfaceGrey; border-radius: 12px; }")));
    // The rows and the dividers between them are added by showVisibility.
    auto* rows = new QVBoxLayout(visibilityPanel_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(visibilityPanel_);

    column->addWidget(sectionTitle(QStringLiteral("添加图片（最多3张）"), form));
    thumbnails_ = new QWidget(form);
    thumbnails_->setObjectName(QStringLiteral("notePickedPictures"));
    new FlowLayout(thumbnails_, 8);
    column->addWidget(thumbnails_);
    auto* add = new PressableFrame(form);
    // Kept so that showPictures can hide the tile when the wall of pictures is full or an upload
    // runs.
    addTile_ = add;
    add->setObjectName(QStringLiteral("addPictureTile"));
    add->setAccessibleName(QStringLiteral("添加图片"));
    add->setFixedHeight(100);
    add->setAttribute(Qt::WA_StyledBackground);
    add->setStyleSheet(themedStyleSheet(
        QStringLiteral("PressableFrame { background: @inputFill; border: 1px solid @hairline; border-radius: 12px; }"
                       " PressableFrame:focus { border: 1px solid @accent; }")));
    auto* addColumn = new QVBoxLayout(add);
    auto* addIcon = new QLabel(add);
    addIcon->setPixmap(icons::camera(ui_colors::kHint).pixmap(30, 30));
    addIcon->setAlignment(Qt::AlignCenter);
    addColumn->addWidget(addIcon);
    addText_ = plainLabel(QString(), QStringLiteral("color: @subtleText; font-size: 14px;"), add,
                          QStringLiteral("addPictureText"));
    addText_->setAlignment(Qt::AlignCenter);
    addColumn->addWidget(addText_);
    add->onClick = [this] { fireAndForget(pickImage()); };
    column->addWidget(add);
    column->addStretch();
    scroll->setWidget(form);
    stack_->addWidget(scroll);
    layout->addWidget(stack_, 1);

    // Draws the form from the current state; loadConfig draws it again once the configuration
    // arrives or fails to.
    showForm();
    showPostButton();
    // The two loads run side by side and either may finish first. Each one redraws only what it
    // changes.
    fireAndForget(loadConfig());
    fireAndForget(loadFriends());
}

// A non-object answer is replaced by an empty object, so moodTags and bgColors find no entries. On
// failure the form is shown anyway, without moods or colours, and the error appears in a snack
// bar.
QCoro::Task<> PostStickyNotePage::loadConfig() {
    QPointer self(this);
    try {
        Json config = co_await context_.api.getGuestbookConfig();
        // The page may have been deleted during the await. self is null then, and nothing of the
        // page is touched.
        if (!self) co_return;
        config_ = config.is_object() ? std::move(config) : Json::object();
        loading_ = false;
        showForm();
    } catch (const std::exception& e) {
        if (!self) co_return;
        loading_ = false;
        showForm();
        context_.snackBars.showMessage(QStringLiteral("加载配置失败: ") + errorDisplayText(e));
    }
}

// A non-array answer becomes an empty array, which the friend chooser shows as having no friends.
// A failure is only logged and leaves friends_ as it was, so the catch needs no self check.
QCoro::Task<> PostStickyNotePage::loadFriends() {
    QPointer self(this);
    try {
        Json friends = co_await context_.api.getFriendsList();
        if (!self) co_return;
        friends_ = friends.is_array() ? std::move(friends) : Json::array();
        showVisibility();
    } catch (const std::exception& e) {
        print(QStringLiteral("加载好友列表失败: ") + errorDisplayText(e));
    }
}

void PostStickyNotePage::showForm() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    // color_ is mapped through social::noteColor as a JSON string, the same mapping the swatches
    // use, so the panel takes the tint of the chosen swatch.
    textPanel_->setStyleSheet(QStringLiteral("#noteTextPanel { background: %1; border-radius: 12px; }")
                                  .arg(cssColor(social::noteColor(Json(color_.toStdString())))));
    showMoods();
    showColors();
    showVisibility();
    showPictures();
    // Emitted after every full redraw, including the one made from the constructor.
    Q_EMIT formShown();
}

// The chip whose key equals moodTag_ gets the accent border and bold label, and its chosen
// property is set to match.
void PostStickyNotePage::showMoods() {
    clearLayout(moods_->layout());
    for (const MoodTag& tag : moodTags(config_)) {
        const bool chosen = moodTag_ == tag.key;
        auto* chip = new PressableFrame(moods_);
        chip->setObjectName(QStringLiteral("moodChip_") + tag.key);
        // A tag without a label is announced by its emoji.
        chip->setAccessibleName(tag.label.isEmpty() ? tag.emoji : tag.label);
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(themedStyleSheet(
            chosen
                ? QStringLiteral(
                      "PressableFrame { background: @entryFocus; border: 2px solid @accent; border-radius: 18px; }")
                : QStringLiteral(
                      "PressableFrame { background: rgba(127, 127, 127, 36); border: 2px solid transparent; border-radius: 18px; }"
                      " PressableFrame:focus { border: 2px solid @accentDisabled; }")));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 6, 14, 6);
        row->setSpacing(6);
        row->addWidget(plainLabel(tag.emoji, QStringLiteral("font-size: 18px; background: transparent;"), chip));
        row->addWidget(plainLabel(
            tag.label,
            chosen ? QStringLiteral("color: @accent; font-size: 14px; font-weight: bold; background: transparent;")
                   : QStringLiteral("font-size: 14px; background: transparent;"),
            chip, QStringLiteral("moodLabel")));
        chip->setProperty("chosen", chosen);
        // The key is copied into the lambda because tag refers into the temporary list from
        // moodTags, which is gone after the loop.
        const QString key = tag.key;
        chip->onClick = [this, key] { chooseMood(key); };
        moods_->layout()->addWidget(chip);
    }
}

// Swatches are named by index, colorSwatch_0 onward, in config order. The chosen swatch is the
// entry equal to color_, so a colour that is no longer in the config leaves none chosen.
void PostStickyNotePage::showColors() {
    clearLayout(colors_->layout());
    const QStringList colors = bgColors(config_);
    for (int i = 0; i < colors.size(); ++i) {
        const bool chosen = colors[i] == color_;
        auto* swatch = new ColorSwatch(social::noteColor(Json(colors[i].toStdString())), chosen, colors_);
        swatch->setObjectName(QStringLiteral("colorSwatch_") + QString::number(i));
        swatch->setAccessibleName(QStringLiteral("颜色 ") + colors[i]);
        swatch->setProperty("chosen", chosen);
        const QString color = colors[i];
        swatch->onClick = [this, color] { chooseColor(color); };
        colors_->layout()->addWidget(swatch);
    }
}

// Builds one row per kVisibility entry, with a 1px divider before every row but the first. The row
// whose value equals visibility_ gets the accent badge, the bold title and the check mark.
void PostStickyNotePage::showVisibility() {
    clearLayout(visibilityPanel_->layout());
    bool first = true;
    for (const VisibilityOption& option : kVisibility) {
        const QString value = QString::fromLatin1(option.value);
        const bool selected = visibility_ == value;
        if (!first) {
            auto* line = new QFrame(visibilityPanel_);
            line->setFixedHeight(1);
            line->setStyleSheet(themedStyleSheet(QStringLiteral("background: @surfaceGrey;")));
            visibilityPanel_->layout()->addWidget(line);
        }
        first = false;
        auto* row = new PressableFrame(visibilityPanel_);
        row->setObjectName(QStringLiteral("visibility_") + value);
        const QString title = QString::fromUtf8(option.title);
        row->setAccessibleName(title);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(themedStyleSheet(
            selected ? QStringLiteral("PressableFrame { background: @accentWash; border-radius: 12px; }")
                     : QStringLiteral("PressableFrame { background: transparent; }"
                                      " PressableFrame:focus { background: @entryHover; }")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(12);
        auto* badge = new QLabel(row);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(option.icon(selected ? Qt::white : ui_colors::kIcon).pixmap(20, 20));
        badge->setStyleSheet(themedStyleSheet(selected
                                                  ? QStringLiteral("background: @accent; border-radius: 18px;")
                                                  : QStringLiteral("background: @surfaceGrey; border-radius: 18px;")));
        line->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(
            title,
            selected ? QStringLiteral("color: @accent; font-size: 15px; font-weight: bold; background: transparent;")
                     : QStringLiteral("font-size: 15px; background: transparent;"),
            row, QStringLiteral("visibilityTitle")));
        // The specific-friends subtitle counts chosen_ only while that option is selected and at
        // least one friend is chosen; for example, three chosen gives 已选择 3 位好友.
        QString subtitle;
        if (value == QLatin1String("all_friends"))
            subtitle = QStringLiteral("所有人都可以看到这条便签");
        else if (value == QLatin1String("private"))
            subtitle = QStringLiteral("只有你自己可以看到这条便签");
        else if (selected && !chosen_.isEmpty())
            subtitle = QStringLiteral("已选择 %1 位好友").arg(chosen_.size());
        else
            subtitle = QStringLiteral("选择特定好友可见");
        texts->addWidget(plainLabel(subtitle,
                                    QStringLiteral("color: @subtleText; font-size: 12px; background: transparent;"),
                                    row, QStringLiteral("visibilitySubtitle")));
        line->addLayout(texts, 1);
        if (selected) {
            auto* check = new QLabel(row);
            check->setObjectName(QStringLiteral("visibilityChecked"));
            check->setPixmap(icons::check(ui_colors::kAccent).pixmap(22, 22));
            line->addWidget(check);
        }
        row->onClick = [this, value] { chooseVisibility(value); };
        visibilityPanel_->layout()->addWidget(row);
    }
}

// Builds one 96×96 holder per record, in record order. While a batch uploads, every record that
// has not finished uploading is covered by a dark layer with a spinner.
void PostStickyNotePage::showPictures() {
    clearLayout(thumbnails_->layout());
    const QList<NotePictures::Picture>& items = pictures_.items();
    for (int i = 0; i < items.size(); ++i) {
        auto* holder = new QWidget(thumbnails_);
        holder->setObjectName(QStringLiteral("pickedPicture_") + QString::number(i));
        holder->setFixedSize(96, 96);
        new Thumbnail(items[i].file.path, holder);
        if (uploading_ && items[i].state != NotePictures::State::kUploaded) {
            auto* layer = new QWidget(holder);
            layer->setObjectName(QStringLiteral("pictureUploading"));
            layer->setGeometry(0, 0, 96, 96);
            layer->setAttribute(Qt::WA_StyledBackground);
            layer->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 120); border-radius: 8px;"));
            auto* ring = new ProgressRing(Qt::white, layer);
            ring->setGeometry(36, 36, 24, 24);
        }
        auto* remove = socialIconButton(QStringLiteral("removePicture"), QStringLiteral("移除图片 %1").arg(i + 1),
                                        chat_icons::close(Qt::white), holder, 14);
        remove->setAutoRaise(false);
        remove->setFixedSize(24, 24);
        remove->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0, 0, 0, 160); border: none; border-radius: 12px; }"));
        remove->move(96 - 24 - 4, 4);
        // The button keeps the record's key, not i: by the time it is clicked, the list may have
        // shifted. The index is looked up again, and a record that is already gone does nothing.
        const quint64 key = items[i].key;
        connect(remove, &QToolButton::clicked, this, [this, key] {
            const QList<NotePictures::Picture>& now = pictures_.items();
            for (int j = 0; j < now.size(); ++j)
                if (now[j].key == key) return removeImage(j);
        });
        thumbnails_->layout()->addWidget(holder);
    }
    thumbnails_->setVisible(!items.isEmpty());
    // The tile hides at three pictures and during an upload, matching the two refusals at the top
    // of pickImage.
    addTile_->setVisible(pictures_.size() < NotePictures::kMax && !uploading_);
    // For example, two records show 添加图片 (2/3).
    addText_->setText(QStringLiteral("添加图片 (%1/3)").arg(pictures_.size()));
}

void PostStickyNotePage::showPostButton() {
    postButton_->setVisible(!posting_);
    postSpinner_->setVisible(posting_);
}

void PostStickyNotePage::chooseMood(const QString& key) {
    // The chosen chip again clears the mood.
    if (moodTag_ == key)
        moodTag_.reset();
    else
        moodTag_ = key;
    showMoods();
}

// A colour change redraws the whole form, because the text panel's tint depends on it as well.
void PostStickyNotePage::chooseColor(const QString& color) {
    color_ = color;
    showForm();
}

// Choosing specific friends opens the chooser every time, even when that option was already
// selected; the other values only redraw.
void PostStickyNotePage::chooseVisibility(const QString& value) {
    visibility_ = value;
    showVisibility();
    if (value == QLatin1String("specific_friends")) fireAndForget(showFriendSelector());
}

QCoro::Task<> PostStickyNotePage::showFriendSelector() {
    QPointer self(this);
    // The page's own: it closes and goes with the page.
    QPointer dialog(new QDialog(this));
    closeWithPage(dialog, this);
    dialog->setObjectName(QStringLiteral("friendChooserDialog"));
    dialog->setWindowTitle(QStringLiteral("选择可见的好友"));
    dialog->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(dialog.data());
    auto* title = plainLabel(QStringLiteral("选择可见的好友"), QStringLiteral("font-size: 18px; font-weight: 600;"),
                             dialog.data());
    layout->addWidget(title);
    // With friends_ empty, the dialog only says so and offers the two buttons.
    if (friends_.empty()) {
        auto* none = plainLabel(QStringLiteral("暂无好友"), QStringLiteral("color: @subtleText; font-size: 15px;"),
                                dialog.data(), QStringLiteral("friendChooserEmpty"));
        layout->addWidget(none);
    } else {
        auto* scroll = new QScrollArea(dialog.data());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        for (const Json& entry : friends_) {
            // Entries without a readable friend_id get no box.
            const std::optional<qint64> id = json::lenientId(entry, "friend_id");
            if (!id) continue;
            const QString name =
                cappedForDisplay(social::textOr(entry, "friend_username", QStringLiteral("好友")), 100);
            // A single & in a checkbox text marks a shortcut, so it is doubled to show the name as
            // written; the accessible name keeps the original.
            auto* box = new QCheckBox(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), list);
            box->setObjectName(QStringLiteral("friendChoice_") + QString::number(*id));
            box->setAccessibleName(name);
            box->setChecked(chosen_.contains(*id));
            connect(box, &QCheckBox::toggled, this, [this, id = *id](bool on) {
                // At once: "取消" does not take it back.
                chosen_.removeAll(id);
                if (on) chosen_.append(id);
                showVisibility();
            });
            rows->addWidget(box);
        }
        rows->addStretch();
        scroll->setWidget(list);
        // Asks for 36px per friend plus 12, capped at 320. For example, five friends ask for
        // 192px, and nine or more get 320.
        scroll->setMinimumHeight(std::min(int(friends_.size()) * 36 + 12, 320));
        layout->addWidget(scroll);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog.data());
    cancel->setObjectName(QStringLiteral("friendChooserCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    auto* ok = new QPushButton(QStringLiteral("确定"), dialog.data());
    ok->setObjectName(QStringLiteral("friendChooserOk"));
    ok->setAccessibleName(QStringLiteral("确定"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    // open() shows the dialog without blocking. The coroutine then waits for finished, which comes
    // on accept, on reject, or when the dialog is closed.
    dialog->open();
    co_await untilSignal(dialog.data(), &QDialog::finished);
    // The dialog may already be gone along with the page; the QPointer tells.
    if (dialog) dialog->deleteLater();
    // Redraws so the subtitle counts the final choice.
    if (self) showVisibility();
}

// ---- pictures ----

QCoro::Task<> PostStickyNotePage::pickImage() {
    // Both refusals come before the picker opens: three pictures already, or an upload still
    // running.
    if (pictures_.size() >= NotePictures::kMax) {
        context_.snackBars.showMessage(QStringLiteral("最多只能添加3张图片"));
        co_return;
    }
    if (uploading_) {
        context_.snackBars.showMessage(QStringLiteral("请等待当前图片上传完成"));
        co_return;
    }
    QPointer self(this);
    QList<quint64> batch;
    try {
        // The picker offers no more than the room left.
        const ImagePickOptions options{.maxWidth = 1920, .maxHeight = 1920, .quality = 85, .maxCount = pictures_.room()};
        QList<PickedFile> picked = co_await context_.imagePicker.pickMultiImage(options);
        // A cancelled or empty pick leaves the form as it was.
        if (!self || picked.isEmpty()) co_return;
        // A picture that could not be prepared says so; files without a path are skipped.
        for (const QString& failure : takePickFailures(picked)) {
            print(QStringLiteral("选择图片失败: ") + failure);
            context_.snackBars.showMessage(QStringLiteral("选择图片失败: ") + failure);
        }
        picked.removeIf([](const PickedFile& file) { return file.path.isEmpty(); });
        // Checked again after the await, because uploading_ may have become set while the picker
        // was open; this pick then adds nothing.
        if (uploading_) co_return;
        batch = pictures_.append(picked);
        // A picker that let more be chosen than there was room for: the user is told.
        if (batch.size() < picked.size()) context_.snackBars.showMessage(QStringLiteral("最多只能添加3张图片"));
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("选择图片失败: ") + errorDisplayText(e);
        print(text);
        if (self) context_.snackBars.showMessage(text);
        co_return;
    }
    // batch holds only the keys appended just now, so the upload covers this pick and no earlier
    // records.
    if (batch.isEmpty()) co_return;
    showPictures();
    co_await uploadAllNewImages(batch);
}

// Uploads the batch's records one at a time, by key, so a record removed at any point is either
// skipped or has its result dropped. At the end every failed record is removed, uploading_ clears,
// the outcome is shown, and uploadsSettled wakes a post that is waiting.
QCoro::Task<> PostStickyNotePage::uploadAllNewImages(QList<quint64> batch) {
    QPointer self(this);
    uploading_ = true;
    showPictures();
    int succeeded = 0, failed = 0;
    for (quint64 key : batch) {
        // The pointer is used only before the await; after it the record is found again, since
        // removals may have moved or dropped it.
        NotePictures::Picture* picture = pictures_.find(key);
        if (!picture) continue;  // removed before its turn
        picture->state = NotePictures::State::kUploading;
        // The path is copied before the await, because the record may be gone by the time the
        // upload ends.
        const QString path = picture->file.path;
        try {
            const Json answer = co_await context_.api.uploadImage(path);
            if (!self) co_return;  // the page went: the id is dropped
            const std::optional<qint64> id = json::lenientId(answer, "image_id");
            // An answer without image_id takes the same path as a failed upload, through the catch
            // below.
            if (!id) throw ApiError(QStringLiteral("上传图片失败"));
            // Removed while it uploaded: its id goes with it.
            if ((picture = pictures_.find(key))) {
                picture->state = NotePictures::State::kUploaded;
                picture->imageId = id;
                ++succeeded;
                showPictures();
            }
        } catch (const std::exception& e) {
            print(QStringLiteral("图片上传失败: ") + errorDisplayText(e));
            // If the page went away during a failed upload, the loop ends without clearing
            // uploading_ or emitting uploadsSettled.
            if (!self) co_return;
            if ((picture = pictures_.find(key))) {
                picture->state = NotePictures::State::kFailed;
                ++failed;
            }
        }
    }
    // Failed records are dropped only after the loop, so the keys still waiting were never
    // disturbed.
    pictures_.removeFailed();
    uploading_ = false;
    showPictures();
    const QString outcome = social::uploadOutcomeText(succeeded, failed);
    // An empty outcome text shows no message.
    if (!outcome.isEmpty()) context_.snackBars.showMessage(outcome);
    Q_EMIT uploadsSettled();
}

void PostStickyNotePage::removeImage(int index) {
    // Out-of-range indices are ignored here and again in NotePictures::remove. A record removed
    // while it uploads is handled by the key lookups in uploadAllNewImages.
    if (index < 0 || index >= pictures_.size()) return;
    pictures_.remove(index);
    showPictures();
}

// ---- posting ----

QCoro::Task<> PostStickyNotePage::postStickyNote() {
    // A second click while a post is running does nothing.
    if (posting_) co_return;
    // Text made only of whitespace counts as empty and is refused before anything is sent.
    const QString content = text_->toPlainText().trimmed();
    if (content.isEmpty()) {
        context_.snackBars.showMessage(QStringLiteral("请输入便签内容"));
        co_return;
    }
    QPointer self(this);
    // posting_ swaps the button for the spinner. After success it stays set, so the page cannot
    // post twice before it closes.
    posting_ = true;
    showPostButton();
    try {
        // A batch still uploading is waited for, so that none of its pictures is left out.
        if (uploading_) co_await untilSignal(this, &PostStickyNotePage::uploadsSettled, this);
        if (!self) co_return;
        // The ids follow picture order; the first also fills the single imageId field, and with no
        // pictures neither field is set.
        const QList<qint64> ids = pictures_.uploadedIds();
        ApiService::GuestbookPostOptions options;
        options.moodTag = moodTag_;
        options.bgColor = color_;
        if (!ids.isEmpty()) {
            options.imageId = ids.first();
            options.imageIds = ids;
        }
        options.visibility = visibility_;
        // Friend ids are sent only with specific visibility. chosen_ keeps its entries when
        // another option is chosen, but they are not sent then.
        if (visibility_ == QLatin1String("specific_friends")) options.visibleToUsers = chosen_;
        const QString text = content;
        co_await context_.api.postGuestbookV2(text, ownerId_, options);
        if (!self) co_return;
        posted_ = true;
        Q_EMIT posted();
        // Posted while another page covers this one: it closes once it is on top again.
        while (context_.navigator.currentPage() != this) {
            // A page taken off the stack while it was covered has nothing left to pop.
            if (!context_.navigator.pages().contains(this)) co_return;
            co_await untilSignal(&context_.navigator, &Navigator::stackChanged, this);
            if (!self) co_return;
        }
        // Pops with true as the page's result.
        context_.navigator.pop(QVariant(true));
    } catch (const std::exception& e) {
        // On failure posting_ clears and the button comes back, so the user can try again with the
        // text still in the field.
        if (!self) co_return;
        posting_ = false;
        showPostButton();
        context_.snackBars.showMessage(QStringLiteral("发布失败: ") + errorDisplayText(e));
    }
}
