/*
 * Hands reminders the assistant detected either to the device reminders service or to the local
 * scheduler. The choice follows the stored "reminder_mode" setting, which counts as "app" when
 * unset. Each reminder's ISO time is parsed first, and reminders are processed one after another,
 * each hand-off awaited before the next. A false result from the device service, or any exception
 * other than OwnerGone, is logged and counted as a failure. The totals end in at most two snack
 * bars.
 */
#include "pages/chat/reminder_hand_off.h"

#include "async/owned_wait.h"
#include "device_reminders/reminder_service.h"
#include "platform/key_value_store.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <exception>
#include <stdexcept>

// The whole trimmed text must match: a four-digit year, two-digit fields, optional seconds with a
// fraction of 1 to 9 digits after '.' or ',', and an optional zone of Z, ±hh, ±hhmm or ±hh:mm.
// Only the first three fraction digits count, padded on the right: ".5" gives 500 ms and ".123456"
// gives 123. Missing seconds read as 0. A field out of range, such as hour 25, fails isValid and
// gives nullopt.
std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    // Without a zone the value is taken as local time as it stands; with a zone it is converted to
    // local time below.
    if (zone.isEmpty()) return QDateTime(date, time);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        // mid(1) drops the sign, and removing ':' makes "+05:30" and "+0530" both "0530", an
        // offset of 19800 seconds. "+05" leaves "05", whose empty mid(2) parses as 0 minutes.
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-'))) offset = -offset;
    }
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

QCoro::Task<> syncRemindersToSystem(ReminderHandOff handOff, QList<DetectedReminder> reminders) {
    KeyValueStore& store = handOff.settings;
    ReminderService& bridge = handOff.deviceReminders;
    LocalReminderSchedulerService& schedule = handOff.scheduler;
    const auto& snack = handOff.showSnackBar;

    print(QStringLiteral("🚀 _syncRemindersToSystem 开始执行, 提醒数量: ") + QString::number(reminders.size()));
    const QString mode = store.getString(QStringLiteral("reminder_mode")).value_or(QStringLiteral("app"));
    print(QStringLiteral("📍 用户设置 - 提醒模式: ") + mode);
    // Only the exact value "system" selects the device reminders; any other stored value takes the
    // local path.
    const bool system = mode == QLatin1String("system");
    int successes = 0;
    int failures = 0;
    for (const DetectedReminder& reminder : reminders) {
        // "null" is for the log lines only. The device call gets an empty string for a missing
        // recurrence, and the local path gets the optional itself.
        const QString recurrence = reminder.recurrence.value_or(QStringLiteral("null"));
        print(QStringLiteral("📌 处理提醒: ") + reminder.content);
        print(QStringLiteral("   时间: ") + reminder.remindTime);
        print(QStringLiteral("   循环: ") + recurrence);
        std::exception_ptr failure;
        try {
            const std::optional<QDateTime> time = parseIsoDateTime(reminder.remindTime);
            if (!time) throw std::invalid_argument("Invalid date format: " + reminder.remindTime.toStdString());
            print(QStringLiteral("   解析后的时间: ") + time->toString(Qt::ISODateWithMs));
            if (system) {
                print(QStringLiteral("   开始添加到系统提醒..."));
                const bool saved =
                    co_await bridge.addSystemReminder(*time, reminder.recurrence.value_or(QString()), reminder.content);
                if (saved) {
                    print(QStringLiteral("   ✅ 系统提醒添加成功"));
                    ++successes;
                } else {
                    print(QStringLiteral("   ❌ 系统提醒添加失败"));
                    ++failures;
                }
            } else {
                print(QStringLiteral("   开始同步到本地提醒排程..."));
                // Each reminder is scheduled alone in a one-element list, so a throw counts
                // against that reminder only. The id travels as JSON, null when absent.
                DetectedReminderInput input{reminder.content, reminder.remindTime, reminder.recurrence,
                                            reminder.id ? Json(*reminder.id) : Json()};
                QList<DetectedReminderInput> one{input};
                co_await schedule.scheduleDetectedReminders(std::move(one));
                print(QStringLiteral("   ✅ 本地提醒排程已同步"));
                ++successes;
            }
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            print(QStringLiteral("❌ 同步提醒失败: ") + errorMessage(failure));
            print(QStringLiteral("   提醒内容: ") + reminder.content);
            print(QStringLiteral("   提醒时间: ") + reminder.remindTime);
            ++failures;
        }
    }
    print(QStringLiteral("🏁 同步完成 - 成功: ") + QString::number(successes) + QStringLiteral(", 失败: ") +
          QString::number(failures));
    // Success and failure messages are independent: a mixed run shows both, and an empty list
    // shows neither.
    if (system) {
        if (successes > 0)
            snack(QStringLiteral("✅ 已同步 ") + QString::number(successes) + QStringLiteral(" 个提醒到手机提醒事项"));
        if (failures > 0)
            snack(QStringLiteral("⚠️ ") + QString::number(failures) +
                  QStringLiteral(" 个提醒同步失败，请检查权限"));
    } else {
        if (successes > 0)
            snack(QStringLiteral("✅ 已创建 ") + QString::number(successes) + QStringLiteral(" 个提醒（本App提醒）"));
        if (failures > 0)
            snack(QStringLiteral("⚠️ ") + QString::number(failures) + QStringLiteral(" 个提醒创建失败"));
    }
}
