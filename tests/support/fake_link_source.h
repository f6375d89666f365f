#pragma once
// A link source that tests feed: a start link and later links or errors.

#include "platform/link_intake.h"

class FakeLinkSource : public LinkSource {
    Q_OBJECT
public:
    using LinkSource::LinkSource;
    std::optional<QString> initialLink;
    std::optional<QString> takeInitialLink() override { return std::exchange(initialLink, std::nullopt); }
    void send(const QString& link) { Q_EMIT linkReceived(link); }
    void fail(const QString& error) { Q_EMIT errorOccurred(error); }
};
