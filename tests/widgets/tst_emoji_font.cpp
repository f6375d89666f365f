// The application's font draws emoji in colour: a monochrome fallback draws them as black
// outlines, which vanish on a dark note.

#include "widgets/app_style.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

namespace {

// Pixels whose channels differ clearly: a colour glyph has many, an outline drawn in one
// colour on a grey ground has none.
int colouredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (spread > 60) ++count;
        }
    return count;
}

}  // namespace

class TestEmojiFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyApplicationFont(); }

    void emojiAreDrawnInColour_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("heart with its emoji selector") << QStringLiteral("❤️");
        QTest::newRow("heart alone") << QStringLiteral("❤");
        QTest::newRow("tears of joy") << QStringLiteral("😂");
        QTest::newRow("thumbs up") << QStringLiteral("👍");
        QTest::newRow("sparkles") << QStringLiteral("✨");
        QTest::newRow("amid Chinese text") << QStringLiteral("生日快乐😊");
    }
    void emojiAreDrawnInColour() {
        QFETCH(QString, text);
        QLabel label(text);
        QFont font = label.font();
        font.setPixelSize(28);
        label.setFont(font);
        label.setAutoFillBackground(true);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        palette.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
        label.setPalette(palette);
        label.adjustSize();
        const QImage picture = label.grab().toImage();
        QVERIFY2(colouredPixels(picture) > 20, qPrintable(text + QStringLiteral(" is not in colour")));
    }

    void theChineseFacesComeFirst() {
        // Digits and letters, which the emoji face also holds, stay in the text faces.
        const QStringList families = applicationFontFamilies();
        QCOMPARE(families.last(), QStringLiteral("Noto Color Emoji"));
        QCOMPARE(QApplication::font().families(), families);
    }
};

QTEST_MAIN(TestEmojiFont)
#include "tst_emoji_font.moc"
