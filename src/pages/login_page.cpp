/*
 * Builds the sign-in page: a scrolling, centred column with the app icon, a title, a slogan and a
 * white card holding the user name and password fields, a sign-in button with a spinner inside it,
 * and buttons that push the reset-password and registration pages. The page paints its own
 * diagonal gradient, and FadeInCover fades the whole column in over that same gradient. The button
 * click and Enter in the password field both start the login coroutine, which is kept to one at a
 * time by loading_. After its await it touches the page only through a QPointer check, since the
 * page can be gone by then.
 */
#include "pages/login_page.h"

#include "async/async.h"
#include "pages/account/register_page.h"
#include "pages/account/reset_password_page.h"
#include "pages/page_context.h"
#include "services/api/api_service.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/fade_in_cover.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {

// A cubic Bézier from (0,0) to (1,1) whose first control point is (0.42, 0) and whose second sits
// on the end point: the fade starts slowly and speeds up towards the end.
QEasingCurve easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

// The label is both the placeholder and the accessible name, so a screen reader announces the same
// text the user sees; the icon sits as a leading action inside the field.
QLineEdit* makeField(QWidget* parent, const QString& objectName, const QString& label, const QIcon& icon) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    field->setMinimumHeight(50);
    field->addAction(icon, QLineEdit::LeadingPosition);
    ChineseTextSelectionControls::install(field);
    // The card is white in either scheme; inks by palette, as a style sheet's colour would
    // halve the placeholder's.
    QPalette ink = field->palette();
    ink.setColor(QPalette::Text, ui_colors::kInk);
    ink.setColor(QPalette::PlaceholderText, ui_colors::kInkSecondary);
    field->setPalette(ink);
    return field;
}

// The "textButton" property is what the page's style sheet selector QPushButton[textButton="true"]
// matches; without it the button keeps the default button look instead of the flat accent-coloured
// link style.
QPushButton* makeTextButton(QWidget* parent, const QString& objectName, const QString& label) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("textButton", true);
    return button;
}

}  // namespace

LoginPage::LoginPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("loginPage"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // On the scroll area, not on the page: a widget's own sheet is applied again to everything
    // under it each time the widget changes parent, as the page does when it goes on the stack.
    scroll->setStyleSheet(themedStyleSheet(
        QStringLiteral("QScrollArea, #loginColumnHost { background: transparent; }"
                       "#loginCard { background: white; border-radius: 20px; }"
                       "#loginTitle { color: white; font-size: 32px; font-weight: bold; }"
                       "#loginSlogan { color: white; font-size: 16px; }"
                       "QLineEdit { background: @fieldBackground; border: 1px solid @fieldBorder; border-radius: 12px;"
                       "  padding: 0 8px; font-size: 15px; }"
                       "QLineEdit:focus { border: 2px solid @accent; }"
                       "#loginButton { background: @accentFill; color: white; border: none; border-radius: 12px;"
                       "  font-size: 16px; font-weight: bold; }"
                       "#loginButton:disabled { background: @loginButtonDisabled; }"
                       "QPushButton[textButton=\"true\"] { color: @accentFill; border: none; background: transparent;"
                       "  padding: 4px 6px; }"
                       "#noAccountLabel { color: @inkSecondary; }")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Created without a parent because setWidget hands it to the scroll area; the style sheet
    // makes it transparent so the page's gradient shows through.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("loginColumnHost"));
    scroll->setWidget(host);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(24, 24, 24, 24);

    auto* column = new QWidget(host);
    column->setObjectName(QStringLiteral("loginColumn"));
    // The column is capped at 420 px and centred both ways: for a 1000 px wide window the host's
    // 24 px margins leave 952 px, and the column takes 420 of them in the middle, while the
    // stretches above and below centre it vertically.
    column->setMaximumWidth(420);
    hostLayout->addStretch();
    hostLayout->addWidget(column, 0, Qt::AlignHCenter);
    hostLayout->addStretch();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* icon = new QLabel(column);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(icons::application(100).pixmap(100, 100));
    icon->setFixedSize(100, 100);
    // Parented to the icon, and setGraphicsEffect gives the icon ownership as well; the glow falls
    // 10 px below the icon with a 20 px blur.
    auto* glow = new QGraphicsDropShadowEffect(icon);
    glow->setColor(ui_colors::kAccentGlow);
    glow->setBlurRadius(20);
    glow->setOffset(0, 10);
    icon->setGraphicsEffect(glow);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    auto* title = new QLabel(QStringLiteral("Tovimo"), column);
    title->setObjectName(QStringLiteral("loginTitle"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto* slogan = new QLabel(QStringLiteral("对话记录、提醒计划、密友协作"), column);
    slogan->setObjectName(QStringLiteral("loginSlogan"));
    layout->addWidget(slogan, 0, Qt::AlignHCenter);
    layout->addSpacing(40);

    auto* card = new QWidget(column);
    card->setObjectName(QStringLiteral("loginCard"));
    // A plain QWidget paints no style-sheet background without this attribute, so the card would
    // stay see-through instead of white with rounded corners.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMinimumWidth(300);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 16);
    cardLayout->setSpacing(16);

    username_ = makeField(card, QStringLiteral("username_field"), QStringLiteral("用户名"),
                          icons::personOutline(ui_colors::kFieldIcon));
    password_ = makeField(card, QStringLiteral("password_field"), QStringLiteral("密码"),
                          icons::lockOutline(ui_colors::kFieldIcon));
    // Starts with an empty icon; the call to setPasswordHidden(true) just below fills in the icon
    // and text. It must come after this line, because setPasswordHidden dereferences
    // togglePassword_.
    togglePassword_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
    togglePassword_->setObjectName(QStringLiteral("togglePasswordVisibility"));
    // Each trigger flips the current state, so the action toggles between hidden and shown.
    connect(togglePassword_, &QAction::triggered, this, [this] { setPasswordHidden(!hidePassword_); });
    setPasswordHidden(true);
    cardLayout->addWidget(username_);
    cardLayout->addWidget(password_);

    loginButton_ = new QPushButton(QStringLiteral("登录"), card);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setAccessibleName(QStringLiteral("登录"));
    loginButton_->setFixedHeight(50);
    loginButton_->setCursor(Qt::PointingHandCursor);
    // A layout inside the button centres the spinner over it; setLoading clears the button text so
    // the spinner is all that shows while signing in.
    auto* buttonLayout = new QHBoxLayout(loginButton_);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    loginSpinner_ = new ProgressRing(Qt::white, loginButton_);
    loginSpinner_->setObjectName(QStringLiteral("loginSpinner"));
    loginSpinner_->setFixedSize(24, 24);
    loginSpinner_->hide();
    buttonLayout->addWidget(loginSpinner_, 0, Qt::AlignCenter);
    // The loading_ check keeps a second login from starting while one is in flight, on top of the
    // button being disabled in setLoading.
    connect(loginButton_, &QPushButton::clicked, this, [this] {
        if (!loading_) fireAndForget(login());
    });
    // Enter in the password field signs in too, as on any desktop form.
    connect(password_, &QLineEdit::returnPressed, loginButton_, &QPushButton::click);
    cardLayout->addWidget(loginButton_);

    auto* forgot = makeTextButton(card, QStringLiteral("forgotPasswordButton"), QStringLiteral("找回密码"));
    // Each click pushes a newly constructed page; the push's result is discarded.
    connect(forgot, &QPushButton::clicked, this,
            [this] { (void)context_.navigator.push(new ResetPasswordPage(context_)); });
    cardLayout->addWidget(forgot, 0, Qt::AlignRight);

    auto* registerRow = new QHBoxLayout;
    registerRow->addStretch();
    auto* noAccount = new QLabel(QStringLiteral("还没有账号？"), card);
    noAccount->setObjectName(QStringLiteral("noAccountLabel"));
    registerRow->addWidget(noAccount);
    auto* registerButton = makeTextButton(card, QStringLiteral("registerButton"), QStringLiteral("立即注册"));
    connect(registerButton, &QPushButton::clicked, this,
            [this] { (void)context_.navigator.push(new RegisterPage(context_)); });
    registerRow->addWidget(registerButton);
    registerRow->addStretch();
    cardLayout->addLayout(registerRow);
    layout->addWidget(card);

    // Made last, so that it lies over the form. The column fades in as one picture over the
    // page's background: no relayout and repaint of every field at every frame.
    FadeInCover::fadeIn(this, column, 800, easeIn(),
                        [this](QPainter& painter, const QRect&) { paintBackground(painter); });
}

// Fills the whole page with the same routine the fade cover paints with, so the cover's first
// frame matches what lies under it.
void LoginPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter);
}

// The gradient is rebuilt from rect() on every call, so it follows the page's current size after a
// resize.
void LoginPage::paintBackground(QPainter& painter) const {
    painter.fillRect(rect(), diagonalGradient(rect(), brand::kSeed, brand::kSeedEnd));
}

// Keeps the flag, the echo mode, the icon and the action's text and tooltip in step. The label
// names what a click will do: while hidden it reads as "show password", while shown as "hide
// password".
void LoginPage::setPasswordHidden(bool hidden) {
    hidePassword_ = hidden;
    password_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    togglePassword_->setIcon(icons::eye(ui_colors::kFieldIcon, !hidden));
    const QString label = hidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码");
    togglePassword_->setText(label);
    togglePassword_->setToolTip(label);
}

// While loading, the button is disabled and its text is emptied, leaving only the spinner visible;
// clearing restores the sign-in text.
void LoginPage::setLoading(bool loading) {
    loading_ = loading;
    loginButton_->setEnabled(!loading);
    loginButton_->setText(loading ? QString() : QStringLiteral("登录"));
    loginSpinner_->setVisible(loading);
}

QCoro::Task<> LoginPage::login() {
    // The empty check is made on the raw text; with either field empty the user gets a message and
    // no loading state or request starts.
    if (username_->text().isEmpty() || password_->text().isEmpty()) {
        context_.snackBars.showMessage(QStringLiteral("请输入用户名和密码"));
        co_return;
    }
    // Once the coroutine resumes after the await, the page may have been destroyed, for example by
    // navigating away; every later use of this is gated on self.
    QPointer self(this);
    setLoading(true);
    // context_ is a reference member of the page, so reading it after the page is gone would be
    // invalid; copying its address before the await keeps the services reachable whatever happens
    // to the page.
    PageContext* context = &context_;
    try {
        // The user name is trimmed before sending while the password goes as typed; both are read
        // before the coroutine suspends.
        User user = co_await context->api.login(username_->text().trimmed(), password_->text());
        // The shell makes the home page the only page, which can destroy this page, so the final
        // setLoading checks self again rather than assuming the page survived.
        if (self) context->shell.userSignedIn(std::move(user), this);
    } catch (const std::exception& e) {
        if (self) context->snackBars.showMessage(QStringLiteral("登录失败: ") + errorDisplayText(e));
    }
    // Reached on both success and failure, so the button and spinner are always restored if the
    // page still exists.
    if (self) setLoading(false);
}
