/*
 * Builds every process-wide service once and hands each one the services it needs, so the order of
 * construction follows what depends on what. The storage, display and schedule come first, then
 * the API service, then the notification service and reminder scheduler built on them, then the
 * pickers, opener, downloads and links. The setters after construction swap the platform-facing
 * parts, such as the pickers, URL opener, colour picker and link source, for other
 * implementations. createForProcess wires in the process's own settings, keyring, clock and
 * schedule file.
 */
#include "app/app_services.h"

#include "device_reminders/reminder_service.h"
#include "platform/clock.h"
#include "platform/desktop_notifications.h"
#include "platform/key_value_store.h"
#include "platform/link_intake.h"
#include "platform/method_channel.h"
#include "platform/schedule_store.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "services/api/api_service.h"
#include "services/download_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/siri_shortcut_service.h"
#include "widgets/color_picker_dialog.h"
#include "widgets/desktop_pickers.h"

#include <QCoreApplication>
#include <QTimeZone>

// Members initialise in their declaration order in the header, not in this list's order. Each
// service dereferences members declared above it, so moving a member in the header would hand a
// service an empty pointer. A null display falls back to DesktopNotifications. The scheduler's
// lambda keeps the raw ApiService pointer, which stays valid because reverse destruction ends
// reminderScheduler_ before api_.
AppServices::AppServices(BackendConfig backend, std::unique_ptr<SecureStore> secureStore,
                         std::unique_ptr<KeyValueStore> settings, Clock& clock, QString scheduleFile,
                         std::unique_ptr<NotificationDisplay> display)
    : clock_(clock), settings_(std::move(settings)), secureStore_(std::move(secureStore)),
      display_(display ? std::move(display) : std::make_unique<DesktopNotifications>()),
      schedule_(std::make_unique<ScheduleStore>(std::move(scheduleFile))),
      api_(std::make_unique<ApiService>(std::move(backend), *secureStore_, clock_)),
      notifications_(std::make_unique<NotificationService>(*display_, *schedule_, *api_, clock_)),
      reminderScheduler_(std::make_unique<LocalReminderSchedulerService>(
          *notifications_, [api = api_.get()] { return api->getReminders(); }, *settings_, clock_,
          QTimeZone::systemTimeZone())),
      media_{std::make_unique<DesktopImagePicker>(), std::make_unique<DesktopFilePicker>(),
             std::make_unique<DesktopShareSheet>()},
      downloads_(std::make_unique<DownloadService>(*api_)), urlOpener_(std::make_unique<DesktopUrlOpener>()),
      colorPicker_(std::make_unique<DialogColorPicker>()), reminderService_(std::make_unique<ReminderService>()),
      links_(std::make_unique<LinkIntake>()),
      shortcutChannel_(std::make_shared<MethodChannel>(SiriShortcutService::kChannelName)) {}

// Only pickers that are set replace the current ones, so an empty MediaPlatform changes nothing.
// Passing only a fake filePicker keeps the desktop image picker and share sheet.
void AppServices::setMediaPlatform(MediaPlatform media) {
    if (media.imagePicker) media_.imagePicker = std::move(media.imagePicker);
    if (media.filePicker) media_.filePicker = std::move(media.filePicker);
    if (media.share) media_.share = std::move(media.share);
}

// Unlike setMediaPlatform, this setter and the two below replace the member whatever they are
// given.
void AppServices::setUrlOpener(std::unique_ptr<UrlOpener> opener) { urlOpener_ = std::move(opener); }

void AppServices::setColorPicker(std::unique_ptr<ColorPicker> picker) { colorPicker_ = std::move(picker); }

void AppServices::setLinkSource(std::unique_ptr<LinkSource> links) { links_ = std::move(links); }

// Members go in reverse order: services that use others first.
AppServices::~AppServices() = default;

// The settings are made first because BackendConfig::resolve reads them. They are moved into the
// services only afterwards, in the return statement.
std::unique_ptr<AppServices> AppServices::createForProcess(const QStringList& arguments) {
    auto settings = std::make_unique<SettingsKeyValueStore>();
    BackendConfig backend = BackendConfig::resolve(arguments, *settings);
    return std::make_unique<AppServices>(std::move(backend), std::make_unique<KeychainSecureStore>(),
                                         std::move(settings), Clock::system(), ScheduleStore::defaultFilePath());
}
