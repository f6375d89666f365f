#pragma once
// The process-wide services, each made once, with their dependencies handed in.
// Every service is constructed here and nowhere else.

#include "platform/desktop_notifications.h"
#include "platform/media_pickers.h"
#include "services/backend_config.h"

#include <QString>
#include <QStringList>

#include <memory>

class ApiService;
class Clock;
class DownloadService;
class KeyValueStore;
class LinkSource;
class LocalReminderSchedulerService;
class MethodChannel;
class NotificationService;
class ReminderService;
class ScheduleStore;
class SecureStore;
class UrlOpener;
class ColorPicker;

// The pickers and the share sheet pages use; the desktop's own unless a test puts fakes in.
struct MediaPlatform {
    std::unique_ptr<ImagePicker> imagePicker;
    std::unique_ptr<FilePicker> filePicker;
    std::unique_ptr<ShareSheet> share;
};

class AppServices {
public:
    // The schedule of our own notifications lives in scheduleFile; without a display the
    // desktop's notification service on the session bus is used.
    AppServices(BackendConfig backend, std::unique_ptr<SecureStore> secureStore,
                std::unique_ptr<KeyValueStore> settings, Clock& clock, QString scheduleFile,
                std::unique_ptr<NotificationDisplay> display = nullptr);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The application's own: QSettings, the system keyring and the resolved backend.
    static std::unique_ptr<AppServices> createForProcess(const QStringList& arguments);

    ApiService& api() const { return *api_; }
    NotificationService& notifications() const { return *notifications_; }
    LocalReminderSchedulerService& reminderScheduler() const { return *reminderScheduler_; }
    // The bridge to the device's reminders list.
    ReminderService& reminderService() const { return *reminderService_; }
    KeyValueStore& settings() const { return *settings_; }
    SecureStore& secureStore() const { return *secureStore_; }
    Clock& clock() const { return clock_; }
    ImagePicker& imagePicker() const { return *media_.imagePicker; }
    FilePicker& filePicker() const { return *media_.filePicker; }
    ShareSheet& share() const { return *media_.share; }
    DownloadService& downloads() const { return *downloads_; }
    // Replaces the pickers given (before the root application is made); the others stay.
    void setMediaPlatform(MediaPlatform media);
    UrlOpener& urlOpener() const { return *urlOpener_; }
    // Before the root is made: pages hold the opener they were given.
    void setUrlOpener(std::unique_ptr<UrlOpener> opener);
    ColorPicker& colorPicker() const { return *colorPicker_; }
    void setColorPicker(std::unique_ptr<ColorPicker> picker);
    // The links other starts of the application hand over, and the one it was started with.
    LinkSource& links() const { return *links_; }
    // Before the root is made.
    void setLinkSource(std::unique_ptr<LinkSource> links);
    // The platform's voice-shortcut channel.
    const std::shared_ptr<MethodChannel>& shortcutChannel() const { return shortcutChannel_; }
    void setShortcutChannel(std::shared_ptr<MethodChannel> channel) { shortcutChannel_ = std::move(channel); }

private:
    Clock& clock_;
    std::unique_ptr<KeyValueStore> settings_;
    std::unique_ptr<SecureStore> secureStore_;
    std::unique_ptr<NotificationDisplay> display_;
    std::unique_ptr<ScheduleStore> schedule_;
    std::unique_ptr<ApiService> api_;
    std::unique_ptr<NotificationService> notifications_;
    std::unique_ptr<LocalReminderSchedulerService> reminderScheduler_;
    MediaPlatform media_;
    std::unique_ptr<DownloadService> downloads_;
    std::unique_ptr<UrlOpener> urlOpener_;
    std::unique_ptr<ColorPicker> colorPicker_;
    std::unique_ptr<ReminderService> reminderService_;
    std::unique_ptr<LinkSource> links_;
    std::shared_ptr<MethodChannel> shortcutChannel_;
};
