#pragma once
// A URL opener that records what it was asked to open and answers as the test says.

#include "platform/url_opener.h"

#include <QList>
#include <QString>

class RecordingUrlOpener : public UrlOpener {
public:
    enum class Answer { kOpened, kRefused, kThrows };

    QCoro::Task<bool> openExternal(QUrl url) override;

    Answer answer = Answer::kOpened;
    QString error = QStringLiteral("no browser");
    QList<QUrl> opened;
};
