/*
 * Lets the user choose the assistant's avatar: one of eight preset pictures from the avatars host,
 * an image picked from the gallery and uploaded, or the default robot. Each choice is written to
 * the key-value store under a per-user key, which needs the user's profile from the API, and is
 * then sent to the backend. body_ switches between the scrolling form (index 0) and a busy ring
 * (index 1) through setBusy. current_ holds the chosen value, and showCurrent marks the matching
 * tile and shows either the picture or the default avatar. The first read of the stored value at
 * construction gives way to any change started while it waited, using the changesStarted_ counter.
 */
#include "pages/settings/ai_avatar_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "platform/key_value_store.h"
#include "platform/media_pickers.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/progress_ring.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// One preset: a display name, plus the seed and the background colour that presets() puts into the
// picture's URL query.
struct PresetSeed {
    const char* name;
    const char* seed;
    const char* background;
};
// Table order fixes each tile's place: tile i sits at row i / 4, column i % 4, so the eight
// presets form two rows of four.
const PresetSeed kPresetSeeds[] = {{"经典机器人", "classic", "667EEA"}, {"友好助手", "friendly", "4CAF50"},
                                   {"科技精英", "tech", "2196F3"},      {"智能顾问", "smart", "9C27B0"},
                                   {"可爱伙伴", "cute", "FF69B4"},      {"专业导师", "professional", "FF9800"},
                                   {"创意灵感", "creative", "FFEB3B"},  {"未来探索", "future", "00BCD4"}};

// The default avatar: the accent disc with a white robot head; also the failed picture.
QWidget* makeDefaultAvatar(int size) {
    // Made without a parent: the caller's stacked widget or setFallback takes it. A radius of size
    // / 2 turns the square into a circle, so for 80 the label is an 80 px disc with a 40 px robot;
    // %1 is filled in after themedStyleSheet returns.
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("defaultAiAvatar"));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icons::robot(Qt::white).pixmap(size / 2, size / 2));
    label->setStyleSheet(themedStyleSheet(QStringLiteral("background: @accent; border-radius: %1px;")).arg(size / 2));
    return label;
}

}  // namespace

QList<PresetAvatar> AIAvatarPage::presets(const QString& avatarsHost) {
    QList<PresetAvatar> out;
    for (const PresetSeed& preset : kPresetSeeds) {
        QUrl url(QStringLiteral("https://") + avatarsHost + QStringLiteral("/7.x/bottts/png"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("seed"), QString::fromLatin1(preset.seed));
        query.addQueryItem(QStringLiteral("backgroundColor"), QString::fromLatin1(preset.background));
        query.addQueryItem(QStringLiteral("size"), QStringLiteral("200"));
        url.setQuery(query);
        out.append({QString::fromUtf8(preset.name), url.toString()});
    }
    return out;
}

// The prefix plus the decimal user id, e.g. id 42 gives "sorvela_avatar_42", so users on the same
// device keep separate choices.
QString AIAvatarPage::storageKey(qint64 userId) { return QStringLiteral("sorvela_avatar_") + QString::number(userId); }

AIAvatarPage::AIAvatarPage(PageContext& context, QWidget* parent)
    : QWidget(parent), context_(context), presets_(presets(context.api.backendConfig().avatarsHost)) {
    setObjectName(QStringLiteral("aiAvatarPage"));
    // Needed for the "AIAvatarPage { background }" rule to paint on this custom widget.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(themedStyleSheet(QStringLiteral(
        "AIAvatarPage { background: @pageBackground; }"
        "#aiAvatarPreview { background: @accentWash; border: 1px solid @outline; border-radius: 16px; }"
        "#aiAvatarPreviewLabel { color: @inkSecondary; font-size: 13px; }"
        "#presetHeading { color: @ink; font-size: 16px; font-weight: bold; }"
        "QPushButton[presetTile=\"true\"] { background: @tileBackground; border: 1px solid @outline; border-radius: 12px; }"
        "QPushButton[presetTile=\"true\"][marked=\"true\"] { border: 3px solid @accent; }"
        "QLabel[presetName=\"true\"] { color: @inkLabel; font-size: 11px; }"
        "#uploadAiAvatarButton { background: @accentFill; color: white; border: none; border-radius: 12px;"
        "  min-height: 46px; font-size: 15px; }"
        "#resetAiAvatarButton { background: white; color: @accentFill; border: 1px solid @accent; border-radius: 12px;"
        "  min-height: 46px; font-size: 15px; }")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("助理形象"), &context_.navigator, this);
    bar->setColors(ui_colors::kAccent, Qt::white);
    outer->addWidget(bar);

    // Index 0 is the scrolling form and index 1 the busy ring; setBusy switches between them, so
    // the form is unreachable while a change runs.
    body_ = new QStackedWidget(this);
    outer->addWidget(body_, 1);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // addScrollColumn returns the column's layout; its parent widget is the column, used as parent
    // for every control below.
    QVBoxLayout* layout = addScrollColumn(content, contentLayout, QMargins(16, 16, 16, 24), 14);
    QWidget* column = layout->parentWidget();
    body_->addWidget(content);
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* ring = new ProgressRing(ui_colors::kAccent, busyPage);
    ring->setObjectName(QStringLiteral("aiAvatarBusy"));
    ring->setFixedSize(40, 40);
    busyLayout->addWidget(ring, 0, Qt::AlignCenter);
    body_->addWidget(busyPage);

    auto* previewPanel = new QWidget(column);
    previewPanel->setObjectName(QStringLiteral("aiAvatarPreview"));
    previewPanel->setAttribute(Qt::WA_StyledBackground);
    previewPanel->setFixedHeight(200);
    auto* previewLayout = new QVBoxLayout(previewPanel);
    previewLayout->addStretch();
    auto* previewLabel = new QLabel(QStringLiteral("当前Lumeno形象"), previewPanel);
    previewLabel->setObjectName(QStringLiteral("aiAvatarPreviewLabel"));
    previewLayout->addWidget(previewLabel, 0, Qt::AlignHCenter);
    // Index 0 is the default avatar and index 1 the network picture; showCurrent picks which one
    // shows.
    preview_ = new QStackedWidget(previewPanel);
    preview_->setFixedSize(80, 80);
    preview_->addWidget(makeDefaultAvatar(80));
    previewImage_ = new NetworkImage(context_.api.http());
    previewImage_->setObjectName(QStringLiteral("aiAvatarPicture"));
    previewImage_->setAccessibleName(QStringLiteral("当前Lumeno形象"));
    previewImage_->setCircular(true);
    previewImage_->setRingColor(ui_colors::kAccent);
    // A picture that fails to load falls back to the same default disc that shows when no avatar
    // is set.
    previewImage_->setFallback(makeDefaultAvatar(80));
    preview_->addWidget(previewImage_);
    previewLayout->addWidget(preview_, 0, Qt::AlignHCenter);
    previewLayout->addStretch();
    layout->addWidget(previewPanel);

    auto* heading = new QLabel(QStringLiteral("选择预设头像"), column);
    heading->setObjectName(QStringLiteral("presetHeading"));
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < presets_.size(); ++i) {
        // Copied by value so the click lambda below captures its own name and URL.
        const PresetAvatar preset = presets_[i];
        auto* tile = new QPushButton(column);
        tile->setObjectName(QStringLiteral("aiAvatarPreset_%1").arg(i));
        tile->setAccessibleName(preset.name);
        // Matched by the style sheet's presetTile selectors; showCurrent adds the "marked"
        // property that draws the thick accent border.
        tile->setProperty("presetTile", true);
        tile->setMinimumSize(72, 92);
        tile->setCursor(Qt::PointingHandCursor);
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(4, 8, 4, 6);
        auto* picture = new NetworkImage(context_.api.http(), tile);
        picture->setObjectName(QStringLiteral("aiAvatarPresetPicture"));
        picture->setCircular(true);
        picture->setFixedSize(40, 40);
        picture->setRingColor(ui_colors::kAccent);
        auto* failed = new QLabel;
        failed->setPixmap(icons::robot(ui_colors::kHint).pixmap(28, 28));
        failed->setAlignment(Qt::AlignCenter);
        picture->setFallback(failed);
        // The picture and name let mouse events through, so a click anywhere on the tile reaches
        // the tile button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setUrl(QUrl(preset.url));
        tileLayout->addWidget(picture, 0, Qt::AlignHCenter);
        auto* name = new QLabel(preset.name, tile);
        name->setProperty("presetName", true);
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(true);
        // Caps a wrapped name at two lines of the label's font.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        tileLayout->addWidget(name);
        // Each action button checks busy_ so two changes never run at once.
        connect(tile, &QPushButton::clicked, this, [this, preset] {
            if (!busy_) fireAndForget(selectPresetAvatar(preset.url, preset.name));
        });
        tiles_.append(tile);
        grid->addWidget(tile, i / 4, i % 4);
    }
    layout->addLayout(grid);
    auto* upload = new QPushButton(icons::picture(Qt::white), QStringLiteral("从相册选择图片"), column);
    upload->setObjectName(QStringLiteral("uploadAiAvatarButton"));
    upload->setAccessibleName(QStringLiteral("从相册选择图片"));
    upload->setCursor(Qt::PointingHandCursor);
    connect(upload, &QPushButton::clicked, this, [this] {
        if (!busy_) fireAndForget(uploadCustomAvatar());
    });
    layout->addWidget(upload);
    auto* reset = new QPushButton(icons::refresh(ui_colors::kAccent), QStringLiteral("恢复默认头像"), column);
    reset->setObjectName(QStringLiteral("resetAiAvatarButton"));
    reset->setAccessibleName(QStringLiteral("恢复默认头像"));
    reset->setCursor(Qt::PointingHandCursor);
    connect(reset, &QPushButton::clicked, this, [this] {
        if (!busy_) fireAndForget(resetAvatar());
    });
    layout->addWidget(reset);
    layout->addStretch();

    // current_ is still empty here, so no tile is marked and the default avatar shows until the
    // stored value arrives.
    showCurrent();
    fireAndForget(loadCurrentAvatar());
}

// Turns a stored value into an address to load: empty or absent gives none; a value starting with
// "http" is used as is; one starting with "/" is appended to the API base URL, as with an uploaded
// file path; anything else gives none, which shows the default avatar.
std::optional<QString> AIAvatarPage::addressOf(const std::optional<QString>& value) const {
    if (!value || value->isEmpty()) return std::nullopt;
    if (value->startsWith(QLatin1String("http"))) return *value;
    if (value->startsWith(QLatin1Char('/'))) return context_.api.apiBaseUrl() + *value;
    return std::nullopt;
}

// A tile is marked only when current_ equals its preset URL exactly. Style sheets do not
// re-evaluate property selectors on their own, so a tile whose "marked" changed is unpolished and
// repolished to redraw its border. Unchanged tiles are skipped, and the picture URL is set only
// when it differs, so the same picture is not loaded again.
void AIAvatarPage::showCurrent() {
    for (int i = 0; i < tiles_.size(); ++i) {
        const bool marked = current_ && *current_ == presets_[i].url;
        if (tiles_[i]->property("marked").toBool() == marked) continue;
        tiles_[i]->setProperty("marked", marked);
        tiles_[i]->style()->unpolish(tiles_[i]);
        tiles_[i]->style()->polish(tiles_[i]);
    }
    const std::optional<QString> address = addressOf(current_);
    if (!address) {
        preview_->setCurrentIndex(0);
        return;
    }
    if (QUrl(*address) != previewImage_->url()) previewImage_->setUrl(QUrl(*address));
    preview_->setCurrentIndex(1);
}

// The counter grows on every start of a change and never on its end, so any change begun after
// loadCurrentAvatar started makes the two counts differ.
void AIAvatarPage::setBusy(bool busy) {
    if (busy) ++changesStarted_;
    busy_ = busy;
    body_->setCurrentIndex(busy ? 1 : 0);
}

// Fetches the profile on every call; without a user id there is no key, and callers then skip the
// local store but still update the backend.
QCoro::Task<std::optional<QString>> AIAvatarPage::avatarStorageKey() {
    ApiService& api = context_.api;
    const User user = co_await api.getUserProfile();
    if (!user.id) co_return std::nullopt;
    co_return storageKey(*user.id);
}

QCoro::Task<> AIAvatarPage::loadCurrentAvatar() {
    QPointer self(this);
    KeyValueStore& store = context_.settings;
    // Captured before the await, so a change started while the profile loads can be detected
    // afterwards.
    const int changesBefore = changesStarted_;
    try {
        const std::optional<QString> key = co_await avatarStorageKey();
        if (!self) co_return;
        // A choice made meanwhile has the last word; a late first read must not show over it.
        if (changesStarted_ != changesBefore) co_return;
        // A missing key leaves current_ empty, which shows the default avatar.
        current_ = key ? store.getString(*key) : std::nullopt;
        showCurrent();
    } catch (const std::exception& e) {
        // A failed first read is only logged; the page keeps showing the default.
        print(QStringLiteral("加载AI头像失败: ") + errorDisplayText(e));
    }
}

// Parameters are taken by value so they live in the coroutine frame across its suspensions.
QCoro::Task<> AIAvatarPage::selectPresetAvatar(QString url, QString name) {
    QPointer self(this);
    // Same reason as in login: context_ belongs to the page, which may be gone after an await.
    PageContext* context = &context_;
    setBusy(true);
    try {
        const std::optional<QString> key = co_await avatarStorageKey();
        if (key) context->settings.setString(*key, url);
        // The device keeps the choice before the backend hears of it.
        co_await context->api.updateAIAvatar(url);
        if (!self) co_return;
        current_ = url;
        // The busy page is dropped before showCurrent, so the form comes back already showing the
        // new mark and picture.
        setBusy(false);
        showCurrent();
        context->snackBars.showMessage(QStringLiteral("✅ 已设置为 ") + name);
    } catch (const std::exception& e) {
        if (!self) co_return;
        setBusy(false);
        context->snackBars.showMessage(QStringLiteral("设置失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> AIAvatarPage::uploadCustomAvatar() {
    QPointer self(this);
    PageContext* context = &context_;
    try {
        // The picker is asked for an image of at most 512 by 512 at quality 85.
        const ImagePickOptions options{.maxWidth = 512, .maxHeight = 512, .quality = 85};
        const std::optional<PickedFile> picked =
            co_await context->imagePicker.pickImage(ImageSource::kGallery, options);
        // A cancelled pick returns before setBusy, so the page is never put into the busy state
        // and nothing changes; busy starts only once there is a file to upload.
        if (!self || !picked) co_return;
        setBusy(true);
        const Json answer = co_await context->api.uploadImage(picked->path);
        // A reply without a string "file_path" is turned into an ApiError, so it reaches the same
        // catch and message as a failed request.
        if (!answer.contains("file_path") || !answer.at("file_path").is_string())
            throw ApiError(QStringLiteral("服务器未返回图片路径"), 200);
        // The path is stored and sent exactly as the server returned it; addressOf resolves it
        // against the API base URL when it starts with "/".
        const QString path = answer.at("file_path").get<QString>();
        const std::optional<QString> key = co_await avatarStorageKey();
        if (key) context->settings.setString(*key, path);
        co_await context->api.updateAIAvatar(path);
        if (!self) co_return;
        current_ = path;
        setBusy(false);
        showCurrent();
        context->snackBars.showMessage(QStringLiteral("✅ 自定义头像已保存"));
    } catch (const std::exception& e) {
        if (!self) co_return;
        setBusy(false);
        context->snackBars.showMessage(QStringLiteral("上传失败: ") + errorDisplayText(e));
    }
}

// Removes the stored key and sends an empty string to the backend; current_ then becomes empty, so
// no tile is marked and the default disc returns.
QCoro::Task<> AIAvatarPage::resetAvatar() {
    QPointer self(this);
    PageContext* context = &context_;
    setBusy(true);
    try {
        const std::optional<QString> key = co_await avatarStorageKey();
        if (key) context->settings.remove(*key);
        co_await context->api.updateAIAvatar(QString());
        if (!self) co_return;
        current_.reset();
        setBusy(false);
        showCurrent();
        context->snackBars.showMessage(QStringLiteral("✅ 已恢复默认头像"));
    } catch (const std::exception& e) {
        if (!self) co_return;
        setBusy(false);
        context->snackBars.showMessage(QStringLiteral("重置失败: ") + errorDisplayText(e));
    }
}
