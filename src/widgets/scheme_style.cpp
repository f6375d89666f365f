/*
 * Turns style sheets that use @scheme names into concrete sheets for the light or dark scheme, and
 * keeps widgets following the application's palette. Two lazily built colour tables back
 * schemeColors, schemeColorsOf and schemeStyleSheet. A single SchemeWatch, parented to the
 * application, filters application palette changes. It calls registered reactions only when the
 * dark or light verdict flips, and drops reactions whose context object is gone.
 * setSchemeStyleSheet attaches one SchemeFollower per widget, and that follower reapplies its
 * stored sheet through whenSchemeTurns.
 */
#include "widgets/scheme_style.h"

#include "widgets/contrast.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// Made on first use: the named colours they copy are initialised in other translation units.
const SchemeColors& lightScheme() {
    // The initialiser order must match SchemeColors' declaration: dark flag, ground, surface,
    // field, fieldBorder, text, textMuted, accentText, dangerText, warningText, divider, hover,
    // chatGround.
    static const SchemeColors colors{false,
                                     ui_colors::kPageBackground,
                                     QColor(Qt::white),
                                     ui_colors::kFieldBackground,
                                     ui_colors::kFieldBorder,
                                     ui_colors::kInk,
                                     ui_colors::kInkSecondary,
                                     QColor(0x4A, 0x5C, 0xD0),
                                     ui_colors::kErrorText,
                                     QColor(0xB0, 0x5A, 0x00),
                                     ui_colors::kDivider,
                                     ui_colors::kEntryHover,
                                     ui_colors::kChatBackground};
    return colors;
}

const SchemeColors& darkScheme() {
    static const SchemeColors colors{true,
                                     ui_colors::kDarkWindow,
                                     ui_colors::kDarkButton,
                                     ui_colors::kDarkBase,
                                     QColor(0x50, 0x53, 0x5F),
                                     ui_colors::kDarkText,
                                     ui_colors::kDarkPlaceholder,
                                     QColor(0x9D, 0xAE, 0xFF),
                                     QColor(0xFF, 0x80, 0x80),
                                     ui_colors::kWarning,
                                     QColor(0x3A, 0x3D, 0x48),
                                     QColor(0x36, 0x39, 0x46),
                                     ui_colors::kDarkWindow};
    return colors;
}

// The application's palette, not the widget's: a sheet's own background sets the widget's.
bool isDark(const QWidget*) { return schemeIsDark(); }

// Watches the application for a new palette and tells those who asked when the scheme turned.
class SchemeWatch : public QObject {
public:
    static SchemeWatch& instance() {
        // The QPointer clears when the application deletes its child watch, so the next call
        // builds a new watch instead of returning a dangling reference; whenSchemeTurns calls this
        // only while an application exists.
        static QPointer<SchemeWatch> watch;
        if (!watch) watch = new SchemeWatch(QCoreApplication::instance());
        return *watch;
    }
    void add(QObject* context, std::function<void(bool)> react) {
        // Entries whose context has been destroyed are pruned on each add, so the list does not
        // fill with dead reactions.
        std::erase_if(reactions_, [](const Reaction& r) { return !r.context; });
        reactions_.push_back({context, std::move(react)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only crossings count: a new palette that stays on the same side, for example one light
        // palette replacing another, calls no reaction, because the verdict still equals dark_.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
            schemeIsDark() != dark_) {
            dark_ = schemeIsDark();
            std::erase_if(reactions_, [](const Reaction& r) { return !r.context; });
            // A copy: a reaction may ask for another one, or end its context.
            const std::vector<Reaction> now = reactions_;
            for (const Reaction& r : now)
                if (r.context) r.react(dark_);
        }
        // The event is never consumed; the application still handles it.
        return false;
    }

private:
    // dark_ starts at the current verdict, so the first palette change that keeps the scheme does
    // nothing.
    explicit SchemeWatch(QObject* app) : QObject(app), dark_(schemeIsDark()) { app->installEventFilter(this); }

    struct Reaction {
        QPointer<QObject> context;
        std::function<void(bool)> react;
    };
    std::vector<Reaction> reactions_;
    bool dark_;
};

// Takes the sheet again when the application's palette crosses from one scheme to the other.
class SchemeFollower : public QObject {
public:
    // The widget is the follower's QObject parent, so the follower dies with it; because the
    // follower is its own context, its reaction is dropped then too.
    SchemeFollower(QWidget* widget, QString sheet) : QObject(widget), sheet_(std::move(sheet)) {
        apply(widget);
        whenSchemeTurns(this, [this, widget](bool) {
            // Compares with the verdict last applied, so a follower already restyled in the new
            // scheme through setSheet is not set again.
            if (isDark(widget) != dark_) apply(widget);
        });
    }
    void setSheet(QWidget* widget, QString sheet) {
        sheet_ = std::move(sheet);
        apply(widget);
    }

private:
    void apply(QWidget* widget) {
        dark_ = isDark(widget);
        widget->setStyleSheet(schemeStyleSheet(sheet_, dark_));
    }

    QString sheet_;
    bool dark_ = false;
};

}  // namespace

// The verdict depends only on the application palette's window colour, judged by isDarkGround.
bool schemeIsDark() { return isDarkGround(QApplication::palette().color(QPalette::Window)); }

void whenSchemeTurns(QObject* context, std::function<void(bool dark)> react) {
    if (!QCoreApplication::instance()) return;
    SchemeWatch::instance().add(context, std::move(react));
}

SchemeColors schemeColors(const QColor& window) { return isDarkGround(window) ? darkScheme() : lightScheme(); }

SchemeColors schemeColorsOf(const QWidget* widget) { return isDark(widget) ? darkScheme() : lightScheme(); }

QString schemeStyleSheet(const QString& sheet, bool dark) {
    const SchemeColors& c = dark ? darkScheme() : lightScheme();
    // The array order is the replacement order, and each name is replaced as a plain substring;
    // for the same reason as the field names, @schemeTextMuted is listed before @schemeText.
    const std::pair<const char*, QColor> names[] = {
        {"@schemeGround", c.ground},         {"@schemeSurface", c.surface},       {"@schemeFieldBorder", c.fieldBorder},
        {"@schemeField", c.field},           {"@schemeTextMuted", c.textMuted},   {"@schemeText", c.text},
        {"@schemeAccentText", c.accentText}, {"@schemeDangerText", c.dangerText},
        {"@schemeWarningText", c.warningText}, {"@schemeDivider", c.divider},
        {"@schemeHover", c.hover},
    };
    QString result = sheet;
    // The longer names first: "@schemeFieldBorder" before "@schemeField".
    for (const auto& [name, color] : names) result.replace(QLatin1String(name), cssColor(color));
    // Once the scheme names are gone, themedStyleSheet resolves the palette's remaining @names.
    return themedStyleSheet(result);
}

void setSchemeStyleSheet(QWidget* widget, const QString& sheet) {
    // A widget keeps at most one follower: a repeat call swaps the sheet on the existing one, so
    // no second reaction is registered.
    for (QObject* child : widget->children())
        if (auto* follower = dynamic_cast<SchemeFollower*>(child)) {
            follower->setSheet(widget, sheet);
            return;
        }
    // The follower applies the sheet at once in its constructor and is owned by the widget.
    new SchemeFollower(widget, sheet);
}
