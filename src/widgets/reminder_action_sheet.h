#pragma once
// The action sheet of a due reminder, over a dimming barrier at the bottom of the window.
// It closes with "complete", "snooze_1h", "snooze_tomorrow" or "dismiss" (also for a click on
// the barrier or Escape).

#include "models/json.h"

#include <QString>
#include <QWidget>

class QLabel;

class ReminderActionSheet : public QWidget {
    Q_OBJECT
public:
    ReminderActionSheet(const Json& record, QWidget* window);

    QString content() const;
    // Shows the sheet over the whole window.
    void open();
    void closeWith(const QString& result);

Q_SIGNALS:
    void finished(const QString& result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* card_ = nullptr;
    QLabel* content_ = nullptr;
    bool finished_ = false;
};
