#include "services/api/api_support.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QtConcurrentRun>

namespace {

struct EncodedBody {
    QByteArray body;
    QString error;  // why the file could not be read; empty on success
};

EncodedBody encode(const QString& path, const QByteArray& fileKey, const QByteArray& restOfObject) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
    EncodedBody out;
    const qint64 size = file.size();
    out.body.reserve(qsizetype(fileKey.size() + (size + 2) / 3 * 4 + restOfObject.size() + 8));
    out.body += "{\"" + fileKey + "\":\"";
    // Only whole groups of three bytes are encoded per piece, so the pieces join into one
    // valid Base64 text whatever sizes the reads return.
    constexpr qint64 kChunk = 3 * 256 * 1024;
    QByteArray pending;
    while (true) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty()) break;
        pending += chunk;
        const qsizetype whole = pending.size() - pending.size() % 3;
        out.body += pending.left(whole).toBase64();
        pending.remove(0, whole);
    }
    out.body += pending.toBase64();
    if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
    out.body += '"';
    out.body += restOfObject;
    out.body += '}';
    return out;
}

}  // namespace

QCoro::Task<QByteArray> encodeFileBody(QString path, QString fileKey, Json fields) {
    // The other members, as the tail of the object: ,"key":value...
    QByteArray rest;
    for (const auto& [key, value] : fields.items())
        rest += ',' + json::dumpUtf8(Json(key)) + ':' + json::dumpUtf8(value);

    // Kept in a variable before it is awaited: awaiting the call's temporary directly corrupted
    // the heap in GCC 12 builds.
    QFuture<EncodedBody> future =
        QtConcurrent::run([path, key = fileKey.toUtf8(), rest] { return encode(path, key, rest); });
    const EncodedBody encoded = co_await future;
    if (!encoded.error.isEmpty()) throw ApiError::network(encoded.error, false);
    co_return encoded.body;
}
