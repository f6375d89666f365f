#pragma once
// An accessible name set by hand that follows its control's text: a chip whose text becomes
// "全部 (5)" or a button that reads "提交中..." is named by what it shows now, not by the text
// it had when the name was set.
//
//   nameFollowsText(chip);                                   // the name is the text
//   nameFollowsText(tab, [](const QString& text) { return text + "，2 条好友请求"; });
//
// Works on a QAbstractButton or a QLabel. The name is set at once and again whenever the
// control is shown or repaints (a text change repaints it); refreshAccessibleName() sets it at
// once after a change made while the control is hidden.

#include <QString>

#include <functional>

class QWidget;

using AccessibleNameRule = std::function<QString(const QString& text)>;

void nameFollowsText(QWidget* control, AccessibleNameRule rule = {});
void refreshAccessibleName(QWidget* control);
