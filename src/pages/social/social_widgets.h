#pragma once
// Small pieces the friends page and the guestbook share: a round avatar with an initial, a label
// that cuts its text with an ellipsis, a frame that reports clicks and long presses, and the
// confirmation before a deletion.

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QToolButton;

// A circle of the given diameter: the picture at the address, else (and when it fails) the name's
// initial on the colour, in white where white reads there.
QWidget* makeAvatar(QWidget* parent, QNetworkAccessManager& http, const std::optional<QString>& url,
                    const QColor& background, const QString& name, int diameter = 36);

// A label painted on a rounded pill of its own colour: an unread count.
class PillLabel : public QLabel {
public:
    explicit PillLabel(const QColor& fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

// A popup menu whose destructive entries (markDestructive) read in the alert red, text and icon.
class ActionMenu : public QMenu {
public:
    using QMenu::QMenu;
    static void markDestructive(QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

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

// A label of plain text with a themed style sheet ("@name" colours), named when a name is given.
QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent, const QString& name = {});
// What a list shows while it is empty: an icon over a text, centred; the text is named name + "Text".
QWidget* emptyState(QWidget* parent, const QIcon& icon, int iconSize, const QString& text, const QString& name);

// A flat icon button with a tooltip and an accessible name.
QToolButton* socialIconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent,
                              int iconSize = 24);

// "确认删除" with the text, "取消" and a red "删除" (named prefix + "Dialog", "Cancel" and "Confirm");
// true only when "删除" was pressed.
QCoro::Task<bool> confirmDeletion(QWidget* parent, QString text, QString prefix);

// The colours of the social lists on the scheme's ground: the palette's window tells light from
// dark; what the user's theme paints keeps its colours, the rest follows the scheme.
namespace social_look {
bool isDark(const QPalette& palette);
// Behind the lists and cards.
QColor pageGround(const QPalette& palette);
QColor cardGround(const QPalette& palette);
QColor cardBorder(const QPalette& palette);
// Names and titles; subtitles, times and hints; icons of rows and menus.
QColor strongText(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
QColor iconColor(const QPalette& palette);
// The colour, made lighter (on a dark ground) or darker until it reads on the ground.
QColor readableOn(const QColor& ink, const QColor& ground, double ratio = 4.5);
}  // namespace social_look
