#pragma once
// A side panel that slides over its host from the left, above a dimming barrier. A click on
// the barrier or Escape closes it.

#include <QPointer>
#include <QWidget>

class Drawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 304;

    // The drawer covers the host and follows its size; it starts closed.
    explicit Drawer(QWidget* host);

    // The panel's content; the drawer takes it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QWidget* panel() const { return panel_; }

    bool isOpen() const { return isVisible(); }
    void open();
    void close();

Q_SIGNALS:
    void openedChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QPointer<QWidget> host_;
    QWidget* panel_ = nullptr;
    QWidget* content_ = nullptr;
};
