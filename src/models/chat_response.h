#pragma once
// The assistant's answer and what it found in the user's text.
// fromJson throws Json::exception when a typed key holds a value of another type:
// such an answer is unreadable as a whole.

#include "models/json.h"

#include <QList>
#include <QString>

#include <optional>

struct DetectedPlan {
    QString title;
    std::optional<QString> content;
    std::optional<QString> priority;
    std::optional<QString> dueDate;

    static DetectedPlan fromJson(const Json& j);
};

struct DetectedReminder {
    QString content;
    QString remindTime;                 // local date-time text
    std::optional<QString> recurrence;  // repeat type; none for a one-time reminder
    std::optional<qint64> id;           // an integer, or decimal text; none otherwise

    static DetectedReminder fromJson(const Json& j);
};

struct ChatResponse {
    QString response;
    std::optional<QList<DetectedPlan>> detectedPlans;
    std::optional<QList<DetectedReminder>> detectedReminders;
    std::optional<bool> emptyList;
    std::optional<QString> subcategoryName;
    std::optional<bool> addAction;
    bool needsVerification = false;
    std::optional<QString> securityAction;
    bool resetAvailable = false;

    static ChatResponse fromJson(const Json& j);
};

enum class QuickButtonState { kHidden, kVisible, kCollapsed };

// "QuickButtonState." followed by the value's name.
QString toString(QuickButtonState state);
