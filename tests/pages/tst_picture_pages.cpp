// The chat background, profile and assistant avatar pages over the demo world.
#include "pages/account/profile_page.h"
#include "pages/settings/ai_avatar_page.h"
#include "pages/settings/chat_background_page.h"
#include "services/api/api_service.h"
#include "support/fake_color_picker.h"
#include "support/fake_pickers.h"
#include "support/ui/page_fixture.h"
#include "widgets/bottom_sheet.h"
#include "widgets/network_image.h"

#include <QImage>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

// Drives the chat background page, the profile page and the assistant avatar page through a
// signed-in PageFixture against the demo backend. Each test checks what the page stores on the
// device, which requests reach the backend and which snack bars appear. The Pictures fixture
// writes a small PNG into a temporary directory for the fake image picker, exposes the settings
// store, and pushes the background page only after sign-in succeeds. Fake pickers are primed
// before the click that opens them, and backend scripts delay or fail answers so the order of
// typing, local writes and server replies can be checked.
constexpr const char* kBackgroundKey = "chat_background";
constexpr const char* kUpdateProfilePath = "/ai/api/user/update-profile";
constexpr const char* kDeletePath = "/ai/api/user/delete-account";
constexpr const char* kAiAvatarPath = "/ai/api/user/update-ai-avatar";

// Each test builds its own Pictures, and the temporary directory lives as long as the fixture, so
// a picked file's path stays valid for the whole test.
struct Pictures : PageFixture {
    Pictures() : PageFixture(demoToken()) {}
    QTemporaryDir dir;

    // A small picture on disk for the fake gallery to hand over.
    PickedFile picture() {
        // Each call overwrites the same picked.png in the fixture's directory, so repeated calls
        // hand over the same path; the picker only needs a real, readable image file.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x99, 0xFF));
        const QString path = dir.filePath(QStringLiteral("picked.png"));
        image.save(path);
        // PickedFile takes the full path and then the display name; both name the same file.
        return {path, QStringLiteral("picked.png")};
    }
    KeyValueStore& store() { return app.services().settings(); }
    ChatBackgroundPage* background() {
        auto* page = new ChatBackgroundPage(app.root().context());
        // The page is created first, but push runs only if startSignedIn succeeds (short-circuit);
        // if either step fails the caller gets null and its QVERIFY(page) stops the test.
        return startSignedIn() && push(page) ? page : nullptr;
    }
    // Lists the names of the marked preset tiles in tile order; tests expect an empty list while
    // the default or a picture is shown.
    QStringList marked(ChatBackgroundPage* page) {
        QStringList out;
        for (BackgroundPresetTile* tile : page->presetTiles())
            if (tile->isMarked()) out << tile->name();
        return out;
    }
    // The page must hold a QLabel named colorPreviewText, because the findChild result is
    // dereferenced without a check.
    QString previewText(QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("colorPreviewText"))->text(); }
};

}  // namespace

// Each private slot is one QtTest case; a slot with a _data twin runs once per row added there,
// and QFETCH reads that row's columns.
class TestPicturePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- chat background ----

    void withNothingStoredThePreviewIsTheDefault() {
        Pictures f;
        ChatBackgroundPage* page = f.background();
        QVERIFY(page);
        // With nothing stored under the background key, the preview kind is default and no preset
        // is marked.
        QCOMPARE(page->previewKind(), QStringLiteral("default"));
        QVERIFY(f.marked(page).isEmpty());
        // hexToColor is static and reads the three hex pairs of #RRGGBB as red, green and blue, in
        // that order.
        QCOMPARE(ChatBackgroundPage::hexToColor(QStringLiteral("#E0F2F7")), QColor(0xE0, 0xF2, 0xF7));
    }

    // There are two routes to the same stored colour: tapping the preset tile, or answering the
    // custom picker with that preset's value. Only the snack bar wording differs, naming the
    // preset in one case and the custom colour in the other.
    void aColourIsStoredAndMarksItsPreset_data() {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("the preset") << false << "✅ 背景颜色已设置为 薄荷绿";
        QTest::newRow("the same colour in the picker") << true << "✅ 背景颜色已设置为 自定义颜色";
    }
    void aColourIsStoredAndMarksItsPreset() {
        QFETCH(bool, custom);
        QFETCH(QString, snackBar);
        Pictures f;
        ChatBackgroundPage* page = f.background();
        QVERIFY(page);
        if (custom) {
            // The fake picker answers with this RGB value when the dialog opens, so the click ends
            // with a chosen colour.
            f.app.colorPicker().answer = 0xE0F7E9;
            f.click(QStringLiteral("customColorButton"));
        } else {
            // Preset tiles are named backgroundPreset_ plus their hex digits, so this finds the
            // tile for the same colour the custom row picks.
            QTest::mouseClick(page->findChild<BackgroundPresetTile*>(QStringLiteral("backgroundPreset_E0F7E9")),
                              Qt::LeftButton);
        }
        // QTRY_COMPARE polls the event loop, because the snack bar may appear after the click has
        // returned.
        QTRY_COMPARE(f.snackBars(), QStringList{snackBar});
        // Both rows store the same upper-case #RRGGBB text. The custom row still marks the preset,
        // so marking follows the stored value, not how it was chosen.
        QCOMPARE(f.store().getString(kBackgroundKey), std::optional<QString>(QStringLiteral("#E0F7E9")));
        QCOMPARE(f.marked(page), QStringList{"薄荷绿"});
        QCOMPARE(page->previewKind(), QStringLiteral("color"));
        // The preview text is the label prefix followed by the stored hex string.
        QCOMPARE(f.previewText(page), QStringLiteral("颜色: #E0F7E9"));
        // Only the device holds the colour; the profile's field is untouched.
        QVERIFY(f.requests(kUpdateProfilePath).isEmpty());
    }

    // The dialog starts from the stored value only when that value is a colour. A stored picture
    // path or a missing key both start from the same default, the value that hexToColor reads in
    // the first test.
    void theColourDialogStartsFromTheStoredColourOnly_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<uint>("start");
        QTest::newRow("a colour") << "#FFE5EC" << 0xFFE5ECu;
        QTest::newRow("a picture") << "/api/file/1/download" << 0xE0F2F7u;
        QTest::newRow("nothing") << "" << 0xE0F2F7u;
    }
    void theColourDialogStartsFromTheStoredColourOnly() {
        QFETCH(QString, stored);
        QFETCH(uint, start);
        Pictures f;
        // The empty row leaves the key absent instead of storing an empty string.
        if (!stored.isEmpty()) f.store().setString(kBackgroundKey, stored);
        ChatBackgroundPage* page = f.background();
        QVERIFY(page);
        f.click(QStringLiteral("customColorButton"));
        // The fake picker records every request, so exactly one means one dialog for one click.
        QTRY_COMPARE(f.app.colorPicker().requests.size(), 1);
        const ColorPickerRequest request = f.app.colorPicker().requests.first();
        QCOMPARE(request.start, quint32(start));
        QCOMPARE(request.title, QStringLiteral("选择背景颜色"));
        QCOMPARE(request.shadeHeading, QStringLiteral("选择色调"));
        // The dialog offers primary, accent and combined swatches, but not black and white.
        QVERIFY(request.primarySwatches && request.accentSwatches && request.bothSwatches && !request.blackAndWhite);
        // Cancelled: nothing changes, nothing is said.
        QCoreApplication::processEvents();
        // The empty row expects the key to be absent; the others expect the stored text left
        // untouched.
        QCOMPARE(f.store().getString(kBackgroundKey), stored.isEmpty() ? std::nullopt : std::optional(stored));
        QVERIFY(f.snackBars().isEmpty());
    }

    void aGalleryPictureIsUploadedAndShown() {
        Pictures f;
        ChatBackgroundPage* page = f.background();
        QVERIFY(page);
        // This is primed before the click; the fake gallery hands the file over on its next call.
        f.app.imagePicker().pictures = {f.picture()};
        f.click(QStringLiteral("pickBackgroundImageButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"✅ 背景图片已保存"});
        // calls holds pairs whose second member is the pick options; value(0) returns a default
        // pair if the picker was never called, and the checks below then fail.
        const ImagePickOptions options = f.app.imagePicker().calls.value(0).second;
        // The gallery is asked for at most 1080 by 1920 pixels at quality 85.
        QCOMPARE(options.maxWidth, 1080);
        QCOMPARE(options.maxHeight, 1920);
        QCOMPARE(options.quality, 85);
        const std::optional<QString> stored = f.store().getString(kBackgroundKey);
        // The server path from the upload answer is stored, not the local file path.
        QVERIFY(stored && stored->startsWith(QLatin1String("/api/file/")));
        auto* picture = page->findChild<NetworkImage*>(QStringLiteral("previewPicture"));
        // The preview URL is the API base URL with the stored path appended as plain text.
        QCOMPARE(picture->url().toString(), f.app.services().api().apiBaseUrl() + *stored);
        QTRY_VERIFY(picture->hasImage());
        QCOMPARE(page->previewKind(), QStringLiteral("picture"));
        // A picture background marks no preset tile.
        QVERIFY(f.marked(page).isEmpty());
    }

    void aCancelledGallerySetsNothing() {
        Pictures f;
        // Starting from a stored colour shows that a cancelled pick leaves it in place.
        f.store().setString(kBackgroundKey, QStringLiteral("#FFE5EC"));
        ChatBackgroundPage* page = f.background();
        QVERIFY(page);
        // pictures was never set, so the fake gallery hands over nothing for this call.
        f.click(QStringLiteral("pickBackgroundImageButton"));
        // Waits until the picker has been called once before checking that nothing followed.
        QTRY_COMPARE(f.app.imagePicker().calls.size(), 1);
        QCoreApplication::processEvents();
        QVERIFY(f.snackBars().isEmpty());
        QCOMPARE(f.store().getString(kBackgroundKey), std::optional<QString>(QStringLiteral("#FFE5EC")));
        QVERIFY(f.requests("/ai/api/image/upload").isEmpty());
    }

    // Runs once with the backend up and once with it stopped after the page has opened.
    void theResetClearsTheDeviceAndTheProfileField_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("backend unreachable") << false;
    }
    void theResetClearsTheDeviceAndTheProfileField() {
        QFETCH(bool, online);
        Pictures f;
        f.store().setString(kBackgroundKey, QStringLiteral("#FFE5EC"));
        (*f.world->userNamed(DemoWorld::kUsername))["chat_background"] = "#FFE5EC";
        ChatBackgroundPage* page = f.background();
        QVERIFY(page);
        // Stopping only after the push keeps sign-in and page opening online, so only the reset's
        // request fails.
        if (!online) f.app.backend().stop();
        f.click(QStringLiteral("resetBackgroundButton"));
        QTRY_COMPARE(f.snackBars().size(), 1);
        // The device key is gone in both rows, so the local removal does not depend on the server
        // succeeding.
        QVERIFY(!f.store().contains(kBackgroundKey));
        if (online) {
            QCOMPARE(f.snackBars().first(), QStringLiteral("✅ 已恢复默认背景"));
            QCOMPARE(json::string(*f.world->userNamed(DemoWorld::kUsername), "chat_background"), QString());
            QCOMPARE(page->previewKind(), QStringLiteral("default"));
        } else {
            QVERIFY(f.snackBars().first().startsWith(QStringLiteral("重置失败: Exception: 网络错误")));
            // Offline, the preview keeps showing the colour even though the key was removed.
            QCOMPARE(page->previewKind(), QStringLiteral("color"));
        }
    }

    // ---- profile ----

    void theLevelGoesByWholeDays_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("level");
        // A fixed now, repeated in the test slot, makes each row's age in whole days exact.
        const QDateTime now(QDate(2024, 5, 1), QTime(8, 0));
        // Builds a yyyy-MM-dd HH:mm:ss timestamp that many days before now, minus any extra
        // seconds; a negative day count gives a time in the future.
        auto daysAgo = [&](int days, int extraSeconds = 0) {
            return now.addDays(-days).addSecs(-extraSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        // Six days plus an hour is still short of seven whole days, so it stays at the lowest
        // level. The rows place the level changes at 7, 30, 90 and 365 days.
        QTest::newRow("6 days and a bit") << daysAgo(6, 3600) << "新手";
        QTest::newRow("7 days") << daysAgo(7) << "初级会员";
        QTest::newRow("29 days") << daysAgo(29) << "初级会员";
        QTest::newRow("30 days") << daysAgo(30) << "中级会员";
        QTest::newRow("89 days") << daysAgo(89) << "中级会员";
        // The ISO form with a T is read the same as the form with a space.
        QTest::newRow("90 days, ISO form") << now.addDays(-90).toString(Qt::ISODate) << "高级会员";
        QTest::newRow("364 days") << daysAgo(364) << "高级会员";
        QTest::newRow("365 days") << daysAgo(365) << "VIP会员";
        // A future date, unreadable text and an absent value all fall back to the lowest level.
        QTest::newRow("in the future") << daysAgo(-3) << "新手";
        QTest::newRow("unreadable") << "昨天"
                                    << "新手";
        QTest::newRow("absent") << QString() << "新手";
    }
    void theLevelGoesByWholeDays() {
        QFETCH(QString, createdAt);
        QFETCH(QString, level);
        const QDateTime now(QDate(2024, 5, 1), QTime(8, 0));
        // A null QString row stands for an absent value and becomes nullopt.
        const std::optional<QString> value = createdAt.isNull() ? std::nullopt : std::optional(createdAt);
        // membershipLevel takes now as a parameter, so the result does not depend on the real
        // clock.
        QCOMPARE(membershipLevel(value, now).name, level);
    }

    void theRegistrationDateReadsBothForms_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date and time") << "2024-01-01 08:00:00"
                                       << "2024-01-01";
        QTest::newRow("ISO with T") << "2024-01-01T08:00:00"
                                    << "2024-01-01";
        QTest::newRow("ISO with zone") << "2024-01-01T08:00:00.123+08:00"
                                       << "2024-01-01";
        QTest::newRow("date only") << "2024-01-01"
                                   << "2024-01-01";
        // Text that matches no date form is shown as it is, even though it contains a T; only an
        // absent value shows the unknown placeholder.
        QTest::newRow("text with a T, no date") << "Today"
                                                << "Today";
        QTest::newRow("absent") << QString() << "未知";
    }
    void theRegistrationDateReadsBothForms() {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        QCOMPARE(registrationDate(createdAt.isNull() ? std::nullopt : std::optional(createdAt)), shown);
    }

    void thePhoneBeingTypedSurvivesTheRefreshAndIsSavedTrimmed() {
        Pictures f;
        QVERIFY(f.startSignedIn());
        (*f.world->userNamed(DemoWorld::kUsername))["phone"] = "13800000000";
        // Every profile answer comes late, so the page's first one arrives after the typing.
        f.app.backend().script("GET", kProfilePath,
                               ScriptedAnswer::json({{"success", true},
                                                     {"user",
                                                      {{"id", 1},
                                                       {"username", "demo"},
                                                       {"phone", "13800000000"},
                                                       {"email", "demo@example.com"},
                                                       {"created_at", "2024-01-01 08:00:00"}}}})
                                   .after(300));
        // The handed user has only an id and a username, so the phone, email and date shown must
        // come from the page's own profile request.
        User handed;
        handed.id = 1;
        handed.username = QStringLiteral("demo");
        auto* page = new ProfilePage(f.app.root().context(), handed);
        QVERIFY(f.push(page));
        auto* phone = page->findChild<QLineEdit*>(QStringLiteral("profilePhone"));
        phone->setFocus();
        // The phone is typed with blanks on both sides before the delayed profile answer arrives.
        QTest::keyClicks(phone, QStringLiteral(" 139 "));
        // The registration label filling in shows that the profile answer has been applied.
        QTRY_COMPARE(page->findChild<QLabel*>(QStringLiteral("profileRegistered"))->text(),
                     QStringLiteral("2024-01-01"));
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("profileEmail"))->text(),
                 QStringLiteral("demo@example.com"));
        // The refresh left the field being typed in untouched.
        QCOMPARE(phone->text(), QStringLiteral(" 139 "));
        f.click(QStringLiteral("profileSaveButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"保存成功"});
        // The save sends the phone with its surrounding blanks trimmed.
        QCOMPARE(f.requests(kUpdateProfilePath).value(0).json().value("phone", ""), std::string("139"));
        // Saved: the page shows the phone as the refreshed profile gives it (the script's).
        QCOMPARE(phone->text(), QStringLiteral("13800000000"));
        // The page is no longer busy once the save and its refresh are done.
        QVERIFY(!page->isBusy());
    }

    // The profile's sheets stand on the window and go with the page (the back key).
    void theProfileSheetsGoWithThePage_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheetName");
        QTest::newRow("avatar source") << "profileAvatarButton" << "avatarSourceSheet";
        QTest::newRow("account deletion") << "deleteAccountButton" << "deleteAccountSheet";
    }
    void theProfileSheetsGoWithThePage() {
        QFETCH(QString, button);
        QFETCH(QString, sheetName);
        Pictures f;
        QVERIFY(f.startSignedIn());
        // QPointer becomes null when the page is deleted, which is how the test sees the pop
        // destroy it.
        QPointer page = new ProfilePage(f.app.root().context(), User{});
        QVERIFY(f.push(page));
        f.click(button);
        // Sheets are children of the window, not of the page, so the search starts from the
        // window.
        QPointer sheet = f.app.root().window().findChild<BottomSheet*>(sheetName);
        QVERIFY(sheet && sheet->isVisible());
        f.app.navigator().pop();
        QTRY_VERIFY(!page);
        // The sheet may be deleted or only hidden; either outcome passes.
        QTRY_VERIFY(!sheet || !sheet->isVisible());
    }

    void anUploadedAvatarShowsWithoutAReload() {
        Pictures f;
        QVERIFY(f.startSignedIn());
        // Uses the signed-in user, or an empty User if there is none.
        auto* page = new ProfilePage(f.app.root().context(), f.app.root().signedInUser().value_or(User{}));
        QVERIFY(f.push(page));
        QTRY_VERIFY(!f.requests(kProfilePath).isEmpty());
        f.app.imagePicker().pictures = {f.picture()};
        f.click(QStringLiteral("profileAvatarButton"));
        auto* sheet = f.app.root().window().findChild<BottomSheet*>(QStringLiteral("avatarSourceSheet"));
        QVERIFY(sheet);
        // Choosing the gallery in the source sheet calls the fake picker, which hands over the
        // primed picture.
        sheet->findChild<QPushButton*>(QStringLiteral("avatarFromGallery"))->click();
        QTRY_COMPARE(f.snackBars(), QStringList{"头像更新成功"});
        // Avatar picks ask for a width of 512 at quality 80.
        QCOMPARE(f.app.imagePicker().calls.value(0).second.maxWidth, 512);
        QCOMPARE(f.app.imagePicker().calls.value(0).second.quality, 80);
        // The page's user already holds the uploaded server path, with no further profile load
        // needed.
        QVERIFY(page->user().avatarUrl.value_or(QString()).startsWith(QLatin1String("/api/file/")));
        auto* avatar = page->findChild<NetworkImage*>(QStringLiteral("profileAvatar"));
        QTRY_VERIFY(avatar->hasImage());

        // The picture itself asks for a new one too, not only its camera badge.
        const auto sourceSheetOpen = [&] {
            for (BottomSheet* s : f.app.root().window().findChildren<BottomSheet*>(QStringLiteral("avatarSourceSheet")))
                if (s->isVisible() && !s->isFinished()) return true;
            return false;
        };
        // The first sheet must be gone before the tap, or the check after the tap could see the
        // old sheet instead of a new one.
        QTRY_VERIFY(!sourceSheetOpen());
        // Clicks the centre of the image itself.
        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
        QTRY_VERIFY(sourceSheetOpen());
    }

    // The source sheet's "取消" closes it without asking any picker.
    void theAvatarSourceSheetCancels() {
        Pictures f;
        QVERIFY(f.startSignedIn());
        auto* page = new ProfilePage(f.app.root().context(), f.app.root().signedInUser().value_or(User{}));
        QVERIFY(f.push(page));
        // A picture is primed anyway, so an empty calls list shows the picker was not asked, not
        // that it had nothing to hand over.
        f.app.imagePicker().pictures = {f.picture()};
        f.click(QStringLiteral("profileAvatarButton"));
        QPointer sheet = f.app.root().window().findChild<BottomSheet*>(QStringLiteral("avatarSourceSheet"));
        QVERIFY(sheet);
        auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("avatarSourceCancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        // The button is polled for visibility before the click, since it may only show once the
        // sheet has opened.
        QTRY_VERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling deletes the sheet, not just hides it.
        QTRY_VERIFY(!sheet);
        QVERIFY(f.settle());
        QVERIFY(f.app.imagePicker().calls.isEmpty());
        QVERIFY(f.snackBars().isEmpty());
    }

    // The device checks the password before the word: an empty password is reported first. A word
    // other than DELETE, ignoring case and surrounding blanks, sends nothing. The password is sent
    // exactly as typed, so a trailing blank reaches the server and is rejected there.
    void theDeletionChecksThenSendsThePasswordAsTyped_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no password, no word") << ""
                                              << ""
                                              << "请输入当前密码" << false;
        QTest::newRow("misspelt word") << "demo1234"
                                       << "DELET"
                                       << "请输入 DELETE 以确认删除账号" << false;
        QTest::newRow("blank after the password") << "demo1234 "
                                                  << "DELETE"
                                                  << "删除失败: Exception: 密码错误" << false;
        QTest::newRow("small letters with blanks") << "demo1234"
                                                   << " delete "
                                                   << "账号已永久删除" << true;
    }
    void theDeletionChecksThenSendsThePasswordAsTyped() {
        QFETCH(QString, password);
        QFETCH(QString, word);
        QFETCH(QString, message);
        QFETCH(bool, deleted);
        Pictures f;
        QVERIFY(f.startSignedIn());
        // A stored background lets the successful row show that deletion also clears device
        // settings.
        f.store().setString(kBackgroundKey, QStringLiteral("#FFE5EC"));
        auto* page = new ProfilePage(f.app.root().context(), User{});
        QVERIFY(f.push(page));
        f.click(QStringLiteral("deleteAccountButton"));
        auto* sheet = f.app.root().window().findChild<BottomSheet*>(QStringLiteral("deleteAccountSheet"));
        QVERIFY(sheet);
        sheet->findChild<QLineEdit*>(QStringLiteral("deletePassword"))->setText(password);
        sheet->findChild<QLineEdit*>(QStringLiteral("deleteConfirmation"))->setText(word);
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("deleteConfirm")), Qt::LeftButton);
        QTRY_COMPARE(f.snackBars(), QStringList{message});
        const QList<RecordedRequest> sent = f.requests(kDeletePath);
        // A request goes out exactly when both device checks pass; the two rows that fail them
        // send none.
        QCOMPARE(sent.isEmpty(), password.isEmpty() || word == QLatin1String("DELET"));
        if (!sent.isEmpty()) {
            QCOMPARE(sent.first().json().value("password", ""), password.toStdString());
            // The confirmation is sent as DELETE even when typed in small letters with blanks.
            QCOMPARE(sent.first().json().value("confirm_text", ""), std::string("DELETE"));
        }
        if (deleted) {
            // After deletion only the login page remains. The token and the background key are
            // gone, and the demo user no longer exists on the server.
            QTRY_COMPARE(f.app.topPage(), QStringLiteral("loginPage"));
            QCOMPARE(f.app.navigator().depth(), 1);
            QVERIFY(!f.app.secureStore().values.contains(QStringLiteral("auth_token")));
            QVERIFY(!f.store().contains(kBackgroundKey));
            QVERIFY(!f.world->userNamed(DemoWorld::kUsername));
        } else {
            // The dialog stays with its input, ready again; the user stays signed in.
            QVERIFY(sheet && !sheet->isFinished());
            // The confirm button is enabled again after a failed attempt.
            QTRY_VERIFY(sheet->findChild<QPushButton*>(QStringLiteral("deleteConfirm"))->isEnabled());
            QCOMPARE(sheet->findChild<QLineEdit*>(QStringLiteral("deletePassword"))->text(), password);
            QCOMPARE(f.top(), page);
            QVERIFY(f.app.secureStore().values.contains(QStringLiteral("auth_token")));
        }
    }

    void aDeletionEndsOnTheLoginPageEvenWhenTheProfileClosedMeanwhile() {
        Pictures f;
        QVERIFY(f.startSignedIn());
        // The deletion answer is held back 400 ms so the profile page can be popped while it is
        // still pending.
        f.app.backend().script("POST", kDeletePath, ScriptedAnswer::json({{"success", true}}).after(400));
        auto* page = new ProfilePage(f.app.root().context(), User{});
        QVERIFY(f.push(page));
        f.click(QStringLiteral("deleteAccountButton"));
        auto* sheet = f.app.root().window().findChild<BottomSheet*>(QStringLiteral("deleteAccountSheet"));
        sheet->findChild<QLineEdit*>(QStringLiteral("deletePassword"))->setText(QStringLiteral("demo1234"));
        sheet->findChild<QLineEdit*>(QStringLiteral("deleteConfirmation"))->setText(QStringLiteral("DELETE"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("deleteConfirm")), Qt::LeftButton);
        // The confirm button's text changes as soon as the request starts.
        QCOMPARE(sheet->findChild<QPushButton*>(QStringLiteral("deleteConfirm"))->text(), QStringLiteral("处理中..."));
        // While it runs the sheet cannot be left.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!sheet->isFinished());
        // Cancel stays disabled while the request runs.
        QVERIFY(!sheet->findChild<QPushButton*>(QStringLiteral("deleteCancel"))->isEnabled());
        QTRY_COMPARE(f.requests(kDeletePath).size(), 1);
        // Popping the profile page while the answer is pending must not stop the move to the login
        // page once the answer arrives.
        f.app.navigator().pop();
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("loginPage"));
        QCOMPARE(f.app.navigator().depth(), 1);
    }

    // ---- assistant avatar ----

    void theEightPresetsComeFromTheAvatarService() {
        // presets is static and builds its URLs from the host passed in, so no backend is needed
        // here.
        const QList<PresetAvatar> presets = AIAvatarPage::presets(QStringLiteral("avatars.example"));
        // Each URL uses that host, a seed, a background colour and size 200; indexes 1 and 7 are
        // checked as samples.
        QCOMPARE(presets.size(), 8);
        QCOMPARE(presets[1].name, QStringLiteral("友好助手"));
        QCOMPARE(
            presets[1].url,
            QStringLiteral("https://avatars.example/7.x/bottts/png?seed=friendly&backgroundColor=4CAF50&size=200"));
        QCOMPARE(presets[7].url,
                 QStringLiteral("https://avatars.example/7.x/bottts/png?seed=future&backgroundColor=00BCD4&size=200"));
    }

    void aPresetIsStoredForTheUserAndReported() {
        Pictures f;
        QVERIFY(f.startSignedIn());
        auto* page = new AIAvatarPage(f.app.root().context());
        QVERIFY(f.push(page));
        // The page has sent its profile request before the tile is tapped.
        QTRY_VERIFY(!f.requests(kProfilePath).isEmpty());
        auto* tile = page->findChild<QPushButton*>(QStringLiteral("aiAvatarPreset_1"));
        QTRY_VERIFY(tile->findChild<NetworkImage*>()->hasImage());
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_COMPARE(f.snackBars(), QStringList{"✅ 已设置为 友好助手"});
        // The expected URL is built with the demo backend's host, the same host the page uses.
        const QString url = AIAvatarPage::presets(f.app.backend().host())[1].url;
        // storageKey takes a user id, so this reads the device value kept for user 1.
        QCOMPARE(f.store().getString(AIAvatarPage::storageKey(1)), std::optional(url));
        QCOMPARE(json::string(*f.world->userNamed(DemoWorld::kUsername), "ai_avatar_url"), url);
        QCOMPARE(page->currentValue(), std::optional(url));
        // Only the chosen tile has its marked property set.
        QVERIFY(tile->property("marked").toBool());
        QVERIFY(!page->findChild<QPushButton*>(QStringLiteral("aiAvatarPreset_0"))->property("marked").toBool());
    }

    void theKeyIsWrittenBeforeTheBackendHears() {
        Pictures f;
        QVERIFY(f.startSignedIn());
        // The avatar update is made to fail with a 500 status and an error text.
        f.app.backend().script("POST", kAiAvatarPath, ScriptedAnswer::json(500, {{"error", "服务器繁忙"}}));
        auto* page = new AIAvatarPage(f.app.root().context());
        QVERIFY(f.push(page));
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("aiAvatarPreset_0")), Qt::LeftButton);
        // The page is busy right after the click, before any answer arrives.
        QVERIFY(page->isBusy());
        QTRY_COMPARE(f.snackBars().size(), 1);
        QCOMPARE(f.snackBars().first(), QStringLiteral("设置失败: Exception: 服务器繁忙"));
        // The device key was written even though the server refused, so the write happens before
        // the outcome is known.
        QVERIFY(f.store().getString(AIAvatarPage::storageKey(1)).has_value());
        // currentValue stays empty, since it is set only after the server accepts.
        QCOMPARE(page->currentValue(), std::nullopt);
        QVERIFY(!page->isBusy());
    }

    void aStoredValueShowsByItsForm_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("address");  // empty: the default avatar
        // A value beginning with a slash is a server path and is shown through the API base URL;
        // one that is neither http nor a path shows the default avatar.
        QTest::newRow("a server path") << "/api/file/1/download"
                                       << "/api/file/1/download";
        QTest::newRow("neither http nor a path") << "avatar.png"
                                                 << "";
    }
    void aStoredValueShowsByItsForm() {
        QFETCH(QString, stored);
        QFETCH(QString, address);
        Pictures f;
        // The chat page mirrors the server's value into the key: both hold it.
        f.store().setString(AIAvatarPage::storageKey(1), stored);
        (*f.world->userNamed(DemoWorld::kUsername))["ai_avatar_url"] = stored.toStdString();
        QVERIFY(f.startSignedIn());
        auto* page = new AIAvatarPage(f.app.root().context());
        QVERIFY(f.push(page));
        // currentValue holds the stored value as it is in both rows, including the one that shows
        // no picture.
        QTRY_COMPARE(page->currentValue(), std::optional(stored));
        auto* picture = page->findChild<NetworkImage*>(QStringLiteral("aiAvatarPicture"));
        // The picture sits in a QStackedWidget whose page 0 is the default avatar and page 1 the
        // picture.
        auto* preview = qobject_cast<QStackedWidget*>(picture->parentWidget());
        if (address.isEmpty()) {
            QCOMPARE(preview->currentIndex(), 0);
        } else {
            QCOMPARE(preview->currentIndex(), 1);
            QCOMPARE(picture->url().toString(), f.app.services().api().apiBaseUrl() + address);
        }
    }

    void theResetRemovesTheKeyAndClearsTheBackend() {
        Pictures f;
        // Starts with an http URL stored both on the device and on the server.
        f.store().setString(AIAvatarPage::storageKey(1), QStringLiteral("https://x.example/a.png"));
        (*f.world->userNamed(DemoWorld::kUsername))["ai_avatar_url"] = "https://x.example/a.png";
        QVERIFY(f.startSignedIn());
        auto* page = new AIAvatarPage(f.app.root().context());
        QVERIFY(f.push(page));
        QTRY_VERIFY(page->currentValue().has_value());
        f.click(QStringLiteral("resetAiAvatarButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"✅ 已恢复默认头像"});
        QVERIFY(!f.store().contains(AIAvatarPage::storageKey(1)));
        // The reset sends an empty ai_avatar_url. The fallback of x makes a missing field fail
        // this comparison.
        QCOMPARE(f.requests(kAiAvatarPath).value(0).json().value("ai_avatar_url", "x"), std::string());
        QCOMPARE(page->currentValue(), std::nullopt);
        // A cancelled gallery afterwards changes nothing and says nothing.
        f.click(QStringLiteral("uploadAiAvatarButton"));
        QTRY_COMPARE(f.app.imagePicker().calls.size(), 1);
        QCoreApplication::processEvents();
        // Only the reset's snack bar is there.
        QCOMPARE(f.snackBars().size(), 1);
        QVERIFY(!page->isBusy());
    }
};

// Generates main with an application object and runs every slot of TestPicturePages.
QTEST_MAIN(TestPicturePages)
#include "tst_picture_pages.moc"
