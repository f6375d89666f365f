#pragma once
// Choosing a colour in a dialog of its own. Colours travel as 0xRRGGBB, opaque.

#include <QCoroTask>
#include <QString>

#include <optional>

struct ColorPickerRequest {
    QString title;
    quint32 start = 0xFFFFFF;  // the dialog's colour until the user picks one
    // The swatch sets offered, and the texts of the picker's parts.
    bool primarySwatches = true;
    bool accentSwatches = true;
    bool bothSwatches = true;
    bool blackAndWhite = false;
    QString heading;       // above the swatches
    QString shadeHeading;  // above the shades of the chosen swatch
    QString wheelHeading;  // the free colour wheel
    QString cancelLabel = QStringLiteral("取消");
    QString confirmLabel = QStringLiteral("确认");
};

class ColorPicker {
public:
    virtual ~ColorPicker() = default;
    // The colour confirmed (the start colour when none was picked); nullopt when cancelled.
    virtual QCoro::Task<std::optional<quint32>> pickColor(ColorPickerRequest request) = 0;
};
