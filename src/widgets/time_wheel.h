#pragma once
// Hour and minute wheels (24-hour). A wheel shows the values around its current one; the wheel,
// a drag, the arrow keys or a click on a neighbouring value turn it. Turning only changes the
// value shown; whoever holds the wheels reads it when the user confirms.

#include <QCoroTask>
#include <QTime>
#include <QWidget>

#include <optional>

class WheelColumn : public QWidget {
    Q_OBJECT
public:
    WheelColumn(int count, QWidget* parent = nullptr);

    int value() const { return value_; }
    void setValue(int value);
    int count() const { return count_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void turn(int steps);
    int rowHeight() const { return 40; }

    int count_;
    int value_ = 0;
    double dragStartY_ = 0;
    double dragRows_ = 0;
    bool dragged_ = false;
};

class TimeWheel : public QWidget {
    Q_OBJECT
public:
    explicit TimeWheel(QTime time, QWidget* parent = nullptr);

    QTime time() const;
    void setTime(QTime time);
    WheelColumn* hours() const { return hours_; }
    WheelColumn* minutes() const { return minutes_; }

private:
    WheelColumn* hours_;
    WheelColumn* minutes_;
};

// A bottom sheet on host with the wheels under a header of "取消", the title "选择时间" and
// "确定". Yields the time shown when "确定" was clicked; nullopt when cancelled or dismissed.
QCoro::Task<std::optional<QTime>> pickTimeFromSheet(QWidget* host, QTime time);
