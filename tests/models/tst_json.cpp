#include "models/json.h"

#include <QtTest>

namespace {
QByteArray nested(int levels, const QByteArray& inner = {}) {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

// Equal and of the same types all through (5 and 5u compare equal), keys in the same order.
bool identical(const Json& a, const Json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto x = a.items().begin(), y = b.items().begin(); x != a.items().end(); ++x, ++y)
            if (x.key() != y.key() || !identical(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!identical(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}
}  // namespace

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The depth limit counts only the brackets the parser reads as containers; texts with many
    // brackets elsewhere parse, and a broken text fails as broken wherever it nests deep.
    void depthLimit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");  // part of the failure; empty: the text parses
        const QByteArray deepText = QByteArray(300, '[');
        QTest::newRow("at the limit") << nested(256) << "";
        QTest::newRow("one level deeper") << nested(257) << "nesting deeper than 256 levels";
        QTest::newRow("objects count too") << "{\"a\":" + nested(256) + "}"
                                           << "nesting deeper than 256 levels";
        QTest::newRow("brackets in a string") << "{\"a\":\"" + deepText + "\"}"
                                              << "";
        QTest::newRow("escaped quote keeps the string open") << "[\"\\\"" + deepText + "\"]"
                                                             << "";
        QTest::newRow("escaped backslash ends before the quote") << "[\"\\\\\"," + nested(257) + "]"
                                                                 << "nesting deeper than 256 levels";
        QByteArray manyShallow = "[";
        for (int i = 0; i < 300; ++i) manyShallow += i ? ",{}" : "{}";
        QTest::newRow("many shallow containers") << manyShallow + "]"
                                                 << "";
        QTest::newRow("broken before it nests deep") << "[x" + deepText << "syntax error";
        QTest::newRow("unterminated string") << "[\"" + deepText << "syntax error";
        QTest::newRow("stray closing brackets") << "]]]" + nested(257) << "syntax error";
        QTest::newRow("deep after the value") << "[]" + nested(257) << "syntax error";
    }
    void depthLimit() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString thrown;
        try {
            const Json value = json::parse(text);
            QVERIFY(!value.is_discarded());
        } catch (const Json::parse_error& e) {
            thrown = QString::fromUtf8(e.what());
        }
        if (error.isEmpty())
            QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        else
            QVERIFY2(thrown.contains(error), qPrintable(thrown));
        QCOMPARE(json::tryParse(text).is_discarded(), !error.isEmpty());
    }

    // Plain texts are read without nlohmann's parser, to the same value; anything else is left
    // to that parser, so its values and its errors stay the ones given.
    void quickReader_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("quick");  // read without the parser
        struct Row {
            const char* name;
            QByteArray text;
            bool quick;
        };
        const Row rows[] = {
            {"an answer",
             "{\"success\":true,\"settings\":{\"reminder_sound_type\":\"default\",\"reminder_sound_volume\":\"0.7\"}}",
             true},
            {"Chinese and emoji", "{\"message\":\"你好，世界 🌏\",\"\u00e9\":\"\u00e9\"}", true},
            {"escapes", "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\", \"\\\\\"]", true},
            {"integers", "[0,-0,7,-12,123456789012345678,-123456789012345678]", true},
            {"white space", " \n{ \"a\" : [ 1 , true , false , null ] }\r\n\t", true},
            {"empty containers", "{\"a\":{},\"b\":[],\"c\":\"\"}", true},
            {"key order", "{\"z\":1,\"a\":2,\"m\":{\"y\":1,\"b\":2}}", true},
            {"a bare value", "\"x\"", true},
            {"at the depth limit", nested(256), true},
            {"fraction", "[1.5]", false},
            {"exponent", "[1e3]", false},
            {"19 digits", "[1234567890123456789]", false},
            {"largest unsigned", "[18446744073709551615]", false},
            {"past the largest unsigned", "[18446744073709551616]", false},
            {"escaped code point", "[\"\\u00e9\"]", false},
            {"escaped surrogate pair", "[\"\\ud83c\\udf0f\"]", false},
            {"repeated key", "{\"a\":1,\"b\":2,\"a\":3}", false},
            {"byte order mark", "\xEF\xBB\xBF{}", false},
            {"past the depth limit", nested(257), false},
            // Errors: the parser gives them.
            {"leading zero", "[01]", false},
            {"lone minus", "[-]", false},
            {"control character", "[\"a\x01\"]", false},
            {"overlong UTF-8", "[\"\xC0\xAF\"]", false},
            {"UTF-8 surrogate", "[\"\xED\xA0\x80\"]", false},
            {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
            {"cut UTF-8", "[\"\xE4\xBD\"]", false},
            {"bad continuation", "[\"\xE4\x41\xA0\"]", false},
            {"trailing comma", "[1,]", false},
            {"text after the value", "{} x", false},
            {"empty", "", false},
            {"unterminated", "{\"a\":1", false},
            {"cut literal", "[tru]", false},
            {"unknown escape", "[\"\\x\"]", false},
            {"missing colon", "{\"a\" 1}", false},
            {"NUL byte", QByteArray("[\0]", 3), false},
        };
        for (const Row& r : rows) QTest::newRow(r.name) << r.text << r.quick;
    }

    void quickReader() {
        QFETCH(QByteArray, text);
        QFETCH(bool, quick);
        const char* begin = text.constData();
        const char* end = begin + text.size();
        const std::optional<Json> value = json::detail::quickParse(begin, end);
        QCOMPARE(value.has_value(), quick);
        if (value) QVERIFY2(identical(*value, Json::parse(begin, end)), value->dump().c_str());
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
