#pragma once
// What a page reaches: the process-wide services and the main window's parts.

class ApiService;
class AppLifecycle;
class Clock;
class KeyValueStore;
class LocalReminderSchedulerService;
class Navigator;
class NotificationService;
class SnackBarHost;
class SorvelaApp;
class WebSocketService;

struct AppContext {
    ApiService& api;
    WebSocketService& webSocket;
    NotificationService& notifications;
    KeyValueStore& settings;
    Clock& clock;
    Navigator& navigator;
    SnackBarHost& snackBars;
    AppLifecycle& lifecycle;
    SorvelaApp& root;
    LocalReminderSchedulerService& reminderScheduler;
};
