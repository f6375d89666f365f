/*
 * Lets the user choose the chat background and keeps the choice in the local settings under
 * kChatBackgroundKey, as "#RRGGBB" text for a colour or as the server path an image upload
 * returned. Each way of changing it (preset tile, colour picker, gallery upload, reset) ends by
 * setting value_ and calling showValue. showValue marks the matching tile and switches the
 * three-page preview stack between default, colour and picture. setSaving brackets each write, and
 * the tile and custom-colour handlers drop clicks while it is set. The coroutines hold a QPointer
 * to the page and check it after awaits, because the page can close while a picker or request is
 * pending.
 */
#include "pages/settings/chat_background_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "platform/color_picker.h"
#include "platform/key_value_store.h"
#include "platform/media_pickers.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/avatar_url.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// A preset is stored as its colour's "#RRGGBB" text.
struct Preset {
    // The display name, read as UTF-8 when the tile is built.
    const char* name;
    // Refers to a theme colour constant; its name() in upper case becomes the tile's hex text and
    // the value that gets stored.
    const QColor& color;
};
// Six entries at three per row give the grid two rows.
const Preset kPresets[] = {{"柔和粉", ui_colors::kBackgroundPink},  {"天空蓝", ui_colors::kBackgroundSky},
                           {"薄荷绿", ui_colors::kBackgroundMint},  {"淡紫色", ui_colors::kBackgroundLavender},
                           {"暖米色", ui_colors::kBackgroundCream}, {"珊瑚橙", ui_colors::kBackgroundCoral}};

// A grey panel with an icon and a line of text: the default and the failed preview.
QWidget* makeNotice(const QString& objectName, const QIcon& icon, const QString& text) {
    auto* panel = new QWidget;
    // The object name goes into the style sheet's selector, so the grey rounded fill applies to
    // this panel and not to its labels.
    panel->setObjectName(objectName);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        themedStyleSheet(QStringLiteral("#%1 { background: @surfaceGrey; border-radius: 16px; }")).arg(objectName));
    auto* layout = new QVBoxLayout(panel);
    // The stretches above and below centre the icon and text in whatever height the preview stack
    // gives the panel.
    layout->addStretch();
    auto* iconLabel = new QLabel(panel);
    iconLabel->setPixmap(icon.pixmap(48, 48));
    iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel);
    auto* label = new QLabel(text, panel);
    // The label is named after the panel with "Text" appended, for example "previewFailedText", so
    // each notice's text can be found on its own.
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(themedStyleSheet(QStringLiteral("color: @iconStrong; font-size: 14px;")));
    layout->addWidget(label);
    layout->addStretch();
    return panel;
}

// Builds a full-width action button. Only one of the "outlined" and "filled" properties is set,
// and the page's style sheet selects on that property for the button's look.
QPushButton* makeWideButton(QWidget* parent, const QString& objectName, const QIcon& icon, const QString& label,
                            bool outlined) {
    auto* button = new QPushButton(icon, label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setMinimumHeight(46);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty(outlined ? "outlined" : "filled", true);
    return button;
}

}  // namespace

BackgroundPresetTile::BackgroundPresetTile(QString name, QString hex, QWidget* parent)
    : QAbstractButton(parent), name_(std::move(name)), hex_(std::move(hex)) {
    // The object name is "backgroundPreset_" plus the hex without its leading '#', so "#E0F2F7"
    // gives "backgroundPreset_E0F2F7".
    setObjectName(QStringLiteral("backgroundPreset_") + hex_.mid(1));
    setAccessibleName(name_);
    setAccessibleDescription(hex_);
    setMinimumHeight(84);
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets the tile take focus by tab and by click; paintEvent shows the focus as a
    // dashed outline.
    setFocusPolicy(Qt::StrongFocus);
}

void BackgroundPresetTile::setMarked(bool marked) {
    // This only records the flag and asks for a repaint; paintEvent draws the glow, border and
    // check from it.
    marked_ = marked;
    update();
}

void BackgroundPresetTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is parsed again from the hex text on each paint, so the tile shows exactly what
    // its stored value would show.
    const QColor color = ChatBackgroundPage::hexToColor(hex_);
    // The 3 px inset leaves room for the 3 px marked border and for the shadow below the tile.
    const QRectF tile = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPainterPath path;
    path.addRoundedRect(tile, 14, 14);
    if (marked_) {
        QPainterPath shadow;
        // For a marked tile, a copy of the shape moved 3 px down is filled first in the tile
        // colour at 40% opacity, so it shows as a glow under the lower edge.
        shadow.addRoundedRect(tile.translated(0, 3), 14, 14);
        QColor glow = color;
        glow.setAlphaF(0.4f);
        p.fillPath(shadow, glow);
    }
    p.fillPath(path, color);
    // A marked tile gets a 3 px accent border; the others get a 1 px hairline.
    p.setPen(marked_ ? QPen(ui_colors::kAccent, 3) : QPen(ui_colors::kHairline, 1));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(ui_colors::kAccent, 1, Qt::DashLine));
        p.drawPath(path.translated(0, 0));
    }
    QFont nameFont = font();
    nameFont.setPixelSize(14);
    nameFont.setBold(true);
    p.setFont(nameFont);
    p.setPen(ui_colors::kIconStrong);
    // The name's box ends 4 px below the tile's vertical middle and the hex box starts on that
    // same line, so the name sits just above it and the hex just below it.
    p.drawText(tile.adjusted(0, 0, 0, -tile.height() / 2 + 4), Qt::AlignHCenter | Qt::AlignBottom, name_);
    QFont hexFont = font();
    hexFont.setPixelSize(11);
    p.setFont(hexFont);
    p.setPen(ui_colors::kSubtleText);
    p.drawText(tile.adjusted(0, tile.height() / 2 + 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop, hex_);
    if (marked_) {
        // A 20 px accent circle, 4 px in from the top right corner, carries a white check inset by
        // 3 px.
        const QRectF mark(tile.right() - 24, tile.top() + 4, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(ui_colors::kAccent);
        p.drawEllipse(mark);
        icons::check(Qt::white).paint(&p, mark.adjusted(3, 3, -3, -3).toRect());
    }
}

// Removes only the first '#', puts "FF" in front and reads the result as base 16, keeping the low
// 32 bits as ARGB. "#E0F2F7" becomes "FFE0F2F7", an opaque colour. Eight digits such as
// "#80112233" become "FF80112233", whose low 32 bits 0x80112233 keep 0x80 as the alpha.
QColor ChatBackgroundPage::hexToColor(const QString& text) {
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0) digits.remove(hash, 1);
    bool ok = false;
    const quint64 value = (QStringLiteral("FF") + digits).toULongLong(&ok, 16);
    // Whatever does not read as a colour shows as the default's grey rather than failing.
    if (!ok) return ui_colors::kSurfaceGrey;
    // The mask drops any bits above 32 before the value is taken as a QRgb.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

ChatBackgroundPage::ChatBackgroundPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("chatBackgroundPage"));
    setAttribute(Qt::WA_StyledBackground);
    // The property and object-name selectors here match what makeWideButton, makeNotice and the
    // heading labels set; #resetBackgroundButton is given the outlined style by name as well.
    setStyleSheet(themedStyleSheet(QStringLiteral(
        "ChatBackgroundPage { background: @pageBackground; }"
        "QLabel[sectionHeading=\"true\"] { color: @ink; font-size: 16px; font-weight: bold; }"
        "QPushButton[filled=\"true\"] { background: @accentFill; color: white; border: none; border-radius: 12px;"
        "  font-size: 15px; }"
        "QPushButton[filled=\"true\"]:disabled { background: @accentDisabled; }"
        "QPushButton[outlined=\"true\"], #resetBackgroundButton { background: white; color: @accentFill; border: 1px solid @accent;"
        "  border-radius: 12px; font-size: 15px; }"
        "#backgroundInfo { background: @infoFill; border: 1px solid @infoBorder; border-radius: 12px; }"
        "#backgroundInfoText { color: @infoStrong; font-size: 13px; }"
        "#colorPreviewText { color: @iconStrong; font-size: 14px; }")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("对话背景"), &context_.navigator, this));
    // addScrollColumn hands back the layout of a scrolling column, and the layout's parent widget
    // becomes the parent of every section below.
    QVBoxLayout* layout = addScrollColumn(this, outer, QMargins(16, 16, 16, 24), 12);
    QWidget* column = layout->parentWidget();
    // The lambda captures the layout and column by reference and is used only while the
    // constructor runs.
    auto heading = [&](const QString& text) {
        auto* label = new QLabel(text, column);
        label->setProperty("sectionHeading", true);
        layout->addWidget(label);
    };

    heading(QStringLiteral("背景预览"));
    // The page order of the stack is fixed: 0 is the default notice, 1 the colour panel and 2 the
    // network picture. showValue and previewKind both rely on these indices.
    preview_ = new QStackedWidget(column);
    preview_->setObjectName(QStringLiteral("backgroundPreview"));
    preview_->setFixedHeight(200);
    preview_->addWidget(
        makeNotice(QStringLiteral("previewDefault"), icons::picture(ui_colors::kHint), QStringLiteral("默认背景")));
    // The panel is created without a parent; addWidget on the stack reparents it.
    colorPreview_ = new QWidget;
    colorPreview_->setObjectName(QStringLiteral("previewColor"));
    colorPreview_->setAttribute(Qt::WA_StyledBackground);
    auto* colorLayout = new QVBoxLayout(colorPreview_);
    colorLayout->addStretch();
    auto* bucket = new QLabel(colorPreview_);
    bucket->setPixmap(icons::palette(ui_colors::kIcon).pixmap(40, 40));
    bucket->setAlignment(Qt::AlignCenter);
    colorLayout->addWidget(bucket);
    colorText_ = new QLabel(colorPreview_);
    colorText_->setObjectName(QStringLiteral("colorPreviewText"));
    // Plain text, so the stored value is shown as it is and never read as rich text.
    colorText_->setTextFormat(Qt::PlainText);
    colorText_->setAlignment(Qt::AlignCenter);
    colorLayout->addWidget(colorText_);
    colorLayout->addStretch();
    preview_->addWidget(colorPreview_);
    picture_ = new NetworkImage(context_.api.http());
    picture_->setObjectName(QStringLiteral("previewPicture"));
    picture_->setAccessibleName(QStringLiteral("背景预览"));
    picture_->setRingColor(ui_colors::kAccent);
    // When the picture cannot be loaded, the NetworkImage shows this notice instead, and
    // previewKind reports "failed".
    picture_->setFallback(
        makeNotice(QStringLiteral("previewFailed"), icons::picture(ui_colors::kHint), QStringLiteral("图片加载失败")));
    // Load failures are only logged; the fallback notice is what the user sees.
    connect(picture_, &NetworkImage::failed, this,
            [](const QString& error) { print(QStringLiteral("❌ [背景预览] 加载失败: ") + error); });
    preview_->addWidget(picture_);
    layout->addWidget(preview_);

    heading(QStringLiteral("选择纯色背景"));
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    int index = 0;
    for (const Preset& preset : kPresets) {
        // The tile's hex is the colour's upper-case name, the same text that is stored and that
        // showValue compares against.
        auto* tile = new BackgroundPresetTile(QString::fromUtf8(preset.name), preset.color.name().toUpper(), column);
        connect(tile, &BackgroundPresetTile::clicked, this, [this, tile] {
            // Clicks are dropped while saving_ is set. The coroutine is started and not awaited.
            if (!saving_) fireAndForget(selectPresetColor(tile->hex(), tile->name()));
        });
        tiles_.append(tile);
        // Index 0 to 5 maps to row index/3 and column index%3, so the fourth preset (index 3) goes
        // to row 1, column 0.
        grid->addWidget(tile, index / 3, index % 3);
        ++index;
    }
    layout->addLayout(grid);
    customColor_ = makeWideButton(column, QStringLiteral("customColorButton"), icons::palette(Qt::white),
                                  QStringLiteral("自定义颜色"), false);
    connect(customColor_, &QPushButton::clicked, this, [this] {
        if (!saving_) fireAndForget(openColorPicker());
    });
    layout->addWidget(customColor_);

    heading(QStringLiteral("选择背景"));
    QPushButton* gallery = makeWideButton(column, QStringLiteral("pickBackgroundImageButton"),
                                          icons::picture(Qt::white), QStringLiteral("从相册选择图片"), false);
    connect(gallery, &QPushButton::clicked, this, [this] { fireAndForget(pickBackgroundImage()); });
    layout->addWidget(gallery);
    QPushButton* reset = makeWideButton(column, QStringLiteral("resetBackgroundButton"),
                                        icons::refresh(ui_colors::kAccent), QStringLiteral("恢复默认背景"), true);
    connect(reset, &QPushButton::clicked, this, [this] { fireAndForget(resetBackground()); });
    layout->addWidget(reset);

    auto* info = new QWidget(column);
    info->setObjectName(QStringLiteral("backgroundInfo"));
    info->setAttribute(Qt::WA_StyledBackground);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(14, 12, 14, 12);
    auto* infoIcon = new QLabel(info);
    infoIcon->setPixmap(icons::info(ui_colors::kLink).pixmap(22, 22));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    auto* infoText =
        new QLabel(QStringLiteral("建议选择高清图片（1080×1920px）以获得最佳显示效果。图片会自动优化处理。"), info);
    infoText->setObjectName(QStringLiteral("backgroundInfoText"));
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    layout->addWidget(info);
    layout->addStretch();

    // showValue runs first with value_ still empty and shows the default page;
    // loadCurrentBackground then reads the stored value and shows it.
    showValue();
    loadCurrentBackground();
}

QString ChatBackgroundPage::previewKind() const {
    // Reads the stack's current index. On the picture page a load that is still running counts as
    // "picture"; only a finished load without an image counts as "failed".
    if (preview_->currentIndex() == 0) return QStringLiteral("default");
    if (preview_->currentIndex() == 1) return QStringLiteral("color");
    return picture_->hasImage() || picture_->isLoading() ? QStringLiteral("picture") : QStringLiteral("failed");
}

void ChatBackgroundPage::showValue() {
    // A tile is marked only when the stored text equals its hex exactly. A stored lowercase
    // "#e0f2f7" would show the colour but mark no tile; custom colours are put in upper case
    // before they are stored.
    for (BackgroundPresetTile* tile : std::as_const(tiles_)) tile->setMarked(value_ && *value_ == tile->hex());
    // An empty value (an upload answered without a path) shows as the default.
    if (!value_ || value_->isEmpty()) {
        preview_->setCurrentIndex(0);
        return;
    }
    // Any value starting with '#' is taken as a colour; hexToColor turns text that does not parse
    // into the default grey.
    if (value_->startsWith(QLatin1Char('#'))) {
        colorPreview_->setStyleSheet(
            QStringLiteral("#previewColor { background: %1; border-radius: 16px; }").arg(hexToColor(*value_).name()));
        colorText_->setText(QStringLiteral("颜色: ") + *value_);
        preview_->setCurrentIndex(1);
        return;
    }
    // Anything else is taken as a server path. getFullAvatarUrl resolves it against the API base
    // URL, and a value it cannot resolve leaves an empty QUrl.
    const std::optional<QString> address = getFullAvatarUrl(value_, context_.api.apiBaseUrl());
    const QUrl url = address ? QUrl(*address) : QUrl();
    // The address is set only when it changes, so showing the same picture again does not restart
    // its download.
    if (url != picture_->url()) picture_->setUrl(url);
    preview_->setCurrentIndex(2);
}

void ChatBackgroundPage::setSaving(bool saving) {
    // The flag, the custom-colour button and every preset tile change together.
    saving_ = saving;
    customColor_->setEnabled(!saving);
    for (BackgroundPresetTile* tile : std::as_const(tiles_)) tile->setEnabled(!saving);
}

// Reads the stored value synchronously. If the read throws, the error is logged and treated as no
// stored value, so the default preview shows.
void ChatBackgroundPage::loadCurrentBackground() {
    print(QStringLiteral("🔍 [ChatBackgroundPage] 开始加载背景设置..."));
    try {
        value_ = context_.settings.getString(QString::fromLatin1(kChatBackgroundKey));
        print(QStringLiteral("🔍 [ChatBackgroundPage] 读取到的背景值: ") + value_.value_or(QStringLiteral("null")));
        print(QStringLiteral("🔍 [ChatBackgroundPage] 背景值是否为空: ") +
              (value_ ? QStringLiteral("false") : QStringLiteral("true")));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [ChatBackgroundPage] 加载背景设置失败: ") + QString::fromUtf8(e.what()));
        value_.reset();
    }
    showValue();
}

// Has no await inside. value_ and the preview are updated only after the write returns; if it
// throws, value_ keeps the previous choice and only a message is shown. Saving is cleared on both
// paths.
QCoro::Task<> ChatBackgroundPage::selectPresetColor(QString hex, QString name) {
    setSaving(true);
    try {
        context_.settings.setString(QString::fromLatin1(kChatBackgroundKey), hex);
        print(QStringLiteral("🎨 [背景颜色] 已保存: ") + name + QStringLiteral(" (") + hex + QStringLiteral(")"));
        value_ = hex;
        setSaving(false);
        showValue();
        context_.snackBars.showMessage(QStringLiteral("✅ 背景颜色已设置为 ") + name, 2000ms);
    } catch (const std::exception& e) {
        setSaving(false);
        print(QStringLiteral("❌ [背景] 保存颜色失败: ") + QString::fromUtf8(e.what()));
        context_.snackBars.showMessage(QStringLiteral("保存颜色失败: ") + errorDisplayText(e));
    }
    co_return;
}

QCoro::Task<> ChatBackgroundPage::openColorPicker() {
    QPointer self(this);
    ColorPickerRequest request;
    request.title = QStringLiteral("选择背景颜色");
    // A stored picture starts the picker at the sky blue preset.
    const bool isColor = value_ && value_->startsWith(QLatin1Char('#'));
    // The picker gets a 24-bit RGB start value: the current colour when a colour is stored,
    // otherwise the sky preset, with the alpha bits masked off.
    request.start = (isColor ? hexToColor(*value_) : ui_colors::kBackgroundSky).rgb() & 0xFFFFFF;
    request.heading = QStringLiteral("选择颜色");
    request.shadeHeading = QStringLiteral("选择色调");
    request.wheelHeading = QStringLiteral("色轮");
    ColorPicker& picker = context_.colorPicker;
    const std::optional<quint32> picked = co_await picker.pickColor(request);
    // A closed page or a cancelled pick (nullopt) ends here without saving anything.
    if (!self || !picked) co_return;
    // The picked value is masked to 24 bits and written as six zero-padded upper-case hex digits:
    // 0xE0F2F7 gives "#E0F2F7" and 0x1234 gives "#001234".
    const QString hex = QStringLiteral("#%1").arg(*picked & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    // This reuses the preset path, so a custom colour is stored and marked the same way, and a
    // pick equal to a preset marks that preset's tile.
    co_await selectPresetColor(hex, QStringLiteral("自定义颜色"));
}

QCoro::Task<> ChatBackgroundPage::pickBackgroundImage() {
    QPointer self(this);
    // The context is kept in a local pointer before any await, so it can be reached without going
    // through the page after the page may be gone.
    PageContext* context = &context_;
    try {
        // The picker is asked to scale the image to at most 1080×1920 at quality 85, the size the
        // page's info text recommends.
        const ImagePickOptions options{.maxWidth = 1080, .maxHeight = 1920, .quality = 85};
        const std::optional<PickedFile> picked =
            co_await context->imagePicker.pickImage(ImageSource::kGallery, options);
        if (!self || !picked) co_return;
        // Saving starts only after a file was picked, so cancelling leaves the controls enabled.
        setSaving(true);
        const Json answer = co_await context->api.uploadImage(picked->path);
        // A reply without "file_path" gives an empty path. It is still stored, and showValue then
        // shows the default preview.
        const QString path = json::text(answer.value("file_path", Json()));
        print(QStringLiteral("🖼️ [背景] 上传返回的路径: ") + path);
        print(QStringLiteral("🖼️ [背景] 路径长度: ") + QString::number(path.size()));
        print(QStringLiteral("🖼️ [背景] 路径是否为空: ") +
              (path.isEmpty() ? QStringLiteral("true") : QStringLiteral("false")));
        const QString key = QString::fromLatin1(kChatBackgroundKey);
        context->settings.setString(key, path);
        // The value is read back only to log whether the store kept it; the result changes nothing
        // that follows.
        const std::optional<QString> readBack = context->settings.getString(key);
        print(QStringLiteral("🖼️ [背景] 保存后读取的值: ") + readBack.value_or(QStringLiteral("null")));
        print(QStringLiteral("🖼️ [背景] 保存是否成功: ") +
              (readBack == path ? QStringLiteral("true") : QStringLiteral("false")));
        // The store has already been written even if the page closed during the upload; only the
        // page's own state is skipped in that case.
        if (!self) co_return;
        value_ = path;
        setSaving(false);
        showValue();
        print(QStringLiteral("🖼️ [背景] 新的背景值: ") + path);
        context->snackBars.showMessage(QStringLiteral("✅ 背景图片已保存"), 2000ms);
        print(QStringLiteral("🖼️ [背景] 背景图片已保存: ") + path);
    } catch (const std::exception& e) {
        // Failures from the picker, the upload and the store all land here; page state and
        // messages are touched only if the page still exists.
        if (self) setSaving(false);
        const QString text = errorDisplayText(e);
        print(QStringLiteral("❌ [背景] 选择图片失败: ") + text);
        if (self) context->snackBars.showMessage(QStringLiteral("选择图片失败: ") + text);
    }
}

// Removes the local key first, then awaits updateUserProfile with no first value and an empty
// string. The page returns to the default only after that call succeeds.
QCoro::Task<> ChatBackgroundPage::resetBackground() {
    QPointer self(this);
    PageContext* context = &context_;
    setSaving(true);
    try {
        context->settings.remove(QString::fromLatin1(kChatBackgroundKey));
        print(QStringLiteral("🔄 [背景] 正在清除服务器上的背景设置..."));
        co_await context->api.updateUserProfile(std::nullopt, QString());
        print(QStringLiteral("🔄 [背景] 服务器背景已清除"));
        if (!self) co_return;
        value_.reset();
        setSaving(false);
        showValue();
        context->snackBars.showMessage(QStringLiteral("✅ 已恢复默认背景"), 2000ms);
        print(QStringLiteral("🔄 [背景] 已恢复默认背景（本地 + 服务器）"));
    } catch (const std::exception& e) {
        // On failure saving is cleared and the error is shown, while value_ and the preview keep
        // the previous choice.
        if (self) setSaving(false);
        print(QStringLiteral("❌ [背景] 重置失败: ") + errorDisplayText(e));
        if (self) context->snackBars.showMessage(QStringLiteral("重置失败: ") + errorDisplayText(e));
    }
}
