/*
 * Records each colour request and answers with whatever answer the test set.
 */
#include "support/fake_color_picker.h"

QCoro::Task<std::optional<quint32>> FakeColorPicker::pickColor(ColorPickerRequest request) {
    requests.append(request);
    co_return answer;
}
