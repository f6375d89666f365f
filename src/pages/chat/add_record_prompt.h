#pragma once
// Asks for the text of one new item of a category, as the "添加" of a bubble's list needs it.
// It sends nothing itself; the list stores what it yields.

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace add_record_prompt {
inline constexpr int kMaxLength = 5000;
}

// Opens the dialog over the window and yields the text as entered, or none when cancelled.
QCoro::Task<std::optional<QString>> askForRecordText(QWidget* window, QString category);
