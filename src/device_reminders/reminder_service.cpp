/*
 * Adds one reminder to the device's list through a Reminders bridge made on first use, logging
 * every step. The steps run in order: check access, ask for permission only if access is missing,
 * take the default list or else the first of all lists, then save. The result is false on refusal,
 * on no lists, or on any thrown failure. OwnerGone is rethrown so that abandoned work unwinds.
 */
#include "device_reminders/reminder_service.h"

#include "async/owned_wait.h"
#include "services/log_service.h"

#include <stdexcept>

namespace {
QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

ReminderService::ReminderService(QObject* parent) : QObject(parent) {}

ReminderService::~ReminderService() = default;

Reminders& ReminderService::reminders() {
    // Made lazily and kept for the service's lifetime, so later calls reuse the same bridge.
    if (!reminders_) reminders_ = std::make_unique<Reminders>();
    return *reminders_;
}

QCoro::Task<bool> ReminderService::addSystemReminder(QDateTime dueDate, QString repeatType, QString title) {
    QString error;
    try {
        Reminders& bridge = reminders();
        print(QStringLiteral("🚀 开始添加系统提醒: ") + title);
        print(QStringLiteral("👉 检查提醒权限..."));
        const bool access = co_await bridge.hasAccess();
        print(QStringLiteral("📍 是否有权限: ") + yesNo(access));
        if (!access) {
            print(QStringLiteral("👉 请求权限..."));
            const bool granted = co_await bridge.requestPermission();
            print(QStringLiteral("📍 权限已授予: ") + yesNo(granted));
            // A refusal ends with false and no exception.
            if (!granted) {
                print(QStringLiteral("❌ 用户拒绝了权限"));
                co_return false;
            }
        }

        print(QStringLiteral("👉 获取提醒列表..."));
        std::optional<RemList> list = co_await bridge.getDefaultList();
        print(QStringLiteral("📍 默认列表: ") + (list ? list->toString() : QStringLiteral("null")));
        if (list) {
            print(QStringLiteral("✅ 找到默认列表: ") + list->id + QStringLiteral(" - ") + list->title);
        } else {
            print(QStringLiteral("👉 没有默认列表，尝试获取所有列表..."));
            const QList<RemList> lists = co_await bridge.getAllLists();
            print(QStringLiteral("📍 所有列表数量: ") + QString::number(lists.size()));
            if (lists.isEmpty()) {
                print(QStringLiteral("❌ 没有找到任何提醒列表!"));
                co_return false;
            }
            // Without a default list, the first list returned is used. Its order comes from the
            // platform.
            list = lists.first();
            print(QStringLiteral("✅ 使用第一个列表: ") + list->id + QStringLiteral(" - ") + list->title);
        }

        // Checked only after the list lookup, so an invalid date still goes through the permission
        // prompt. The throw lands in the catch below and yields false.
        if (!dueDate.isValid()) throw std::invalid_argument("invalid due date");
        // The reminder gets priority 5, is not completed, and carries a fixed note. repeatType is
        // only logged and never stored.
        Reminder reminder{*list, std::nullopt, title, dueDate, 5, false, QStringLiteral("AI 助理自动创建")};
        print(QStringLiteral("👉 保存提醒，循环类型: ") + repeatType);
        print(QStringLiteral("📍 提醒时间: ") + reminderDateText(dueDate));
        // The saved reminder with its new id is discarded; only success matters here.
        co_await bridge.saveReminder(std::move(reminder));
        print(QStringLiteral("✅ 提醒保存成功!"));
        co_return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Reached only from the error catches; it logs the message and answers false.
    print(QStringLiteral("❌ 添加提醒出错: ") + error);
    co_return false;
}
