#pragma once
// Opens a web address in the desktop's browser, outside the application.

#include <QCoroTask>
#include <QUrl>

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the address was handed to an outside application; false when none took it.
    // Throws when the address cannot be opened at all.
    virtual QCoro::Task<bool> openExternal(QUrl url) = 0;
};

// Hands http and https addresses to xdg-open.
class DesktopUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> openExternal(QUrl url) override;
};
