#pragma once
// What a page reaches: the process-wide services, the main window's navigator and snack bars,
// the caches of the signed-in user and the few things a page asks of the shell.

#include "models/json.h"
#include "models/user.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

class ApiService;
class CategoryLists;
class ColorPicker;
class Clock;
class DownloadService;
class FilePicker;
class ImagePicker;
class KeyValueStore;
class LocalReminderSchedulerService;
class Navigator;
class NotificationService;
class ReminderService;
class QWidget;
class ShareSheet;
class SnackBarHost;
class UrlOpener;

// The shell's side of a page's requests; the application shell implements it.
class ShellActions {
public:
    virtual ~ShellActions() = default;

    // A user signed in from `page` (the login or registration page): the shell makes the home page
    // the only page, so going back never returns to the login or registration page.
    virtual void userSignedIn(User user, QWidget* page) = 0;
    // Pushes the social centre and yields its result when it is closed.
    virtual QCoro::Task<QVariant> openSocialCenter() = 0;
    // Pushes the one-to-one chat with a friend and yields its result when it is closed.
    virtual QCoro::Task<QVariant> openChat(qint64 friendId, QString friendName) = 0;
    // Presents a due reminder record as the shell presents a tapped one.
    virtual QCoro::Task<> presentReminder(Json record) = 0;
    // Ends the session and leaves the login page as the only page.
    virtual QCoro::Task<> signOut() = 0;
    // Leaves a new login page as the only page: the one way back to it once the user is signed
    // out (a sign-out that failed half-way, an account deleted).
    virtual void showLoginPage() = 0;
};

// What lives for the signed-in user and goes with the session; the application shell implements it.
class SessionCaches {
public:
    virtual ~SessionCaches() = default;

    // The assistant's avatar value of a user as the bubbles draw it: read once per user id for
    // the session (services/assistant_avatar_cache.h).
    virtual std::optional<QString> assistantAvatar(std::optional<qint64> userId) = 0;
    // The assistant chat's category lists of the signed-in user; null while no session is open.
    // A view that keeps them holds a QPointer: they go with the session.
    virtual CategoryLists* categoryLists() = 0;
};

struct PageContext {
    ApiService& api;
    NotificationService& notifications;
    KeyValueStore& settings;
    Clock& clock;
    Navigator& navigator;
    SnackBarHost& snackBars;
    LocalReminderSchedulerService& reminderScheduler;
    ShellActions& shell;
    SessionCaches& sessionCaches;
    // Choosing pictures and files, and handing a file on (platform/media_pickers.h).
    ImagePicker& imagePicker;
    FilePicker& filePicker;
    ShareSheet& share;
    DownloadService& downloads;
    // Opening web pages in the browser (platform/url_opener.h).
    UrlOpener& urlOpener;
    // The colour dialog (platform/color_picker.h).
    ColorPicker& colorPicker;
    // The bridge to the device's reminders list.
    ReminderService& deviceReminders;
};
