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
#include <array>

namespace ini_text {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "\x" and the value in lower-case hex, as QSettings writes a character it escapes.
char* writeLowerHex(char* to, uint value) {
    static constexpr char kLowerHex[] = "0123456789abcdef";
    *to++ = '\\';
    *to++ = 'x';
    int shift = 12;
    while (shift > 0 && (value >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) *to++ = kLowerHex[(value >> shift) & 15];
    return to;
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

// The ASCII characters written as they are, that do not make the value quoted either.
constexpr std::array<bool, 128> kAsIs = [] {
    std::array<bool, 128> asIs{};
    for (int c = 0x20; c < 0x7F; ++c) asIs[c] = c != '"' && c != '\\' && c != ';' && c != ',' && c != '=';
    return asIs;
}();

// One value as text: escapes, UTF-8 for the rest, quoted when a separator or an outer blank
// would change how it reads. The text is written a block at a time through a pointer into room
// made for the longest form of each character (an escape of 6 bytes); that is the speed.
void appendText(QByteArray& out, QStringView text) {
    const bool binary =
        text.startsWith(u"@ByteArray(") || text.startsWith(u"@Variant(") || text.startsWith(u"@DateTime(");
    // A text with broken surrogates goes through one encoder a character at a time, as in
    // QSettings, so that what they turn into (or drop) matches.
    const bool exact = !text.isValidUtf16();
    QStringEncoder utf8(QStringEncoder::Utf8);
    constexpr qsizetype kBlock = 4096;
    constexpr qsizetype kLongest = 6;
    const qsizetype start = out.size();
    bool quote = false;
    bool hexFollows = false;  // a hex digit right after \x.. or \0 would be read as part of it
    qsizetype i = 0;
    const qsizetype n = text.size();
    const char16_t* chars = text.utf16();
    while (i < n) {
        // One more than a block when it would split a surrogate pair.
        qsizetype end = std::min(n, i + kBlock);
        if (end < n && QChar::isHighSurrogate(chars[end - 1])) ++end;
        qsizetype at = out.size();
        out.resize(at + (end - i) * kLongest);
        char* to = out.data() + at;
        for (; i < end; ++i) {
            // Runs of characters that stay as they are, the most of any text, in a tight loop.
            if (!hexFollows && !exact) {
                while (i < end && chars[i] < 0x80 && kAsIs[chars[i]]) *to++ = char(chars[i++]);
                if (i == end) break;
            }
            const char16_t c = chars[i];
            if (c == ';' || c == ',' || c == '=') quote = true;
            if (hexFollows && isHexDigit(c)) {
                to = writeLowerHex(to, c);
                continue;
            }
            hexFollows = false;
            const bool plain = c >= 0x20 && c != '"' && c != '\\' && (!binary || c < 0x7F);
            if (plain && exact) {
                at = to - out.data();
                out.resize(at);
                out += utf8(text.sliced(i, 1));
                at = out.size();
                out.resize(at + (end - i) * kLongest);
                to = out.data() + at;
            } else if (plain && c < 0x80) {
                *to++ = char(c);
            } else if (plain && c < 0x800) {
                *to++ = char(0xC0 | (c >> 6));
                *to++ = char(0x80 | (c & 0x3F));
            } else if (plain && QChar::isHighSurrogate(c)) {
                // Valid text: a low surrogate follows.
                const char32_t u = QChar::surrogateToUcs4(c, chars[++i]);
                *to++ = char(0xF0 | (u >> 18));
                *to++ = char(0x80 | ((u >> 12) & 0x3F));
                *to++ = char(0x80 | ((u >> 6) & 0x3F));
                *to++ = char(0x80 | (u & 0x3F));
            } else if (plain) {
                *to++ = char(0xE0 | (c >> 12));
                *to++ = char(0x80 | ((c >> 6) & 0x3F));
                *to++ = char(0x80 | (c & 0x3F));
            } else {
                static constexpr char kNamed[] = "abtnvfr";  // \a (7) to \r (13)
                *to++ = '\\';
                if (c == 0) {
                    *to++ = '0';
                    hexFollows = true;
                } else if (c >= '\a' && c <= '\r') {
                    *to++ = kNamed[c - '\a'];
                } else if (c == '"' || c == '\\') {
                    *to++ = char(c);
                } else {
                    to = writeLowerHex(to - 1, c);
                    hexFollows = true;
                }
            }
        }
        out.resize(to - out.data());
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
