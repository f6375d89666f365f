// One scheduler run with the application's real storage: the settings INI and the schedule file
// in a temporary folder, the notification service that keeps the schedule, and a reminder list
// of mixed repeat types fetched from the local backend over HTTPS and parsed, as the
// application's run does (the answer's text is made before the clock starts; the backend runs
// in this process, so writing and encrypting the answer is counted too).
//
//   bench_reminder_scheduler [--runs N] [--sizes 100,10000]
//
// For 100, 1,000, 10,000 and 100,000 reminders: the fetch and parse alone, a first run into empty
// storage (fetch, parse and scheduling of the 60 earliest) and a re-run over the same list
// (everything in place), medians of N runs, and the time per reminder so that growth can be read.
// The connection is set up before the clock starts, as the application's earlier requests do.
// The last line holds the figures that matter.

#include "event_loop_run.h"
#include "platform/key_value_store.h"
#include "platform/schedule_store.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "support/backend_client.h"
#include "support/fake_clock.h"
#include "support/local_backend.h"
#include "support/memory_stores.h"
#include "support/recording_notification_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace {

const QTimeZone kZone("Europe/Berlin");
const QDateTime kNow(QDate(2024, 5, 1), QTime(8, 0), kZone);

Json mixedList(int count) {
    static const char* repeats[] = {"once", "daily", "weekly", "monthly", "yearly", "hourly", "minutely", "workdays"};
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const char* repeat = repeats[i % 8];
        // Repeating ones start in the past (up to about three years back), single ones lie ahead.
        const qint64 offset =
            std::string(repeat) == "once" ? (i % 5000 + 1) * 60 : -qint64(i % 1000 + 1) * 86400 - i % 3600;
        const QDateTime base = kNow.addSecs(offset);
        list.push_back(Json{{"id", 100000 + i},
                            {"content", "提醒事项 " + std::to_string(i)},
                            {"remind_time", base.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                            {"repeat_type", repeat},
                            {"status", i % 10 == 0 ? "done" : "pending"},
                            {"is_friend_reminder", i % 7 == 0 ? 1 : 0},
                            {"creator_name", i % 7 == 0 ? "小王" : ""}});
    }
    return list;
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The application's storage and services over one temporary folder.
struct Storage {
    QTemporaryDir dir;
    FakeClock clock{kNow};
    MemorySecureStore secrets;
    ApiService api;
    RecordingNotificationDisplay display;
    std::unique_ptr<SettingsKeyValueStore> settings;
    std::unique_ptr<ScheduleStore> schedule;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<LocalReminderSchedulerService> scheduler;

    explicit Storage(const BackendConfig& backend) : api(backend, secrets, clock) {
        settings = std::make_unique<SettingsKeyValueStore>(dir.filePath(QStringLiteral("Tovimo.ini")));
        schedule = std::make_unique<ScheduleStore>(dir.filePath(QStringLiteral("notification_schedule.json")));
        notifications = std::make_unique<NotificationService>(display, *schedule, api, clock);
        scheduler = std::make_unique<LocalReminderSchedulerService>(
            *notifications, [this] { return api.getReminders(); }, *settings, clock, kZone);
    }
    double timedFetch() {
        QElapsedTimer timer;
        timer.start();
        const Json list = bench_support::runInLoop(api.getReminders());
        return double(timer.nsecsElapsed()) / 1e6;
    }
    // The CPU time of the process over the last run: what the wall time holds beyond it is waiting,
    // mostly for the disk's syncs.
    double lastCpuMs = 0;
    double timedSync() {
        QElapsedTimer timer;
        const double cpuBefore = processCpuMs();
        timer.start();
        bench_support::runInLoop(scheduler->syncFromServer());
        lastCpuMs = processCpuMs() - cpuBefore;
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});  // the summary line of every run would drown the figures
    const QStringList args = QCoreApplication::arguments();
    int runs = 11;
    if (const int i = int(args.indexOf(QStringLiteral("--runs"))); i >= 0 && i + 1 < args.size())
        runs = args[i + 1].toInt();
    QList<int> sizes{100, 1000, 10000, 100000};
    if (const int i = int(args.indexOf(QStringLiteral("--sizes"))); i >= 0 && i + 1 < args.size()) {
        sizes.clear();
        for (const QString& size : args[i + 1].split(u','))
            if (const int n = size.toInt(); n > 0) sizes << n;
    }

    LocalBackend backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    const BackendConfig config = clientConfigFor(backend);

    struct Row {
        int count;
        double fetch;
        double first;
        double again;
        double firstCpu;
    };
    QList<Row> rows;
    std::printf(
        "reminders   fetch and parse    first run (CPU time)          re-run             (median of %d; per "
        "reminder)\n",
        runs);
    for (const int count : std::as_const(sizes)) {
        backend.script(QStringLiteral("GET"), QStringLiteral("/ai/api/reminders"),
                       ScriptedAnswer::json(Json{{"success", true}, {"reminders", mixedList(count)}}));
        QList<double> fetch, first, again, firstCpu;
        // The largest list takes seconds a round; fewer rounds say as much.
        const int rounds = count >= 100000 ? std::max(3, runs / 3) : runs;
        for (int r = 0; r < rounds; ++r) {
            Storage storage(config);
            (void)storage.timedFetch();  // the TLS set-up and the connection, as earlier requests leave them
            fetch << storage.timedFetch();
            first << storage.timedSync();
            firstCpu << storage.lastCpuMs;
            if (storage.schedule->entries().size() != 60) {
                std::fprintf(stderr, "expected 60 scheduled notifications, got %d\n",
                             int(storage.schedule->entries().size()));
                return 1;
            }
            again << storage.timedSync();
        }
        const Row row{count, median(fetch), median(first), median(again), median(firstCpu)};
        rows << row;
        std::printf("%9d   %8.2f ms %5.2f us   %8.2f ms (%8.2f) %5.2f us   %8.2f ms %5.2f us\n", count, row.fetch,
                    row.fetch * 1000 / count, row.first, row.firstCpu, row.first * 1000 / count, row.again,
                    row.again * 1000 / count);
    }
    const auto row = [&](int count) {
        const auto it = std::find_if(rows.cbegin(), rows.cend(), [count](const Row& r) { return r.count == count; });
        return it == rows.cend() ? std::optional<Row>() : std::optional<Row>(*it);
    };
    const auto small = row(100), large = row(10000), most = row(100000);
    if (!small || !large || !most) return 0;  // the summary needs every size
    const auto perReminder = [](const Row& r) { return r.first * 1000 / r.count; };
    std::printf(
        "RESULT first run with the fetch: 100 = %.1f ms (goal <= 15; %.1f ms CPU), 10,000 = %.1f ms (goal <= 200; "
        "%.1f ms CPU); per reminder 100 = %.1f us, 10,000 = %.1f us, 100,000 = %.1f us (100,000 / 100 = %.2fx)\n",
        small->first, small->firstCpu, large->first, large->firstCpu, perReminder(*small), perReminder(*large),
        perReminder(*most), perReminder(*most) / perReminder(*small));
    return 0;
}
