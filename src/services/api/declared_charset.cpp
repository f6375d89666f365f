/*
 * Splits the content type at its first semicolon into the media type and its parameters, and takes
 * the last charset parameter it finds. With a charset, it decodes through QStringDecoder; without
 * one, the media type alone picks the encoding.
 */
#include "services/api/declared_charset.h"

#include <QByteArrayList>
#include <QStringDecoder>

QString decodeByDeclaredCharset(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    QByteArray type = contentType;
    const qsizetype semicolon = contentType.indexOf(';');
    if (semicolon >= 0) {
        type = contentType.left(semicolon);
        for (QByteArray param : contentType.mid(semicolon + 1).split(';')) {
            param = param.trimmed();
            if (param.toLower().startsWith("charset=")) {
                // mid(8) skips the eight characters of "charset=". Example: 'text/plain;
                // Charset="gbk"' gives gbk once the quotes are stripped.
                charset = param.mid(8).trimmed();
                // The size check keeps a lone '"' from counting as both the opening and the
                // closing quote.
                if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                    charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    type = type.trimmed().toLower();
    if (charset.isEmpty()) return type == "application/json" ? QString::fromUtf8(body) : QString::fromLatin1(body);
    QStringDecoder decoder(charset.constData());
    // A name QStringDecoder does not know gives an invalid decoder, and the body is then read as
    // UTF-8 whatever the type.
    if (!decoder.isValid()) return QString::fromUtf8(body);
    return decoder.decode(body);
}
