#pragma once
// The whole application over the local backend: real services, memory stores, a fake clock.

#include "app/app_services.h"
#include "app/main_window.h"
#include "app/sorvela_app.h"
#include "pages/login_page.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "services/notification_service.h"
#include "support/backend_client.h"
#include "support/fake_clock.h"
#include "support/fake_color_picker.h"
#include "support/fake_pickers.h"
#include "support/memory_stores.h"
#include "support/recording_notification_display.h"
#include "support/recording_url_opener.h"
#include "support/run_task.h"
#include "widgets/navigator.h"
#include "widgets/picture_cache.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// Waits for the login page on top with its form shown.
inline bool waitForLoginForm(const Navigator& navigator, int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [&] {
            auto* login = qobject_cast<LoginPage*>(navigator.currentPage());
            auto* button = login ? login->findChild<QWidget*>(QStringLiteral("loginButton")) : nullptr;
            return button && button->isVisible();
        },
        timeoutMs);
}

class AppHarness {
public:
    explicit AppHarness(std::optional<QString> savedToken = std::nullopt)
        : AppHarness(std::make_unique<MemorySecureStore>()) {
        if (savedToken) secure_->values.insert(QStringLiteral("auth_token"), *savedToken);
    }
    // With another secure store (the system keyring's, say) in place of the memory one; then
    // secureStore() is not there.
    explicit AppHarness(std::unique_ptr<SecureStore> secure) {
        started_ = backend_.start();
        build(clientConfigFor(backend_), std::move(secure));
    }
    // Against a backend elsewhere (another process): backend() is then not the one answering.
    AppHarness(BackendConfig config, const QString& savedToken) {
        auto secure = std::make_unique<MemorySecureStore>();
        secure->values.insert(QStringLiteral("auth_token"), savedToken);
        started_ = true;
        build(std::move(config), std::move(secure));
    }

private:
    void build(BackendConfig config, std::unique_ptr<SecureStore> secure) {
        // Pictures are cached by address, and this backend's port may be one that an earlier
        // fixture, or an earlier run of the same test, had: every fixture starts with none.
        PictureCache::shared().clear();
        secure_ = dynamic_cast<MemorySecureStore*>(secure.get());
        auto display = std::make_unique<RecordingNotificationDisplay>();
        display_ = display.get();
        services_ =
            std::make_unique<AppServices>(std::move(config), std::move(secure), std::make_unique<MemoryKeyValueStore>(),
                                          clock_, dir_.filePath(QStringLiteral("schedule.json")), std::move(display));
        // No test opens a real file dialog: the pickers and the share sheet answer as told.
        MediaPlatform media{std::make_unique<FakeImagePicker>(), std::make_unique<FakeFilePicker>(),
                            std::make_unique<RecordingShareSheet>()};
        imagePicker_ = static_cast<FakeImagePicker*>(media.imagePicker.get());
        filePicker_ = static_cast<FakeFilePicker*>(media.filePicker.get());
        share_ = static_cast<RecordingShareSheet*>(media.share.get());
        services_->setMediaPlatform(std::move(media));
        // Tests never start a browser: the opener records instead.
        auto opener = std::make_unique<RecordingUrlOpener>();
        opener_ = opener.get();
        services_->setUrlOpener(std::move(opener));
        auto colors = std::make_unique<FakeColorPicker>();
        colorPicker_ = colors.get();
        services_->setColorPicker(std::move(colors));
        root_ = std::make_unique<SorvelaApp>(*services_);
    }

public:
    bool backendStarted() const { return started_; }
    void start() {
        root_->start();
        root_->window().show();
    }
    // Ends the root as the process does when it quits.
    void closeRoot() { root_.reset(); }

    LocalBackend& backend() { return backend_; }
    MemorySecureStore& secureStore() { return *secure_; }
    RecordingNotificationDisplay& display() { return *display_; }
    FakeClock& clock() { return clock_; }
    FakeImagePicker& imagePicker() { return *imagePicker_; }
    FakeFilePicker& filePicker() { return *filePicker_; }
    RecordingShareSheet& share() { return *share_; }
    RecordingUrlOpener& urlOpener() { return *opener_; }
    FakeColorPicker& colorPicker() { return *colorPicker_; }
    SorvelaApp& root() { return *root_; }
    // The socket of the signed-in user's session; null while no session is open.
    WebSocketService* webSocket() const { return root_->session() ? &root_->session()->webSocket() : nullptr; }
    AppServices& services() { return *services_; }
    Navigator& navigator() { return root_->navigator(); }
    bool waitForLoginForm(int timeoutMs = 10000) { return ::waitForLoginForm(navigator(), timeoutMs); }
    QString topPage() const {
        QWidget* top = root_->navigator().currentPage();
        return top ? top->objectName() : QString();
    }
    template <typename T>
    T* find(const QString& name) const {
        return root_->window().findChild<T*>(name);
    }

private:
    QTemporaryDir dir_;
    FakeClock clock_;
    LocalBackend backend_;
    bool started_ = false;
    MemorySecureStore* secure_ = nullptr;
    RecordingNotificationDisplay* display_ = nullptr;
    FakeImagePicker* imagePicker_ = nullptr;
    FakeFilePicker* filePicker_ = nullptr;
    RecordingShareSheet* share_ = nullptr;
    RecordingUrlOpener* opener_ = nullptr;
    FakeColorPicker* colorPicker_ = nullptr;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<SorvelaApp> root_;
};

inline constexpr const char* kProfilePath = "/ai/api/user/profile";
inline constexpr const char* kLogoutPath = "/ai/api/auth/logout";
inline constexpr const char* kLoginPath = "/ai/api/auth/login";

// A reminder list with one reminder due tomorrow, as the backend sends it.
inline Json tomorrowReminder(const FakeClock& clock) {
    const QString when = clock.now().toLocalTime().addDays(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return Json::array({Json{
        {"id", 41}, {"content", "开会提醒"}, {"remind_time", when}, {"repeat_type", "once"}, {"status", "pending"}}});
}

// The ids of our own notifications still scheduled.
inline QSet<qint64> pendingNotifications(AppServices& services) {
    return runTask(services.notifications().getPendingNotificationIds()).value.value_or(QSet<qint64>{});
}
