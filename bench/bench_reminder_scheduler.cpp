// Time of one syncPersistedReminders run over a server list of mixed repeat types, against an
// in-memory notification gateway: a first run that schedules everything, and a re-sync where
// every notification is already in place.

#include "platform/key_value_store.h"
#include "services/local_reminder_scheduler_service.h"
#include "services/log_service.h"
#include "support/fake_clock.h"
#include "support/fake_notification_gateway.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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
                             {"repeat_type", repeat}, {"status", i % 10 == 0 ? "done" : "pending"},
                             {"is_friend_reminder", i % 7 == 0 ? 1 : 0}, {"creator_name", i % 7 == 0 ? "小王" : ""}});
    }
    return list;
}

QCoro::Task<Json> noServer() { co_return Json::array(); }

struct Setup {
    FakeClock clock{kNow};
    MemoryKeyValueStore store;
    FakeNotificationGateway gateway;
    LocalReminderSchedulerService service{gateway, [] { return noServer(); }, store, clock, kZone};
    void sync(const Json& list) { test_support::runToEnd(service.syncPersistedReminders(list)); }
};

void BM_FirstSync(benchmark::State& state) {
    const Json list = mixedList(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<Setup>();
        state.ResumeTiming();
        setup->sync(list);
        state.PauseTiming();
        if (setup->gateway.scheduleCalls.size() != 60) state.SkipWithError("expected 60 notifications");
        setup.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_Resync(benchmark::State& state) {
    const Json list = mixedList(int(state.range(0)));
    Setup setup;
    setup.sync(list);
    setup.gateway.scheduleCalls.clear();
    for (auto _ : state) setup.sync(list);
    if (!setup.gateway.scheduleCalls.isEmpty()) state.SkipWithError("a re-sync scheduled again");
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FirstSync)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Resync)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});  // the summary line of every run would drown the figures
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
