#pragma once
// A colour picker that answers what the test put in and remembers what it was asked.

#include "platform/color_picker.h"

#include <QList>

class FakeColorPicker : public ColorPicker {
public:
    QCoro::Task<std::optional<quint32>> pickColor(ColorPickerRequest request) override;

    // The next answer: a colour, or nullopt for a cancelled dialog.
    std::optional<quint32> answer;
    QList<ColorPickerRequest> requests;
};
