#pragma once
// Everything that lives for one signed-in user: its own WebSocket connection and its auth, the
// unread total of the social area (with a notification when it rises), the profile refreshes,
// the reactions to the application's lifecycle, the reminder presentation, the per-user caches
// and the sign-out clearing. Made when a user is signed in, destroyed when the session ends; nothing of one user
// survives into the next user's session. Views read from it and ask it; it holds no widgets.

#include "models/json.h"
#include "models/user.h"
#include "services/assistant_avatar_cache.h"
#include "services/category_lists.h"
#include "services/reminders/reminder_banner_queue.h"
#include "services/reminders/reminder_presentation.h"
#include "services/reminders/reminder_sheet_queue.h"
#include "services/session_identity.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class ApiService;
class AppLifecycle;
class Clock;
class DeepLinkService;
class KeyValueStore;
class LinkSource;
class MethodChannel;
class SiriShortcutService;
class LocalReminderSchedulerService;
class NotificationService;
class WebSocketService;
enum class AppLifecycleState;

// The process-wide services a session uses; they outlive every session.
struct SessionServices {
    ApiService& api;
    NotificationService& notifications;
    LocalReminderSchedulerService& reminderScheduler;
    KeyValueStore& settings;
    Clock& clock;
    // The links other starts hand over, and the platform's voice-shortcut channel.
    LinkSource& links;
    std::shared_ptr<MethodChannel> shortcutChannel;
};

// The widgets of the reminder presentation, shown over the main window by the shell.
class ReminderSurface {
public:
    virtual ~ReminderSurface() = default;
    // Opens the action sheet of a reminder record over whatever is on screen (an earlier sheet
    // included) and resumes once it has closed and the handler of its answer has started.
    virtual QCoro::Task<> showReminderSheet(Json record, ReminderSheetHandlers handlers) = 0;
    // Shows the session's banners above every page for as long as the queue lives.
    virtual void showReminderBanners(ReminderBannerQueue& banners) = 0;
    // A short message at the bottom of the window (the default time when none is given).
    virtual void showReminderMessage(QString message, std::optional<std::chrono::milliseconds> duration) = 0;
};

class UserSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kWarmupPause{1200};
    // A resume is handled when the last handled one started more than this long ago.
    static constexpr qint64 kResumeThrottleUs = 4'999'999;

    UserSession(SessionServices services, AppLifecycle& lifecycle, ReminderSurface& surface, User user,
                QObject* parent = nullptr);
    // Closes the connection of the user.
    ~UserSession() override;

    // The user the session was opened for.
    const User& user() const { return user_; }
    // The user the shell shows (refreshed from the profile; an empty theme reads as light).
    const User& currentUser() const { return currentUser_; }
    qint64 totalUnreadCount() const { return totalUnreadCount_; }

    // The user's id and the token held when the session began; none without either.
    const std::optional<SessionIdentity>& identity() const { return identity_; }
    // The user's connection: made with the session, connected once, closed when it ends.
    WebSocketService& webSocket() const { return *socket_; }
    // The bubbles' assistant avatars, read once per user for the session.
    AssistantAvatarCache& assistantAvatars() { return assistantAvatars_; }
    // The assistant chat's category lists of the user; they go with the session.
    CategoryLists& categoryLists() { return categoryLists_; }
    // The first frame of a home view: profile, guestbook check, then the reminder replay.
    QCoro::Task<> warmUp();
    QCoro::Task<> refreshUserProfile();
    // Asks for new guestbook notes and, when the check succeeds, recounts the unread total.
    QCoro::Task<> checkNewGuestbookMessages();

    // The user signed out: their reminder schedule and chat background go with them. Also for a
    // user of an earlier run whose session was refused before one was made.
    static void forgetSignedOutUser(const SessionServices& services);
    void signOut();

    // ---- reminder presentation ----
    // The register of presented reminders, the queue of sheets waiting behind the one shown and
    // the top banners replayed on entry and resume all live here, with the session; the widgets
    // that show them come from the surface.
    // A tapped reminder notification: shown at once over whatever is on screen, unless another
    // entry presented it in the last five minutes; its answers resolve the id on the backend.
    QCoro::Task<> presentReminder(Json record);
    ReminderPresentationRegister& presentedReminders() { return presented_; }
    ReminderSheetQueue& reminderSheets() { return sheets_; }
    ReminderBannerQueue& reminderBanners() { return banners_; }
    // The window stopped being active this often at most before the background hooks run again.
    static constexpr std::chrono::milliseconds kBackgroundThrottle{5000};

Q_SIGNALS:
    // The shown user or the unread total changed.
    void currentUserChanged();
    void totalUnreadCountChanged(qint64 total);
    void warmupFinished();
    // A resume was taken up, or skipped as too soon after the last one taken up.
    void resumeHandlingStarted();
    void resumeSkipped();
    // A deep link or the voice shortcut selected a page of the home view (0 the chat, 1 the
    // plans, 2 the reminders).
    void pageRequested(int index);

private:
    QCoro::Task<> initializeServices();
    // Connects the socket unless it already is (open, opening or reconnecting on its own).
    void openConnection();
    QCoro::Task<> updateTotalUnreadCount();
    QCoro::Task<> raiseUnreadNotification(qint64 rise);
    QCoro::Task<> handleAppResumed();
    QCoro::Task<> handleAppPaused();
    void onLifecycleChanged(AppLifecycleState state);

    // Reminder presentation hooks.
    void listenToReminderStream();
    // A reminder frame that came while the window was not active.
    QCoro::Task<> notifyBackgroundReminder(Json record);
    void handleAppLeftForeground();
    QCoro::Task<> suspendForegroundReminderNotifications(QString reason);
    static QCoro::Task<> restoreBackgroundReminderNotifications(LocalReminderSchedulerService* scheduler);
    QCoro::Task<> replayPendingRemindersAsTopBanners(QString reason);
    void removeResumeReminderBannerOverlay();

    // Link intake hooks.
    QCoro::Task<> initializeDeepLink();
    QCoro::Task<> initializeSiriShortcut();
    void handleDeepLink(const QString& link);
    void handleSiriShortcut(const QString& name);

    SessionServices services_;
    AppLifecycle& lifecycle_;
    ReminderSurface& surface_;
    User user_;
    User currentUser_;
    std::optional<SessionIdentity> identity_;
    std::unique_ptr<WebSocketService> socket_;
    AssistantAvatarCache assistantAvatars_;
    CategoryLists categoryLists_;
    qint64 totalUnreadCount_ = 0;
    std::optional<qint64> lastResumeHandledAtUs_;
    std::optional<qint64> lastBackgroundHandledAtMs_;
    ReminderPresentationRegister presented_;
    ReminderSheetQueue sheets_;
    ReminderBannerQueue banners_;
    // Socket reminders shown as desktop notifications while the window was not active.
    ExpiringKeys notifiedInBackground_;
    DeepLinkService* deepLinks_ = nullptr;
    SiriShortcutService* shortcuts_ = nullptr;
};
