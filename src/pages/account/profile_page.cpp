/*
 * Shows and edits the signed-in user's profile: an avatar that can be replaced, the name, a
 * membership level worked out from the account's age, the registration date, an editable phone, a
 * read-only e-mail, the id and a button to delete the account. currentUser_ holds what is shown.
 * The constructor shows the user it was given, then loadUserProfile replaces that user with the
 * backend's copy, and each later change (saved phone, uploaded avatar) goes through currentUser_
 * and showUser again. busy_ is shared by saving and uploading, and while it is set the app bar
 * shows a progress ring in place of the save button. Deletion runs in a bottom sheet that stays
 * locked until the backend answers.
 */
#include "pages/account/profile_page.h"

#include "async/async.h"
#include "models/display_text.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "platform/media_pickers.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/avatar_url.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/page_owned.h"
#include "widgets/progress_ring.h"
#include "widgets/scheme_style.h"
#include "widgets/scroll_column.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QDate>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The avatar's violet disc with a camera badge at its lower right; a press on any of it (the
// picture too) asks for a new avatar.
class AvatarDisc : public QWidget {
public:
    // TabFocus lets the keyboard reach the disc, so keyPressEvent can act on it.
    AvatarDisc(std::function<void()> tapped, QWidget* parent) : QWidget(parent), tapped_(std::move(tapped)) {
        setObjectName(QStringLiteral("profileAvatarDisc"));
        setAccessibleName(QStringLiteral("更换头像"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acting on the release, and only inside the rect, lets a press that is dragged off the
        // disc cancel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tapped_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Space, Return and Enter act like a click; any other key goes on to QWidget's handling.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            tapped_();
        else
            QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs along the diagonal, from the accent colour at the top left to
        // kAccentEnd at the bottom right.
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, ui_colors::kAccent);
        fill.setColorAt(1, ui_colors::kAccentEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The rect is shrunk by one pixel so the antialiased edge is drawn inside the widget and
        // not clipped.
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }

private:
    std::function<void()> tapped_;
};

QWidget* makeCard(QWidget* parent, const QString& objectName) {
    auto* card = new QWidget(parent);
    card->setObjectName(objectName);
    // The "card" property matches the page's QWidget[card="true"] rule. WA_StyledBackground is
    // needed for a plain QWidget to paint that background.
    card->setProperty("card", true);
    card->setAttribute(Qt::WA_StyledBackground);
    return card;
}

QLabel* addInfoRow(QVBoxLayout* layout, QWidget* card, const QString& label, const QString& objectName) {
    // The caption sits at the left, the value at the right, with a stretch between them. The value
    // label is returned empty, and showUser fills it later.
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(label, card);
    caption->setProperty("rowLabel", true);
    row->addWidget(caption);
    row->addStretch();
    auto* value = new QLabel(card);
    value->setObjectName(objectName);
    value->setProperty("rowValue", true);
    // Plain text keeps a user's name from being read as rich text.
    value->setTextFormat(Qt::PlainText);
    row->addWidget(value);
    layout->addLayout(row);
    return value;
}

std::optional<QDateTime> readMoment(const QString& text) {
    QString iso = text.trimmed();
    // A space between date and time becomes the "T" that ISO parsing needs, so "YYYY-MM-DD
    // hh:mm:ss" is read as "YYYY-MM-DDThh:mm:ss".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
    // It tries the form with milliseconds first, then the plain ISO form, and returns nullopt when
    // neither parses.
    QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(iso, Qt::ISODate);
    if (!moment.isValid()) return std::nullopt;
    return moment;
}

// The choice between camera and gallery; the sheet answers the source's number.
BottomSheet* openSourceSheet(QWidget* host) {
    // The buttons are added after the sheet is made, because their handlers capture it.
    auto* choice = new QWidget;
    auto* choiceLayout = new QVBoxLayout(choice);
    choiceLayout->setContentsMargins(20, 16, 20, 20);
    auto* title = new QLabel(QStringLiteral("选择头像"), choice);
    // The sheet's panel is white in either scheme.
    title->setStyleSheet(themedStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: @ink;")));
    choiceLayout->addWidget(title);
    auto* sheet = new BottomSheet(host, choice);
    sheet->setObjectName(QStringLiteral("avatarSourceSheet"));
    // One button for each entry, in this order. Each finishes the sheet with the source's number.
    const struct {
        const char* name;
        const char* label;
        ImageSource source;
    } options[] = {{"avatarFromCamera", "拍照", ImageSource::kCamera},
                   {"avatarFromGallery", "从相册选择", ImageSource::kGallery}};
    for (const auto& option : options) {
        auto* button = new QPushButton(QString::fromUtf8(option.label), choice);
        button->setObjectName(QString::fromLatin1(option.name));
        button->setAccessibleName(button->text());
        button->setProperty("sheetButton", "plain");
        button->setCursor(Qt::PointingHandCursor);
        // The source is passed as an int, and chooseAvatarSource turns it back into an
        // ImageSource.
        const int source = int(option.source);
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, source] { sheet->finish(source); });
        choiceLayout->addWidget(button);
    }
    // Closing without a choice, as a click beside the sheet or Escape does.
    auto* cancel = new QPushButton(QStringLiteral("取消"), choice);
    cancel->setObjectName(QStringLiteral("avatarSourceCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setProperty("sheetButton", "plain");
    cancel->setCursor(Qt::PointingHandCursor);
    // finish() with no value leaves the QVariant in chooseAvatarSource invalid, and that handler
    // treats an invalid value as no choice.
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->finish(); });
    choiceLayout->addWidget(cancel);
    sheet->open();
    return sheet;
}

}  // namespace

MembershipLevel membershipLevel(const std::optional<QString>& createdAt, const QDateTime& now) {
    // Built once and returned for every case that has no usable age.
    static const MembershipLevel kNew{QStringLiteral("新手"), QStringLiteral("🏆"), ui_colors::kMemberNew};
    // A missing createdAt, one that can't be parsed, or a time after now all give the new-user
    // level.
    const std::optional<QDateTime> since = createdAt ? readMoment(*createdAt) : std::nullopt;
    if (!since) return kNew;
    const qint64 seconds = since->secsTo(now);
    if (seconds < 0) return kNew;
    // Whole days, rounded down: 6 days and 23 hours is 601200 s, and 601200 / 86400 = 6, which is
    // below 7 and so still the new level.
    const qint64 days = seconds / 86400;
    // The thresholds are tested from the highest down, so the first match wins. For example, 100
    // days fails 365 and passes 90, giving the second-highest level.
    if (days >= 365) return {QStringLiteral("VIP会员"), QStringLiteral("✪"), ui_colors::kMemberVip};
    if (days >= 90) return {QStringLiteral("高级会员"), QStringLiteral("◆"), ui_colors::kMemberSenior};
    if (days >= 30) return {QStringLiteral("中级会员"), QStringLiteral("★"), ui_colors::kMemberIntermediate};
    if (days >= 7) return {QStringLiteral("初级会员"), QStringLiteral("☆"), ui_colors::kMemberJunior};
    return kNew;
}

QString registrationDate(const std::optional<QString>& createdAt) {
    // A missing value shows the "unknown" text, the same one the user id uses.
    if (!createdAt) return QStringLiteral("未知");
    // Keeps the text before the first space, so a "date time" value gives its date.
    const QString date = createdAt->section(QLatin1Char(' '), 0, 0);
    // The ISO form joins date and time with a "T": the date is what comes before it.
    const qsizetype t = date.indexOf(QLatin1Char('T'));
    // The prefix is cut off only when it is a valid ISO date. Any other text comes back as the
    // first space-separated piece, unchanged.
    if (t > 0 && QDate::fromString(date.left(t), Qt::ISODate).isValid()) return date.left(t);
    return date;
}

ProfilePage::ProfilePage(PageContext& context, User user, QWidget* parent)
    : QWidget(parent), context_(context), currentUser_(std::move(user)) {
    setObjectName(QStringLiteral("profilePage"));
    setAttribute(Qt::WA_StyledBackground);
    // The page follows the desktop's scheme; the level badge and the red action keep their colours.
    setSchemeStyleSheet(this, QStringLiteral(
        "ProfilePage { background: @schemeGround; }"
        "QLabel { color: @schemeText; }"
        "QWidget[card=\"true\"] { background: @schemeSurface; border-radius: 16px; }"
        "QLabel[cardTitle=\"true\"] { color: @schemeText; font-size: 16px; font-weight: bold; }"
        "QLabel[rowLabel=\"true\"] { color: @schemeTextMuted; font-size: 14px; }"
        "QLabel[rowValue=\"true\"] { color: @schemeText; font-size: 14px; font-weight: 600; }"
        "#profileName { color: @schemeText; font-size: 24px; font-weight: bold; }"
        "#profileRegistered { color: @schemeText; font-size: 15px; }"
        "#profileDeleteNote { color: @schemeTextMuted; font-size: 13px; }"
        "QLineEdit { background: @schemeField; border: 1px solid @schemeFieldBorder; border-radius: 10px;"
        "  padding: 0 8px; min-height: 40px; font-size: 15px; }"
        "QLineEdit:read-only { background: @schemeGround; color: @schemeTextMuted; }"
        "#deleteAccountButton { color: @schemeDangerText; border: 1px solid @schemeDangerText; border-radius: 12px;"
        "  min-height: 44px; background: @schemeSurface; font-size: 15px; }"
        "#profileSaveButton { color: @schemeAccentText; border: none; font-size: 16px; font-weight: bold;"
        "  padding: 6px; }"));
    // The page's chrome is built top to bottom: app bar, then avatar, name and level, then four
    // cards.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("个人资料"), &context_.navigator, this);
    save_ = new QPushButton(QStringLiteral("保存"), bar);
    save_->setObjectName(QStringLiteral("profileSaveButton"));
    save_->setAccessibleName(QStringLiteral("保存"));
    save_->setFlat(true);
    save_->setCursor(Qt::PointingHandCursor);
    // busy_ is set by both saving and uploading, so neither can overlap a save.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!busy_) fireAndForget(saveProfile());
    });
    bar->addAction(save_);
    // It shares the save button's place in the bar, and setBusy shows only one of the two at a
    // time.
    saving_ = new ProgressRing(ui_colors::kAccent, bar);
    saving_->setObjectName(QStringLiteral("profileSavingIndicator"));
    saving_->setFixedSize(22, 22);
    saving_->hide();
    bar->addAction(saving_);
    outer->addWidget(bar);

    QVBoxLayout* layout = addScrollColumn(this, outer, QMargins(16, 20, 16, 24), 14);
    QWidget* column = layout->parentWidget();

    // A press anywhere on the disc opens the source sheet, just as the camera badge does.
    auto* disc = new AvatarDisc([this] { chooseAvatarSource(); }, column);
    disc->setFixedSize(120, 120);
    avatar_ = addUserAvatar(disc, context_.api.http(), QStringLiteral("profileAvatar"), 56);
    avatar_->setRingColor(Qt::white);
    auto* change = new QPushButton(disc);
    change->setObjectName(QStringLiteral("profileAvatarButton"));
    change->setAccessibleName(QStringLiteral("更换头像"));
    change->setToolTip(QStringLiteral("更换头像"));
    change->setIcon(icons::camera(Qt::white));
    change->setIconSize(QSize(18, 18));
    change->setFixedSize(34, 34);
    // A 34 px badge at (86, 86) ends at 120, so it sits flush with the lower right of the 120 px
    // disc. The 17 px radius in its style is half its size, which makes it round.
    change->move(86, 86);
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(
        themedStyleSheet(QStringLiteral("background: @accent; border: 2px solid white; border-radius: 17px;")));
    connect(change, &QPushButton::clicked, this, &ProfilePage::chooseAvatarSource);
    layout->addWidget(disc, 0, Qt::AlignHCenter);
    name_ = new QLabel(column);
    name_->setObjectName(QStringLiteral("profileName"));
    name_->setTextFormat(Qt::PlainText);
    layout->addWidget(name_, 0, Qt::AlignHCenter);
    level_ = new QLabel(column);
    level_->setObjectName(QStringLiteral("profileLevel"));
    level_->setTextFormat(Qt::PlainText);
    layout->addWidget(level_, 0, Qt::AlignHCenter);

    QWidget* info = makeCard(column, QStringLiteral("profileRegistrationCard"));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 14, 16, 14);
    auto* calendar = new QLabel(info);
    calendar->setPixmap(icons::calendar(ui_colors::kAccent).pixmap(26, 26));
    infoRow->addWidget(calendar);
    auto* infoTexts = new QVBoxLayout;
    auto* infoLabel = new QLabel(QStringLiteral("注册时间"), info);
    infoLabel->setProperty("rowLabel", true);
    infoTexts->addWidget(infoLabel);
    registered_ = new QLabel(info);
    registered_->setObjectName(QStringLiteral("profileRegistered"));
    registered_->setTextFormat(Qt::PlainText);
    infoTexts->addWidget(registered_);
    infoRow->addLayout(infoTexts, 1);
    layout->addWidget(info);

    QWidget* contact = makeCard(column, QStringLiteral("profileContactCard"));
    auto* contactLayout = new QVBoxLayout(contact);
    contactLayout->setContentsMargins(16, 14, 16, 16);
    auto* contactTitle = new QLabel(QStringLiteral("联系方式"), contact);
    contactTitle->setProperty("cardTitle", true);
    contactLayout->addWidget(contactTitle);
    auto* form = new QFormLayout;
    // Each label level with the middle of its field.
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    phone_ = new QLineEdit(contact);
    phone_->setObjectName(QStringLiteral("profilePhone"));
    phone_->setAccessibleName(QStringLiteral("手机号码"));
    phone_->setPlaceholderText(QStringLiteral("请输入手机号码"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone_->addAction(icons::phone(ui_colors::kFieldIcon), QLineEdit::LeadingPosition);
    ChineseTextSelectionControls::install(phone_);
    // textEdited fires only for the user's typing and not for setText, so the flag marks input
    // that showUser must not overwrite when a reload arrives.
    connect(phone_, &QLineEdit::textEdited, this, [this] { phoneEdited_ = true; });
    form->addRow(QStringLiteral("手机号码"), phone_);
    email_ = new QLineEdit(contact);
    email_->setObjectName(QStringLiteral("profileEmail"));
    email_->setAccessibleName(QStringLiteral("绑定邮箱"));
    email_->setPlaceholderText(QStringLiteral("未绑定邮箱"));
    // The e-mail is shown but not edited here. saveProfile sends only the phone.
    email_->setReadOnly(true);
    email_->addAction(icons::mail(ui_colors::kFieldIcon), QLineEdit::LeadingPosition);
    form->addRow(QStringLiteral("绑定邮箱"), email_);
    for (QLineEdit* field : {phone_, email_}) {
        // Inks by palette: a style sheet's colour would halve the placeholder's.
        const SchemeColors scheme = schemeColorsOf(field);
        QPalette ink = field->palette();
        ink.setColor(QPalette::Text, scheme.text);
        ink.setColor(QPalette::PlaceholderText, scheme.textMuted);
        field->setPalette(ink);
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) {
            // Giving each label the field's height lets AlignVCenter place the text level with the
            // middle of the field.
            label->setMinimumHeight(field->sizeHint().height());
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    contactLayout->addLayout(form);
    layout->addWidget(contact);

    QWidget* account = makeCard(column, QStringLiteral("profileAccountCard"));
    auto* accountLayout = new QVBoxLayout(account);
    accountLayout->setContentsMargins(16, 14, 16, 14);
    auto* accountTitle = new QLabel(QStringLiteral("账号信息"), account);
    accountTitle->setProperty("cardTitle", true);
    accountLayout->addWidget(accountTitle);
    userId_ = addInfoRow(accountLayout, account, QStringLiteral("用户ID"), QStringLiteral("profileUserId"));
    auto* divider = new QFrame(account);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(themedStyleSheet(QStringLiteral("color: @divider;")));
    accountLayout->addWidget(divider);
    userName_ = addInfoRow(accountLayout, account, QStringLiteral("用户名"), QStringLiteral("profileUserName"));
    layout->addWidget(account);

    QWidget* security = makeCard(column, QStringLiteral("profileSecurityCard"));
    auto* securityLayout = new QVBoxLayout(security);
    securityLayout->setContentsMargins(16, 14, 16, 16);
    auto* securityTitle = new QLabel(QStringLiteral("账号安全"), security);
    securityTitle->setProperty("cardTitle", true);
    securityLayout->addWidget(securityTitle);
    auto* note =
        new QLabel(QStringLiteral("如需永久注销账号，可在此提交删除。删除后账号及相关数据不可恢复。"), security);
    note->setObjectName(QStringLiteral("profileDeleteNote"));
    note->setWordWrap(true);
    securityLayout->addWidget(note);
    auto* remove = new QPushButton(icons::trash(ui_colors::kDanger), QStringLiteral("永久删除账号"), security);
    remove->setObjectName(QStringLiteral("deleteAccountButton"));
    remove->setAccessibleName(QStringLiteral("永久删除账号"));
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QPushButton::clicked, this, &ProfilePage::showDeleteAccountDialog);
    securityLayout->addWidget(remove);
    layout->addWidget(security);
    layout->addStretch();

    // The given user is shown at once, and the fetched profile replaces it when it arrives.
    showUser();
    fireAndForget(loadUserProfile());
}

void ProfilePage::showUser() {
    name_->setText(cappedForDisplay(currentUser_.username));
    const MembershipLevel level = membershipLevel(currentUser_.createdAt, context_.clock.now());
    // The text is the glyph and the name with a space between them.
    level_->setText(level.glyph + QLatin1Char(' ') + level.name);
    QColor tint = level.color;
    // The badge's background is the level colour at 12% opacity.
    tint.setAlphaF(0.12f);
    // The level's colour, deepened where it would not read on its tint over the card.
    const QColor ink = readableOn(level.color, {composite(tint, schemeColorsOf(this).surface)}, 4.5);
    level_->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                                         "padding: 4px 14px; font-size: 14px; font-weight: 600;")
                              .arg(ink.name(), tint.name(QColor::HexArgb), level.color.name()));
    registered_->setText(registrationDate(currentUser_.createdAt));
    userId_->setText(currentUser_.id ? QString::number(*currentUser_.id) : QStringLiteral("未知"));
    userName_->setText(cappedForDisplay(currentUser_.username));
    // Typed but unsaved text survives a refresh. Only the backend's value is used while the user
    // has not edited.
    if (!phoneEdited_) phone_->setText(currentUser_.phone.value_or(QString()));
    email_->setText(currentUser_.email.value_or(QString()));
    // The avatar path is resolved against the API base. Without one the URL is empty.
    const std::optional<QString> avatar = getFullAvatarUrl(currentUser_.avatarUrl, context_.api.apiBaseUrl());
    const QUrl url = avatar ? QUrl(*avatar) : QUrl();
    // Comparing first avoids reloading an image whose URL did not change.
    if (url != avatar_->url()) avatar_->setUrl(url);
}

void ProfilePage::setBusy(bool busy) {
    busy_ = busy;
    save_->setVisible(!busy);
    saving_->setVisible(busy);
}

void ProfilePage::showMessage(const QString& text, bool error) {
    // The only two tones used: error, or success for every other message.
    context_.snackBars.showMessage(text, error ? SnackBarHost::Tone::kError : SnackBarHost::Tone::kSuccess);
}

QCoro::Task<> ProfilePage::loadUserProfile() {
    QPointer self(this);
    ApiService& api = context_.api;
    try {
        User user = co_await api.getUserProfile();
        if (!self) co_return;
        // The user is replaced only while the page still exists. showUser then redraws every row
        // and keeps any phone the user has typed.
        currentUser_ = std::move(user);
        showUser();
    } catch (const std::exception& e) {
        // A failed load is only logged, and the page keeps showing the user it had. Because of
        // this, a caller that awaits it, such as saveProfile, never sees the error.
        print(QStringLiteral("加载用户资料失败: ") + errorDisplayText(e));
    }
}

void ProfilePage::chooseAvatarSource() {
    // The sheet is opened over the window, not over the page.
    BottomSheet* sheet = openSourceSheet(window());
    closeWithPage(sheet, this);
    // The page is the connection's context, so the handler is dropped if the page goes first. An
    // invalid value means the sheet was cancelled.
    connect(sheet, &BottomSheet::finished, this, [this](const QVariant& chosen) {
        if (chosen.isValid()) fireAndForget(pickAndUploadAvatar(ImageSource(chosen.toInt())));
    });
}

QCoro::Task<> ProfilePage::pickAndUploadAvatar(ImageSource source) {
    QPointer self(this);
    PageContext* context = &context_;
    std::optional<PickedFile> picked;
    try {
        // The picker is asked for an image of at most 512×512 at quality 80.
        const ImagePickOptions options{.maxWidth = 512, .maxHeight = 512, .quality = 80};
        picked = co_await context->imagePicker.pickImage(source, options);
    } catch (const std::exception& e) {
        // A picking failure is reported before busy_ is set, so there is nothing to undo.
        if (self) showMessage(QStringLiteral("选择图片失败: ") + errorDisplayText(e), true);
        co_return;
    }
    // A cancelled pick (nullopt) ends silently. busy_ covers only the upload.
    if (!self || !picked) co_return;
    setBusy(true);
    try {
        const QString avatar = co_await context->api.uploadAvatar(picked->path);
        if (!self) co_return;
        // currentUser_ becomes copyWith applied to the returned value. busy_ is cleared before
        // showUser, and showUser loads the new avatar because its URL changed.
        currentUser_ = currentUser_.copyWith(avatar);
        setBusy(false);
        showUser();
        showMessage(QStringLiteral("头像更新成功"), false);
    } catch (const std::exception& e) {
        if (!self) co_return;
        setBusy(false);
        showMessage(QStringLiteral("上传失败: ") + errorDisplayText(e), true);
    }
}

QCoro::Task<> ProfilePage::saveProfile() {
    QPointer self(this);
    PageContext* context = &context_;
    // Set before the request, so a second click on save is ignored until this returns.
    setBusy(true);
    try {
        // Only the phone is sent, with its surrounding spaces trimmed.
        const QString phone = phone_->text().trimmed();
        co_await context->api.updateUserProfile(phone);
        if (!self) co_return;
        // Saved: the refreshed profile shows the phone as the backend keeps it.
        phoneEdited_ = false;
        // loadUserProfile catches its own errors, so a failed reload still ends in the success
        // message, with the page showing what it had.
        co_await loadUserProfile();
        if (!self) co_return;
        setBusy(false);
        showMessage(QStringLiteral("保存成功"), false);
    } catch (const std::exception& e) {
        if (!self) co_return;
        setBusy(false);
        showMessage(QStringLiteral("保存失败: ") + errorDisplayText(e), true);
    }
}

QCoro::Task<bool> ProfilePage::deleteAccount(QString password, QString confirmation) {
    QPointer self(this);
    PageContext* context = &context_;
    // Only emptiness is tested, after trimming. The password itself is sent untrimmed.
    if (password.trimmed().isEmpty()) {
        showMessage(QStringLiteral("请输入当前密码"), true);
        co_return false;
    }
    // The comparison is trimmed and ignores case, so " delete " passes. The request then carries
    // the literal "DELETE" and not the typed word.
    if (confirmation.trimmed().toUpper() != QLatin1String("DELETE")) {
        showMessage(QStringLiteral("请输入 DELETE 以确认删除账号"), true);
        co_return false;
    }
    try {
        // The password as typed, as every other form sends it.
        co_await context->api.deleteAccount(QStringLiteral("DELETE"), password);
    } catch (const std::exception& e) {
        if (self) showMessage(QStringLiteral("删除失败: ") + errorDisplayText(e), true);
        // false keeps the sheet open so the user can correct the input and try again.
        co_return false;
    }
    // Signed out on this machine: the login page follows even when this page has gone meanwhile.
    context->snackBars.showMessage(QStringLiteral("账号已永久删除"), SnackBarHost::Tone::kSuccess);
    context->shell.showLoginPage();
    // true tells the sheet's handler to close it.
    co_return true;
}

void ProfilePage::showDeleteAccountDialog() {
    QPointer self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("deleteAccountDialog"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("永久删除账号"), content);
    title->setStyleSheet(themedStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: @errorText;")));
    layout->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("删除后将无法恢复聊天记录、提醒、社交内容等数据。请输入当前密码，并输入 DELETE 确认。"),
        content);
    text->setWordWrap(true);
    text->setStyleSheet(themedStyleSheet(QStringLiteral("color: @inkSecondary;")));
    layout->addWidget(text);
    // Masked entry of the current password.
    auto* password = new QLineEdit(content);
    password->setObjectName(QStringLiteral("deletePassword"));
    password->setAccessibleName(QStringLiteral("当前密码"));
    password->setPlaceholderText(QStringLiteral("当前密码"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    auto* confirm = new QLineEdit(content);
    confirm->setObjectName(QStringLiteral("deleteConfirmation"));
    confirm->setAccessibleName(QStringLiteral("输入 DELETE 确认"));
    confirm->setPlaceholderText(QStringLiteral("输入 DELETE 确认"));
    // This is only an input-method hint. Case is not enforced here, and deleteAccount ignores it
    // anyway.
    confirm->setInputMethodHints(Qt::ImhUppercaseOnly);
    layout->addWidget(confirm);
    for (QLineEdit* field : {password, confirm}) {
        // The sheet is white in either scheme; inks by palette, as a style sheet's colour would
        // halve the placeholder's.
        QPalette ink = field->palette();
        ink.setColor(QPalette::Text, ui_colors::kInk);
        ink.setColor(QPalette::PlaceholderText, ui_colors::kInkSecondary);
        field->setPalette(ink);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), content);
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setProperty("sheetButton", "plain");
    buttons->addWidget(cancel);
    auto* proceed = new QPushButton(QStringLiteral("确认删除"), content);
    proceed->setObjectName(QStringLiteral("deleteConfirm"));
    proceed->setAccessibleName(QStringLiteral("确认删除"));
    proceed->setProperty("sheetButton", "danger");
    buttons->addWidget(proceed);
    layout->addLayout(buttons);

    // A QPointer, so the captures below can see whether the sheet has already been destroyed.
    QPointer sheet = new BottomSheet(window(), content);
    sheet->setObjectName(QStringLiteral("deleteAccountSheet"));
    closeWithPage(sheet, this);
    // Cancel closes the sheet with no value.
    connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->finish(); });
    connect(proceed, &QPushButton::clicked, sheet, [self, sheet, cancel, proceed, password, confirm] {
        // A click that arrives after the page is gone does nothing.
        if (!self) return;
        // One request at a time from this sheet, which cannot be left until it is answered.
        auto guard = std::make_unique<SavingGuard>(sheet, proceed, QList<QWidget*>{cancel}, QStringLiteral("处理中..."));
        // The lambda captures nothing and takes everything as parameters, because a coroutine
        // copies its parameters into its own frame, while captures would live in the temporary
        // lambda object that is destroyed after the first suspension. The guard moves into that
        // frame, so it lasts until the request ends.
        fireAndForget([](QPointer<ProfilePage> page, QPointer<BottomSheet> dialog, std::unique_ptr<SavingGuard> guard,
                         QString typedPassword, QString typedWord) -> QCoro::Task<> {
            const bool deleted = co_await page->deleteAccount(typedPassword, typedWord.trimmed());
            // Releasing the guard unlocks the buttons before the sheet is closed or left open for
            // a retry.
            guard.reset();
            // The sheet closes only after a deletion, and with the value true.
            if (deleted && dialog) dialog->finish(true);
        }(self, sheet, std::move(guard), password->text(), confirm->text()));
    });
    sheet->open();
}
