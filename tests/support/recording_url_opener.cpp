/*
 * Records every URL before answering, so a refused or throwing open still shows up in opened.
 */
#include "support/recording_url_opener.h"

#include <stdexcept>

QCoro::Task<bool> RecordingUrlOpener::openExternal(QUrl url) {
    opened.append(url);
    if (answer == Answer::kThrows) throw std::runtime_error(error.toStdString());
    co_return answer == Answer::kOpened;
}
