/*
 * Sets the application's name, Chinese locale, Qt's own translations, font, starting light palette
 * and style. shellPalette builds the light and dark palettes. ShellBrightness blends the
 * application palette from the current colours to the target one whenever the portal reports a new
 * preference. followDesktopBrightness waits for the window's first frame before it creates the
 * portal and the ShellBrightness, which both live under the window.
 */
#include "app/app_shell.h"

#include "app/first_frame.h"
#include "async/async.h"
#include "platform/color_scheme_portal.h"
#include "widgets/app_style.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <QVariantAnimation>
#include <QWidget>

void applyApplicationShell(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Tovimo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tovimo"));
    QApplication::setOrganizationName(QStringLiteral("Tovimo"));

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The translator is parented to the app, so it lives as long as the app. If no qtbase file for
    // zh_CN is found, it is never installed and Qt's dialogs keep their built-in texts.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    applyApplicationFont();

    // Always starts light. ShellBrightness switches to dark only once the portal reports it.
    QApplication::setPalette(shellPalette(false));
    applyApplicationStyle(false);
}

namespace {
// Qt's own light grey, of the light scheme's window and buttons.
const QColor kLightGrey(0xEF, 0xEF, 0xEF);
}  // namespace

QPalette shellPalette(bool dark) {
    // Both made from our own colours: a default QPalette is a copy of the application's current
    // one, which would keep the light scheme dark once the dark one was set.
    QPalette palette =
        dark ? QPalette(ui_colors::kDarkButton, ui_colors::kDarkWindow) : QPalette(kLightGrey, kLightGrey);
    // The two-colour QPalette constructor derives the other roles from the button and window
    // colours. The dark scheme overrides the text and base roles explicitly, while the light
    // scheme keeps the derived ones except the placeholder.
    if (dark) {
        palette.setColor(QPalette::WindowText, ui_colors::kDarkText);
        palette.setColor(QPalette::Text, ui_colors::kDarkText);
        palette.setColor(QPalette::ButtonText, ui_colors::kDarkText);
        palette.setColor(QPalette::Base, ui_colors::kDarkBase);
        palette.setColor(QPalette::AlternateBase, ui_colors::kDarkButton);
        palette.setColor(QPalette::PlaceholderText, ui_colors::kDarkPlaceholder);
    } else {
        // Qt's own is the text at half strength, below 4.5:1 on white.
        palette.setColor(QPalette::PlaceholderText, ui_colors::kInkSecondary);
    }
    // Deep enough in both schemes that white reads on it: a default button's text is on it.
    palette.setColor(QPalette::Highlight, ui_colors::kAccentFill);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // lighter(140) makes the link colour 40 % brighter, so it stands out on the dark window.
    palette.setColor(QPalette::Link, dark ? brand::kSeed.lighter(140) : brand::kSeed);
    return palette;
}

namespace {
// Linear blend per channel, alpha included: t = 0 gives a and t = 1 gives b. Black and white at t
// = 0.5 give (0.5, 0.5, 0.5).
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

// The animation runs from 0 to 1 over 200 ms. Each frame mixes every role of every colour group
// between from_ and to_. When it finishes, to_ is set exactly, so the final palette never keeps a
// frame's rounding. The first follow() with dark_ still false does nothing when the desktop
// prefers light.
ShellBrightness::ShellBrightness(ColorSchemePortal& portal, QObject* parent) : QObject(parent) {
    blend_ = new QVariantAnimation(this);
    blend_->setDuration(200);
    blend_->setStartValue(0.0);
    blend_->setEndValue(1.0);
    connect(blend_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        QPalette palette = to_;
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = QPalette::ColorGroup(group);
                const auto r = QPalette::ColorRole(role);
                palette.setColor(g, r, mix(from_.color(g, r), to_.color(g, r), t));
            }
        QApplication::setPalette(palette);
    });
    connect(blend_, &QVariantAnimation::finished, this, [this] { QApplication::setPalette(to_); });
    connect(&portal, &ColorSchemePortal::prefersDarkChanged, this, &ShellBrightness::follow);
    follow(portal.prefersDark());
}

void ShellBrightness::follow(bool dark) {
    // The call returns only when the brightness is already current and no blend is running. A
    // change during a blend restarts it from the live, half-mixed palette taken below, so
    // reversing mid-way never jumps.
    if (dark == dark_ && blend_->state() != QAbstractAnimation::Running) return;
    dark_ = dark;
    from_ = QApplication::palette();
    to_ = shellPalette(dark);
    // The style switches at once; only the palette is blended.
    applyApplicationStyle(dark);
    blend_->stop();
    blend_->start();
}

void followDesktopBrightness(QWidget& window) {
    // The portal is parented to the window and ShellBrightness to the portal, so both end with the
    // window. The window is also the context of the wait, so a window destroyed earlier never gets
    // the step.
    afterFirstFrame(&window, &window, [&window] {
        auto* portal = new ColorSchemePortal(QDBusConnection::sessionBus(), &window);
        new ShellBrightness(*portal, portal);
        fireAndForget(portal->start());
    });
}
