/*
 * Implements a colour dialog and an asynchronous picker that shows it. The dialog keeps one
 * current colour with a preview. Swatches from the requested sets, the shade row, and a hue and
 * saturation wheel each call setCurrentColor; only set swatches rebuild the shade row.
 * DialogColorPicker opens the dialog and waits for its finished signal. It returns the colour as a
 * 24-bit RGB value, or nothing when the dialog is cancelled or gone.
 */
#include "widgets/color_picker_dialog.h"
#include "async/owned_wait.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtMath>

#include <qcorosignal.h>

namespace {

QPushButton* makeSwatch(const QColor& color, QWidget* parent) {
    auto* swatch = new QPushButton(parent);
    // The name is the colour without '#', upper-cased: #1a2b3c becomes swatch_1A2B3C. The style's
    // %1 is filled after themedStyleSheet, with the colour's #rrggbb name. A 34 px square with a
    // 17 px radius draws as a circle.
    swatch->setObjectName(QStringLiteral("swatch_") + color.name().mid(1).toUpper());
    swatch->setAccessibleName(color.name().toUpper());
    swatch->setToolTip(color.name().toUpper());
    swatch->setFixedSize(34, 34);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setStyleSheet(
        themedStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid @outline; border-radius: 17px; }"
                           "QPushButton:focus { border: 2px solid @ink; }"))
            .arg(color.name()));
    return swatch;
}

// A hue and saturation disc; a click picks the colour under the pointer at full value.
class HueWheel : public QWidget {
public:
    std::function<void(QColor)> onPick;
    explicit HueWheel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("colorWheel"));
        setAccessibleName(QStringLiteral("色轮"));
        setMinimumSize(200, 200);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = square();
        QConicalGradient hues(disc.center(), 0);
        // Seven stops for six hues: i % 6 makes the stop at 1.0 hue 0 again, like the stop at 0,
        // so the ring closes without a seam.
        for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1, 1));
        p.setPen(Qt::NoPen);
        p.setBrush(hues);
        p.drawEllipse(disc);
        // The overlay fades from white at the centre to kClearWhite at the rim, so colours pale
        // toward the centre, as saturation does in pick.
        QRadialGradient white(disc.center(), disc.width() / 2);
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, ui_colors::kClearWhite);
        p.setBrush(white);
        p.drawEllipse(disc);
    }
    void mousePressEvent(QMouseEvent* event) override { pick(event->position()); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) pick(event->position());
    }

private:
    QRectF square() const {
        // Takes the largest square that fits, 4 px in from each side of the shorter edge, centred.
        const qreal side = qMin(width(), height()) - 8;
        return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
    }
    void pick(const QPointF& at) {
        const QRectF disc = square();
        const QPointF d = at - disc.center();
        const qreal radius = disc.width() / 2;
        // The distance from the centre as a fraction of the radius, capped at 1, becomes
        // saturation, so clicks outside the disc take the rim's value.
        const qreal distance = qMin(qSqrt(d.x() * d.x() + d.y() * d.y()) / radius, 1.0);
        // y is negated because screen y grows downward, so angles rise counter-clockwise. Example:
        // straight above the centre gives atan2(r, 0) = π/2, hue 0.25; straight below gives -0.25,
        // moved to 0.75.
        qreal hue = qAtan2(-d.y(), d.x()) / (2 * M_PI);
        if (hue < 0) hue += 1;
        if (onPick) onPick(QColor::fromHsvF(float(hue), float(distance), 1));
    }
};

}  // namespace

QList<QColor> ColorPickerDialog::primarySwatches() {
    // Built once on the first call; every call returns that list.
    static const QList<QColor> colors = {0xF44336, 0xE91E63, 0x9C27B0, 0x673AB7, 0x3F51B5, 0x2196F3, 0x03A9F4,
                                         0x00BCD4, 0x009688, 0x4CAF50, 0x8BC34A, 0xCDDC39, 0xFFEB3B, 0xFFC107,
                                         0xFF9800, 0xFF5722, 0x795548, 0x9E9E9E, 0x607D8B};
    return colors;
}

QList<QColor> ColorPickerDialog::accentSwatches() {
    static const QList<QColor> colors = {0xFF5252, 0xFF4081, 0xE040FB, 0x7C4DFF, 0x536DFE, 0x448AFF,
                                         0x40C4FF, 0x18FFFF, 0x64FFDA, 0x69F0AE, 0xB2FF59, 0xEEFF41,
                                         0xFFFF00, 0xFFD740, 0xFFAB40, 0xFF6E40};
    return colors;
}

ColorPickerDialog::ColorPickerDialog(const ColorPickerRequest& request, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("colorPickerDialog"));
    setWindowTitle(request.title);
    setAccessibleName(request.title);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(request.title, this);
    title->setObjectName(QStringLiteral("colorPickerTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    layout->addWidget(title);
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("colorPreview"));
    preview_->setFixedHeight(36);
    layout->addWidget(preview_);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("colorPickerTabs"));
    // Each set gets its own page, which addTab takes over, with six swatches to a row, so the 19
    // primaries fill three rows and one more. A click makes the swatch current and shows its
    // shades.
    auto addSet = [&](const QString& name, const QList<QColor>& colors) {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        grid->setSpacing(8);
        for (int i = 0; i < colors.size(); ++i) {
            QPushButton* swatch = makeSwatch(colors[i], page);
            connect(swatch, &QPushButton::clicked, this, [this, color = colors[i]] {
                setCurrentColor(color);
                showShades(color);
            });
            grid->addWidget(swatch, i / 6, i % 6);
        }
        tabs->addTab(page, name);
    };
    auto* setsPage = new QWidget;
    auto* setsLayout = new QVBoxLayout(setsPage);
    auto* heading = new QLabel(request.heading, setsPage);
    heading->setObjectName(QStringLiteral("colorPickerHeading"));
    setsLayout->addWidget(heading);
    setsLayout->addWidget(tabs);
    auto* shadeHeading = new QLabel(request.shadeHeading, setsPage);
    shadeHeading->setObjectName(QStringLiteral("colorShadeHeading"));
    setsLayout->addWidget(shadeHeading);
    shades_ = new QHBoxLayout;
    shades_->setSpacing(6);
    setsLayout->addLayout(shades_);
    // Only the requested sets appear, in this order; the third joins both lists.
    if (request.primarySwatches) addSet(QStringLiteral("主色"), primarySwatches());
    if (request.accentSwatches) addSet(QStringLiteral("强调色"), accentSwatches());
    if (request.bothSwatches) addSet(QStringLiteral("全部"), primarySwatches() + accentSwatches());
    if (request.blackAndWhite) addSet(QStringLiteral("黑白"), {Qt::black, Qt::white});

    auto* modes = new QTabWidget(this);
    modes->setObjectName(QStringLiteral("colorPickerModes"));
    modes->addTab(setsPage, request.heading);
    auto* wheel = new HueWheel(this);
    // A wheel pick changes the colour but leaves the shade row as it was.
    wheel->onPick = [this](QColor color) { setCurrentColor(color); };
    modes->addTab(wheel, request.wheelHeading);
    layout->addWidget(modes, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(request.cancelLabel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("colorPickerCancel"));
    QPushButton* confirm = buttons->addButton(request.confirmLabel, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("colorPickerConfirm"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // fromRgb ignores any alpha in start; the first shade row is built from that colour.
    setCurrentColor(QColor::fromRgb(request.start));
    showShades(current_);
}

void ColorPickerDialog::setCurrentColor(const QColor& color) {
    current_ = color;
    preview_->setStyleSheet(
        themedStyleSheet(QStringLiteral("background: %1; border: 1px solid @outline; border-radius: 8px;"))
            .arg(color.name()));
    preview_->setAccessibleName(color.name().toUpper());
}

void ColorPickerDialog::showShades(const QColor& base) {
    // Empties the row, including the previous stretch, whose widget is null, before adding new
    // swatches.
    while (QLayoutItem* item = shades_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int factor : {160, 130, 100, 80, 60}) {
        // Factors of 100 or more lighten, and 100 returns the base itself. Below 100, darker takes
        // the inverse: 80 gives darker(125), and 60 gives darker(166) by integer division.
        const QColor shade = factor >= 100 ? base.lighter(factor) : base.darker(10000 / factor);
        QPushButton* swatch = makeSwatch(shade, this);
        connect(swatch, &QPushButton::clicked, this, [this, shade] { setCurrentColor(shade); });
        shades_->addWidget(swatch);
    }
    shades_->addStretch();
}

DialogColorPicker::DialogColorPicker(DialogParent parent) : parent_(std::move(parent)) {}

QCoro::Task<std::optional<quint32>> DialogColorPicker::pickColor(ColorPickerRequest request) {
    // Without a parent callback, the active window, possibly null, is the parent.
    QWidget* parent = parent_ ? parent_() : QApplication::activeWindow();
    // QPointer turns null if the dialog, deleted on close, is gone when the wait resumes; the
    // check below relies on that.
    QPointer dialog = new ColorPickerDialog(request, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // open() returns at once; the coroutine resumes on finished with its result code.
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
    // The mask keeps red, green and blue as 0xRRGGBB and drops the alpha byte.
    co_return dialog->currentColor().rgb() & 0xFFFFFF;
}
