#pragma once
// The colour dialog: swatch sets in tabs (primary, accent, both; black and white on demand), the
// shades of the chosen swatch, and a hue wheel. Each pick becomes the dialog's colour.

#include "platform/color_picker.h"
#include "widgets/desktop_pickers.h"

#include <QColor>
#include <QDialog>

class QLabel;
class QHBoxLayout;

class ColorPickerDialog : public QDialog {
    Q_OBJECT
public:
    ColorPickerDialog(const ColorPickerRequest& request, QWidget* parent = nullptr);

    QColor currentColor() const { return current_; }
    void setCurrentColor(const QColor& color);

    // The primary and accent swatches of the set.
    static QList<QColor> primarySwatches();
    static QList<QColor> accentSwatches();

private:
    void showShades(const QColor& base);

    QColor current_;
    QLabel* preview_ = nullptr;
    QHBoxLayout* shades_ = nullptr;
};

// Opens the dialog window-modal with open() and waits for it.
class DialogColorPicker : public ColorPicker {
public:
    explicit DialogColorPicker(DialogParent parent = {});
    QCoro::Task<std::optional<quint32>> pickColor(ColorPickerRequest request) override;

private:
    DialogParent parent_;
};
