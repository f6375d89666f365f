/*
 * Tests the JSON parser's limits and the lenient readers of a single member. The limits test feeds
 * each text to json::parse and catches Json::parse_error. It checks that the message contains the
 * expected fragment, and that json::tryParse marks exactly those texts as discarded. The
 * lenient-readers test wraps each value as member "k" of an object. It compares what
 * lenientString, lenientNumber and lenientBool return with string columns, where an empty column
 * stands for an absent result.
 */
#include "models/json.h"

#include <QtTest>

namespace {
// Wraps inner in `levels` arrays, so nested(2) gives "[[]]", two container levels.
QByteArray nested(int levels, const QByteArray& inner = {}) {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

// An object of `count` members, all named "k" (repeated keys count as members and parse quickly)
// or "k0" .. "k<count-1>".
QByteArray members(int count, bool distinct = false) {
    QByteArray text = "{";
    // A comma goes before every member after the first, so members(2, true) gives {"k0":0,"k1":0}
    // and members(2) gives {"k":0,"k":0}.
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + (distinct ? QByteArray::number(i) : QByteArray()) + "\":0";
    return text + "}";
}
}  // namespace

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The depth limit counts only the brackets the parser reads as containers; texts with many
    // brackets elsewhere parse, and a broken text fails as broken wherever it nests deep. The
    // member limit counts the keys of each object on its own.
    void limits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");  // part of the failure; empty: the text parses
        // Three hundred opening brackets that never close, well past 256 levels, so a row using
        // them parses only if the parser does not read them as containers.
        const QByteArray deepText = QByteArray(300, '[');
        QTest::newRow("at the limit") << nested(256) << "";
        QTest::newRow("one level deeper") << nested(257) << "nesting deeper than 256 levels";
        QTest::newRow("objects count too") << "{\"a\":" + nested(256) + "}"
                                           << "nesting deeper than 256 levels";
        // Inside a string the brackets are plain characters and add no depth.
        QTest::newRow("brackets in a string") << "{\"a\":\"" + deepText + "\"}"
                                              << "";
        // The escaped quote does not end the string, so the brackets stay text until the final
        // quote.
        QTest::newRow("escaped quote keeps the string open") << "[\"\\\"" + deepText + "\"]"
                                                             << "";
        // The text starts ["\\", where the two backslashes form one escape, so the following quote
        // closes the string and the 257 arrays after the comma are real containers inside the
        // outer one.
        QTest::newRow("escaped backslash ends before the quote") << "[\"\\\\\"," + nested(257) + "]"
                                                                 << "nesting deeper than 256 levels";
        // Three hundred empty objects side by side reach only depth 2, which shows the limit
        // counts nesting and not the total number of containers.
        QByteArray manyShallow = "[";
        for (int i = 0; i < 300; ++i) manyShallow += i ? ",{}" : "{}";
        QTest::newRow("many shallow containers") << manyShallow + "]"
                                                 << "";
        // The parser rejects x before it reaches the deep brackets, so the error is a syntax error
        // and not the depth message.
        QTest::newRow("broken before it nests deep") << "[x" + deepText << "syntax error";
        QTest::newRow("unterminated string") << "[\"" + deepText << "syntax error";
        QTest::newRow("stray closing brackets") << "]]]" + nested(257) << "syntax error";
        // Once the complete value [] has been read, any further text is a syntax error, however
        // deep it nests.
        QTest::newRow("deep after the value") << "[]" + nested(257) << "syntax error";
        const QString tooMany = QStringLiteral("more than 10000 members in one object");
        // Ten thousand distinct keys sit exactly at the limit, and 10001 repeated "k" keys are one
        // member too many.
        QTest::newRow("10000 members") << members(10000, true) << "";
        QTest::newRow("10001 members") << members(10001) << tooMany;
        // Each object is counted on its own, so two objects of 10000 members in one array pass.
        QTest::newRow("two objects of 10000") << "[" + members(10000) + "," + members(10000) + "]"
                                              << "";
        // The mid(1) drops the leading brace, so the rest continues the outer object: "x" plus
        // 9999 keys make 10000 outer members, beside an inner object of 10000.
        QTest::newRow("an inner object counts its own")
            << "{\"x\":" + members(10000) + "," + members(9999).mid(1) << "";
        // The outer object gets "x" plus 10000 keys, 10001 in all, and fails after its small inner
        // object has already closed.
        QTest::newRow("the outer object past the limit after an inner one")
            << "{\"x\":" + members(3) + "," + members(10000).mid(1) << tooMany;
        // The array holds 20001 elements, since arrays have no member limit.
        QTest::newRow("arrays hold any number") << "[" + QByteArray("1,").repeated(20000) + "1]"
                                                << "";
    }
    void limits() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        // Stays empty when parse succeeds, and then the row passes only if no error was expected.
        QString thrown;
        try {
            const Json value = json::parse(text);
            // A successful parse must never hand back a discarded value.
            QVERIFY(!value.is_discarded());
        } catch (const Json::parse_error& e) {
            thrown = QString::fromUtf8(e.what());
        }
        // The check uses contains, so the error column only needs to be a part of what().
        if (error.isEmpty())
            QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        else
            QVERIFY2(thrown.contains(error), qPrintable(thrown));
        // tryParse reports failure as a discarded value instead of throwing, and it must agree
        // with parse on every row.
        QCOMPARE(json::tryParse(text).is_discarded(), !error.isEmpty());
    }

    // The readers of pages never throw: a member of another type reads as absent.
    void lenientReaders_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("string");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("flag");
        // An empty column means "absent".
        QTest::newRow("text") << QByteArray(R"("12.5")") << QStringLiteral("12.5") << QStringLiteral("12.5") << QStringLiteral("");
        // The integers 1 and 0 read as flags true and false, but 7 and the float 2.5 do not.
        QTest::newRow("integer") << QByteArray("1") << QStringLiteral("") << QStringLiteral("1") << QStringLiteral("true");
        QTest::newRow("zero") << QByteArray("0") << QStringLiteral("") << QStringLiteral("0") << QStringLiteral("false");
        QTest::newRow("float") << QByteArray("2.5") << QStringLiteral("") << QStringLiteral("2.5") << QStringLiteral("");
        QTest::newRow("boolean") << QByteArray("false") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("false");
        // The text "true" reads as a flag as well as a string.
        QTest::newRow("text flag") << QByteArray(R"("true")") << QStringLiteral("true") << QStringLiteral("") << QStringLiteral("true");
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("object") << QByteArray(R"({"a":1})") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("array") << QByteArray("[1]") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("other integer") << QByteArray("7") << QStringLiteral("") << QStringLiteral("7") << QStringLiteral("");
        QTest::newRow("not a number") << QByteArray(R"("abc")") << QStringLiteral("abc") << QStringLiteral("") << QStringLiteral("");
    }
    void lenientReaders() {
        QFETCH(QByteArray, value);
        QFETCH(QString, string);
        QFETCH(QString, number);
        QFETCH(QString, flag);
        const Json record = json::parse("{\"k\":" + value + "}");
        // The one-argument form returns an optional; an empty one means absent.
        const auto s = json::lenientString(record, "k");
        QCOMPARE(s.value_or(QString()), string);
        // The form with a default returns that default exactly when the optional form is absent.
        QCOMPARE(json::lenientString(record, "k", QStringLiteral("-")), s ? string : QStringLiteral("-"));
        const auto n = json::lenientNumber(record, "k");
        // QString::number turns the read value back into text, giving "12.5", "1" or "0" for
        // comparison.
        QCOMPARE(n ? QString::number(*n) : QString(), number);
        const auto b = json::lenientBool(record, "k");
        QCOMPARE(b ? QString(*b ? "true" : "false") : QString(), flag);
        QVERIFY(!json::lenientString(record, "missing"));
        // A record that is an array, not an object, reads as absent instead of throwing.
        QVERIFY(!json::lenientNumber(Json::array(), "k"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
