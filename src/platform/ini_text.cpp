#include "platform/ini_text.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>

namespace ini_text {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void appendLowerHex(QByteArray& out, uint value) {
    out += "\\x";
    out += QByteArray::number(value, 16);
}

// Letters, digits, "_-." stay; "/" becomes "\"; anything else is %XX or %UXXXX.
void appendKey(QByteArray& out, QStringView key) {
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += kUpperHex[(c >> shift) & 15];
        }
    }
}

// One value as text: escapes, UTF-8 for the rest, quoted when a separator or an outer blank
// would change how it reads. Runs of plain characters are copied whole; that is the speed.
void appendText(QByteArray& out, QStringView text) {
    const bool binary =
        text.startsWith(u"@ByteArray(") || text.startsWith(u"@Variant(") || text.startsWith(u"@DateTime(");
    // A text with broken surrogates goes through one encoder a character at a time, as in
    // QSettings, so that what they turn into (or drop) matches.
    const bool exact = !text.isValidUtf16();
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    out.reserve(start + text.size() + text.size() / 2 + 2);
    bool quote = false;
    bool hexFollows = false;  // a hex digit right after \x.. or \0 would be read as part of it
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=') quote = true;
        if (hexFollows && isHexDigit(c)) {
            appendLowerHex(out, c);
            ++i;
            continue;
        }
        hexFollows = false;
        const bool plain = c >= 0x20 && c != '"' && c != '\\' && (!binary || c < 0x7F);
        if (plain && exact) {
            out += utf8(text.sliced(i, 1));
            ++i;
        } else if (plain && c < 0x80) {
            qsizetype j = i;
            while (j < n) {
                const char16_t d = text[j].unicode();
                if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
                if (d == ';' || d == ',' || d == '=') quote = true;
                ++j;
            }
            const qsizetype at = out.size();
            out.resize(at + (j - i));
            char* to = out.data() + at;
            for (; i < j; ++i) *to++ = char(text[i].unicode());
        } else if (plain) {
            qsizetype j = i;
            while (j < n && text[j].unicode() >= 0x80) ++j;
            out += utf8(text.sliced(i, j - i));
            i = j;
        } else {
            switch (c) {
                case 0:
                    out += "\\0";
                    hexFollows = true;
                    break;
                case '\a':
                    out += "\\a";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\v':
                    out += "\\v";
                    break;
                case '"':
                case '\\':
                    out += '\\';
                    out += char(c);
                    break;
                default:
                    appendLowerHex(out, c);
                    hexFollows = true;
            }
            ++i;
        }
    }
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString streamed(const QVariant& value, const char* prefix, QDataStream::Version version) {
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(version);
        stream << value;
    }
    return QLatin1StringView(prefix) + QLatin1StringView(bytes) + u')';
}

// A value as the text QSettings keeps it as: "@" marks the typed forms, so a text that starts
// with one has it doubled.
QString textOf(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            return QStringLiteral("@Invalid()");
        case QMetaType::QByteArray:
            return QLatin1StringView("@ByteArray(") + QLatin1StringView(value.toByteArray()) + u')';
        case QMetaType::QKeySequence:
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double: {
            const QString text = value.toString();
            if (text.contains(QChar::Null)) return QStringLiteral("@String(") + text + u')';
            return text.startsWith(u'@') ? u'@' + text : text;
        }
        case QMetaType::QRect: {
            const QRect r = value.toRect();
            return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
        }
        case QMetaType::QSize: {
            const QSize s = value.toSize();
            return QString::asprintf("@Size(%d %d)", s.width(), s.height());
        }
        case QMetaType::QPoint: {
            const QPoint p = value.toPoint();
            return QString::asprintf("@Point(%d %d)", p.x(), p.y());
        }
        case QMetaType::QDateTime:
            return streamed(value, "@DateTime(", QDataStream::Qt_5_6);
        default:
            return streamed(value, "@Variant(", QDataStream::Qt_4_0);
    }
}

void appendValue(QByteArray& out, const QVariant& value) {
    const int type = value.metaType().id();
    if (type == QMetaType::QString) {
        const QString text = value.toString();
        // The common case, without a copy.
        if (!text.startsWith(u'@') && !text.contains(QChar::Null)) return appendText(out, text);
    }
    const bool list = type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) return appendText(out, textOf(value));
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        appendText(out, textOf(items[i]));
    }
}

}  // namespace

QByteArray encode(const QMap<QString, QVariant>& values) {
    // Sections in name order, the keys without a group ("General") first.
    QMap<QString, QList<std::pair<QString, const QVariant*>>> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        sections[section].append({key, &it.value()});
    }
    QByteArray out;
    qsizetype size = 0;
    for (const QVariant& v : values)
        if (v.metaType().id() == QMetaType::QString) size += v.toString().size();
    out.reserve(size + size / 2 + values.size() * 32 + 64);
    bool first = true;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        QByteArray name;
        appendKey(name, it.key());
        if (!first) out += '\n';
        first = false;
        if (name.isEmpty())
            out += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + name + ']';
        out += '\n';
        QList<std::pair<QString, const QVariant*>> keys = it.value();
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, value] : keys) {
            appendKey(out, key);
            out += '=';
            appendValue(out, *value);
            out += '\n';
        }
    }
    return out;
}

}  // namespace ini_text
