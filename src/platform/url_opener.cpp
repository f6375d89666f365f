#include "platform/url_opener.h"

#include <QProcess>

#include <stdexcept>

QCoro::Task<bool> DesktopUrlOpener::openExternal(QUrl url) {
    // Only web pages leave the application; anything else is refused before a process starts.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw std::invalid_argument("not a web address: " + url.toDisplayString().toStdString());
    co_return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
