#pragma once
// Small pieces the friends page and the guestbook share: a round avatar with an initial, a label
// that cuts its text with an ellipsis, and a frame that reports clicks and long presses.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QToolButton;

// A circle of the given diameter: the picture at the address, else (and when it fails) the name's
// initial in white on the colour.
QWidget* makeAvatar(QWidget* parent, QNetworkAccessManager& http, const std::optional<QString>& url, const QColor& background,
                    const QString& name, int diameter = 36);

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text, QWidget* parent = nullptr);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

// Clicks (left button or Enter) and long presses (held 500 ms, or a right click).
class PressableFrame : public QFrame {
public:
    explicit PressableFrame(QWidget* parent = nullptr);
    std::function<void()> onClick;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTimer hold_;
    bool held_ = false;
};

// A flat icon button with a tooltip and an accessible name.
QToolButton* socialIconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent,
                              int iconSize = 24);
