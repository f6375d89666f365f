/*
 * Turns the arguments of a named "/chat" push into typed chat arguments. Other names and missing
 * values give nullopt, and values of the wrong type throw.
 */
#include "app/routes.h"

#include <QMetaType>
#include <QVariant>

#include <stdexcept>

namespace {

// Only integer meta types pass. A double 3.0 or the text "3" is rejected, and chatRouteArguments
// then throws.
bool holdsInteger(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// A key absent from the map gives an invalid QVariant, so missing and null are handled the same
// way.
bool isMissing(const QVariant& value) { return !value.isValid() || value.isNull(); }

}  // namespace

std::optional<ChatRouteArguments> chatRouteArguments(const QString& name, const QVariantMap& arguments) {
    if (name != QLatin1String(kChatRoute)) return std::nullopt;
    const QVariant friendId = arguments.value(QStringLiteral("friendId"));
    const QVariant friendName = arguments.value(QStringLiteral("friendName"));
    // A missing value means no chat route, not an error.
    if (isMissing(friendId) || isMissing(friendName)) return std::nullopt;
    if (!holdsInteger(friendId)) throw std::invalid_argument("friendId is not an integer");
    if (friendName.metaType().id() != QMetaType::QString) throw std::invalid_argument("friendName is not a text");
    return ChatRouteArguments{friendId.toLongLong(), friendName.toString()};
}
