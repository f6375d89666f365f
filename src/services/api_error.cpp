#include "services/api_error.h"

QString errorDisplayText(const std::exception& e) {
    if (auto* api = dynamic_cast<const ApiError*>(&e)) return api->displayText();
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}
