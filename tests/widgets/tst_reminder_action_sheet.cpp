/*
 * Qt widget tests for the reminder action sheet and the reminder banner overlay. init gives each
 * test a fresh exposed 420×780 window, and cleanup destroys it. The sheet tests build a sheet from
 * a JSON record and check its labels and buttons, then close it each possible way and check which
 * handler ran. The banner tests build a BannerStack, in which the scheduler feeds the sheet queue
 * and the sheet queue feeds the banner queue. A ReminderBannerOverlay then draws cards from that
 * banner queue, and the tests check its layout, painting, close and tap paths, and the text
 * limits.
 */
#include "platform/key_value_store.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/reminders/reminder_banner_queue.h"
#include "services/reminders/reminder_presentation.h"
#include "services/reminders/reminder_sheet_queue.h"
#include "support/backend_client.h"
#include "support/fake_notification_gateway.h"
#include "support/memory_stores.h"
#include "widgets/bottom_sheet.h"
#include "widgets/contrast.h"
#include "widgets/reminder_action_sheet.h"
#include "widgets/reminder_banner_overlay.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

namespace {

// Shorthand so the tests can pass raw JSON literals to the sheet and the queues.
Json parse(const char* text) { return Json::parse(text); }

// Finds a descendant by objectName. findChild searches recursively by default and returns null on
// a miss; several call sites dereference the result without a check.
template <typename T>
T* child(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// The queues behind the banners, with a schedule that holds nothing.
struct BannerStack {
    // Members are initialized in declaration order, so the scheduler is built only after store and
    // gateway exist. Moving those fields below it would hand it unbuilt objects. The lambda is the
    // scheduler's schedule source and always yields an empty array.
    BannerStack(ApiService& api, Clock& clock)
        : scheduler(
              gateway, []() -> QCoro::Task<Json> { co_return Json::array(); }, store, clock,
              QTimeZone::systemTimeZone()),
          presented(clock), sheets(presented, api, scheduler, clock), banners(api, sheets) {}
    MemoryKeyValueStore store;
    FakeNotificationGateway gateway;
    LocalReminderSchedulerService scheduler;
    ReminderPresentationRegister presented;
    // Depends on presented and scheduler, so it must stay declared after them; banners in turn
    // needs sheets.
    ReminderSheetQueue sheets;
    ReminderBannerQueue banners;
};

}  // namespace

class TestReminderActionSheet : public QObject, public BackendClient {
    Q_OBJECT
private Q_SLOTS:
    // The backend is started once for the whole test case, not per row.
    void initTestCase() { QVERIFY(startBackend()); }
    void init() {
        window_ = std::make_unique<QWidget>();
        // The banner expectations below (card x 10, width 400) are tied to this 420-pixel width.
        window_->resize(420, 780);
        window_->show();
        // Grabs and synthetic clicks need a mapped window; without this they can miss or read
        // blank pixels.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Resetting the window also deletes every sheet and overlay parented to it, so rows never see
    // leftovers.
    void cleanup() { window_.reset(); }

    // Only a numeric is_friend_reminder of 1 yields a creator line; the string "1" does not. A
    // parseable remind_time is shown as "05月01日 08:30", an unparseable one as given, and a missing
    // one as nothing. Missing content falls back to "您有一个新提醒", and markup stays literal.
    void headerAndTimeLines_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("time");
        QTest::newRow("friend") << R"({"id": 1, "content": "<b>带伞</b>", "remind_time": "2024-05-01 08:30:00",
                                      "is_friend_reminder": 1, "creator_name": "小林"})"
                                << "来自 小林 的提醒"
                                << "<b>带伞</b>"
                                << "05月01日 08:30";
        QTest::newRow("friend as text: no from line")
            << R"({"content": "带伞", "is_friend_reminder": "1", "creator_name": "小林"})"
            << ""
            << "带伞"
            << "";
        QTest::newRow("no content, time not a date") << R"({"remind_time": "明早"})"
                                                     << ""
                                                     << "您有一个新提醒"
                                                     << "明早";
    }
    void headerAndTimeLines() {
        QFETCH(QString, record);
        QFETCH(QString, creator);
        QFETCH(QString, content);
        QFETCH(QString, time);
        // Empty handlers: only the widget tree the call builds is inspected here.
        showReminderActionSheet(window_.get(), {}, Json::parse(record.toStdString()));
        auto* sheet = child<QWidget>(window_.get(), "reminderActionSheet");
        QVERIFY(sheet);
        auto* contentLabel = child<QLabel>(sheet, "reminderSheetContent");
        QCOMPARE(contentLabel->text(), content);
        QCOMPARE(contentLabel->textFormat(), Qt::PlainText);
        auto* creatorLabel = child<QLabel>(sheet, "reminderSheetCreator");
        // A missing label counts as empty text, so a row expecting "" passes whether the label is
        // absent or blank.
        QCOMPARE(creatorLabel ? creatorLabel->text() : QString(), creator);
        auto* timeLabel = child<QLabel>(sheet, "reminderSheetTime");
        QCOMPARE(timeLabel ? timeLabel->text() : QString(), time);
        // All four action buttons must exist and carry a non-empty accessible name; a failure
        // reports the button's name.
        for (const char* name : {"reminderSheet_complete", "reminderSheet_snooze_1h", "reminderSheet_snooze_tomorrow",
                                 "reminderSheet_dismiss"}) {
            auto* button = child<QPushButton>(sheet, name);
            QVERIFY2(button && !button->accessibleName().isEmpty(), name);
        }
    }

    // Each answer runs its handler; every other way of closing is a dismissal.
    void eachWayOfClosingRunsOneHandler_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("handler");
        QTest::newRow("知道了") << "reminderSheet_complete"
                                << "complete";
        QTest::newRow("1小时后提醒") << "reminderSheet_snooze_1h"
                                     << "snooze_1h";
        QTest::newRow("明天同一时间提醒") << "reminderSheet_snooze_tomorrow"
                                          << "snooze_tomorrow";
        QTest::newRow("关闭") << "reminderSheet_dismiss"
                              << "dismiss";
        QTest::newRow("barrier") << "barrier"
                                 << "dismiss";
        QTest::newRow("escape") << "escape"
                                << "dismiss";
    }
    void eachWayOfClosingRunsOneHandler() {
        QFETCH(QString, how);
        QFETCH(QString, handler);
        QStringList ran;
        // Aggregate order matters: complete, dismiss, snooze_1h, snooze_tomorrow. Each lambda
        // records its own tag.
        ReminderSheetHandlers handlers{[&] { ran << "complete"; }, [&] { ran << "dismiss"; },
                                       [&] { ran << "snooze_1h"; }, [&] { ran << "snooze_tomorrow"; }};
        // The task is launched so that done->finished can be polled once the sheet closes.
        const auto done = launch(showReminderActionSheet(window_.get(), handlers, parse(R"({"id": 1})")));
        auto* sheet = child<BottomSheet>(window_.get(), "bottomSheet");
        QVERIFY(sheet);
        // The barrier row clicks at (200, 40) in the bottom sheet's own coordinates, a point this
        // test treats as outside the panel. Every other row names a button's objectName.
        if (how == QLatin1String("barrier"))
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 40));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(sheet, how.toLatin1().constData()), Qt::LeftButton);
        // The sheet may finish on a later event-loop turn, so it is polled rather than checked at
        // once.
        QTRY_VERIFY(done->finished);
        // Exactly one entry: the expected handler ran once and no other ran.
        QCOMPARE(ran, QStringList{handler});
    }

    void bannerCardsPreviewCloseAndTap() {
        freshClient();
        BannerStack stack(*api, *clock);
        ReminderSheetQueue& sheets = stack.sheets;
        QList<Json> opened;
        // Replaces the presenter so that a tap records the record instead of showing a sheet; the
        // handlers are ignored.
        sheets.setPresenter([&](Json record, ReminderSheetHandlers) -> QCoro::Task<> {
            opened << record;
            co_return;
        });
        ReminderBannerQueue& banners = stack.banners;
        ReminderBannerOverlay overlay(window_.get(), banners);
        // An empty queue leaves the overlay hidden.
        QVERIFY(!overlay.isVisible());

        banners.enqueue(parse(R"({"id": 1, "content": "带伞", "remind_time": "2024-05-01 08:00:00",
                                  "is_friend_reminder": 1, "creator_name": "小林"})"));
        QVERIFY(overlay.isVisible());
        QCOMPARE(overlay.geometry(), QRect(10, 6, 400, 126));
        QCOMPARE(child<QLabel>(&overlay, "reminderBannerText")->text(), QStringLiteral("带伞"));
        // The meta line joins "来自 小林" and the formatted time with two spaces.
        QCOMPARE(child<QLabel>(&overlay, "reminderBannerMeta")->text(), QStringLiteral("来自 小林  05月01日 08:00"));
        QVERIFY(!child<QWidget>(&overlay, "reminderBannerPreview")->isVisible());
        // The key is built as id, remind_time and "primary", joined by underscores.
        QCOMPARE(overlay.primaryKey(), QStringLiteral("1_2024-05-01 08:00:00_primary"));

        banners.enqueue(parse(R"({"id": 2, "content": "喝水", "remind_time": "2024-05-01 09:00:00"})"));
        // A second queued card grows the overlay from 126 to 146 pixels, so the preview peeks 20
        // pixels below the front card.
        QCOMPARE(overlay.height(), 146);
        auto* preview = child<QWidget>(&overlay, "reminderBannerPreview");
        QVERIFY(preview->isVisible());
        // The preview is inset 14 pixels on each side (x 14 to 385) and 18 pixels down (bottom at
        // y 143).
        QCOMPARE(preview->geometry(), QRect(14, 18, 372, 126));
        // Clicks pass through the preview, so taps reach only the front card.
        QVERIFY(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(child<QLabel>(&overlay, "reminderBannerPreviewText")->text(), QStringLiteral("喝水"));
        {
            // Faded, and drawn slightly smaller about its top centre: its full-size edges stay clear.
            auto* primary = child<QWidget>(&overlay, "reminderBanner");
            // The front card is hidden only for this render, so the picture holds just the
            // preview, and it is shown again straight after.
            primary->hide();
            QImage picture(overlay.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            overlay.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            primary->show();
            const auto alpha = [&](int x, int y) { return qAlpha(picture.pixel(x, y)); };
            // x 15, x 384 and y 143 all lie inside the preview's geometry yet are transparent,
            // which proves it is painted smaller than its rectangle.
            QCOMPARE(alpha(15, 81), 0);
            QCOMPARE(alpha(384, 81), 0);
            QCOMPARE(alpha(200, 143), 0);
            // Inside, the card is faded over the blurred backdrop: nothing of the page shows through.
            QCOMPARE(alpha(20, 81), 255);
            QVERIFY(alpha(200, 138) > 0);
        }

        {
            // The card shows what lies under it, blurred: a hard edge beneath comes through soft.
            auto* page = new QWidget(window_.get());
            page->setGeometry(window_->rect());
            QPalette colours = page->palette();
            colours.setColor(QPalette::Window, Qt::white);
            page->setPalette(colours);
            page->setAutoFillBackground(true);
            auto* dark = new QWidget(page);
            dark->setGeometry(210, 0, 210, 780);
            colours.setColor(QPalette::Window, Qt::black);
            dark->setPalette(colours);
            dark->setAutoFillBackground(true);
            page->show();
            page->lower();
            const QImage picture = window_->grab().toImage();
            // Samples row y 76, which is 70 pixels into the card whose top is at y 6.
            const auto light = [&](int x) { return qGray(picture.pixel(x, 6 + 70)); };
            // The light side must read at least 20 gray levels brighter than the dark side, so the
            // backdrop really shows through.
            const int across = light(100) - light(320);
            QVERIFY2(across > 20, qPrintable(QString::number(across)));
            // The step across the edge at x 210 must stay under three quarters of the overall
            // difference. For example, if across is 80, the 208-to-212 step must be under 60.
            QVERIFY2(light(208) - light(212) < across * 3 / 4, qPrintable(QString::number(light(208) - light(212))));
            // Deleting the page here keeps it from lying under the later clicks.
            delete page;
        }

        // The close button only hides it: the next one follows, the first is not confirmed.
        QTest::mouseClick(child<QPushButton>(&overlay, "reminderBannerClose"), Qt::LeftButton);
        // The next card replaces the closed one asynchronously, hence the polling compare.
        QTRY_COMPARE(child<QLabel>(&overlay, "reminderBannerText")->text(), QStringLiteral("喝水"));
        // The second record is not from a friend, so its meta line is either hidden or only the
        // time.
        QVERIFY(!child<QLabel>(&overlay, "reminderBannerMeta")->isVisibleTo(&overlay) ||
                child<QLabel>(&overlay, "reminderBannerMeta")->text() == QStringLiteral("05月01日 09:00"));
        QVERIFY(opened.isEmpty());

        // A tap on the card opens its sheet.
        QTest::mouseClick(child<QWidget>(&overlay, "reminderBanner"), Qt::LeftButton, {}, QPoint(100, 80));
        QTRY_COMPARE(opened.size(), 1);
        // The card on top was record 2, because record 1 was closed.
        QCOMPARE(reminder_presentation::recordId(opened.first()), 2);
        QVERIFY(!overlay.isVisible());
        // Neither the close nor the tap sent a request to the backend.
        QVERIFY(backend.requests().isEmpty());

        // A long text is cut to four lines.
        banners.enqueue(Json{{"id", 3}, {"content", QStringLiteral("很长的提醒内容").repeated(60)}});
        const QString shown = child<QLabel>(&overlay, "reminderBannerText")->text();
        // At most three line breaks means at most four lines, and the last one ends with U+2026.
        QVERIFY(shown.count(QLatin1Char('\n')) <= 3);
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    }

    // The card grows with its text up to four lines, then ends with "…"; its ground stays
    // dark and even over a page full of text, so the page's letters never show through.
    void bannersReadOverAnyPage_data() {
        QTest::addColumn<double>("length");  // in lines of the card's text
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        // Fractional lengths round up to whole lines; anything over four lines is cut.
        QTest::newRow("half a line") << 0.5 << 1 << false;
        QTest::newRow("two and a half lines") << 2.5 << 3 << false;
        QTest::newRow("three and a half lines") << 3.5 << 4 << false;
        QTest::newRow("ten lines") << 10.0 << 4 << true;
    }
    void bannersReadOverAnyPage() {
        QFETCH(double, length);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        freshClient();
        BannerStack stack(*api, *clock);
        ReminderBannerQueue& banners = stack.banners;

        // A plain white page, and one of dense black text, under the banner.
        auto* plain = new QWidget(window_.get());
        plain->setGeometry(window_->rect());
        plain->setStyleSheet(QStringLiteral("background: white;"));
        auto* dense = new QLabel(QStringLiteral("密密麻麻的页面文字 ABC 123 ").repeated(200), window_.get());
        dense->setGeometry(window_->rect());
        dense->setWordWrap(true);
        dense->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        dense->setStyleSheet(QStringLiteral("background: white; color: black; font-size: 15px; font-weight: bold;"));
        plain->show();
        dense->hide();
        ReminderBannerOverlay overlay(window_.get(), banners);
        auto* card = child<QWidget>(&overlay, "reminderBanner");
        auto* text = child<QLabel>(&overlay, "reminderBannerText");
        auto* meta = child<QLabel>(&overlay, "reminderBannerMeta");
        // Polishing applies style sheets first, so the font measured below is the one the label
        // paints with.
        text->ensurePolished();
        // Ideographs are all as wide: so many make a line of the card.
        const QMargins margins = card->layout()->contentsMargins();
        // Usable width divided by the advance of one ideograph. For example, with a side margin of
        // 10, card margins of 16 each and an advance of 15: (420 − 20 − 32) / 15 = 24 characters
        // per line.
        const int perLine =
            (window_->width() - 2 * ReminderBannerOverlay::kSideMargin - margins.left() - margins.right()) /
            QFontMetrics(text->font()).horizontalAdvance(QChar(0x63D0));
        // qRound(length × perLine): with 24 characters per line, 2.5 lines becomes 60 characters.
        banners.enqueue(Json{{"id", 7},
                             {"content", QString(qRound(length * perLine), QChar(0x63D0))},
                             {"remind_time", "2024-05-01 08:00:00"}});

        const QString shown = text->text();
        QCOMPARE(shown.count(QLatin1Char('\n')) + 1, lines);
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        // With a single card there is no preview strip, so the overlay is exactly as tall as the
        // card.
        QVERIFY(card->height() >= ReminderBannerOverlay::kHeight);
        QCOMPARE(overlay.height(), card->height());
        // Every line and the meta line inside the card, none clipped.
        const int lineHeight = QFontMetrics(text->font()).lineSpacing();
        // Every shown line gets at least one line spacing, so none is clipped vertically.
        QVERIFY2(text->height() >= lines * lineHeight, qPrintable(QString::number(text->height())));
        QVERIFY(meta->isVisibleTo(card));
        QVERIFY(meta->geometry().top() >= text->geometry().bottom());
        QVERIFY(meta->geometry().bottom() < card->height());

        // The card's rectangle in window coordinates, so both grabs cover the same pixels.
        const QRect area(overlay.mapTo(window_.get(), card->geometry().topLeft()), card->size());
        const QImage overPlain = window_->grab(area).toImage();
        plain->hide();
        dense->show();
        dense->lower();
        const QImage overText = window_->grab(area).toImage();
        // The card's own ground: where it shows one colour over the plain page. Over the page of
        // text it may shade as a whole, but shows no detail at the scale of a letter's strokes.
        QHash<QRgb, int> counts;
        for (int y = 0; y < overPlain.height(); ++y)
            for (int x = 0; x < overPlain.width(); ++x) ++counts[overPlain.pixel(x, y)];
        // The most frequent colour over the plain page is taken as the card's ground. max_element
        // compares counts, and key() gives the colour.
        const QRgb ground = std::max_element(counts.cbegin(), counts.cend()).key();
        // The bounds check makes neighbour tests at the right and bottom edges return false
        // instead of reading outside the image.
        const auto isGround = [&](int x, int y) {
            return x < overPlain.width() && y < overPlain.height() && overPlain.pixel(x, y) == ground;
        };
        // Pixels 4 apart are compared horizontally and vertically, and only where both are ground,
        // so text and icons are excluded.
        constexpr int kStroke = 4;
        int lightest = 0, detail = 0;
        for (int y = 0; y < overPlain.height(); ++y)
            for (int x = 0; x < overPlain.width(); ++x) {
                if (!isGround(x, y)) continue;
                const int gray = qGray(overText.pixel(x, y));
                lightest = std::max(lightest, gray);
                if (isGround(x + kStroke, y))
                    detail = std::max(detail, std::abs(gray - qGray(overText.pixel(x + kStroke, y))));
                if (isGround(x, y + kStroke))
                    detail = std::max(detail, std::abs(gray - qGray(overText.pixel(x, y + kStroke))));
            }
        // Even the lightest ground pixel over dense text must leave white at a contrast ratio of
        // at least 4.5 against it.
        QVERIFY2(contrastRatio(Qt::white, QColor(lightest, lightest, lightest)) >= 4.5,
                 qPrintable(QString::number(lightest)));
        // Neighbouring ground pixels may differ by at most 3 gray levels, so no letter strokes
        // from the page come through.
        QVERIFY2(detail <= 3, qPrintable(QString::number(detail)));
    }

private:
    std::unique_ptr<QWidget> window_;
};

QTEST_MAIN(TestReminderActionSheet)
#include "tst_reminder_action_sheet.moc"
