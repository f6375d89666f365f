#pragma once
// Chooses the background of the assistant chat: a preset colour, any colour, or an uploaded
// picture. The choice lives on this machine under "chat_background" ("#RRGGBB" or the picture's
// server path); the reset also clears the profile's field on the backend.

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

struct PageContext;
class NetworkImage;
class QLabel;
class QPushButton;
class QStackedWidget;

inline constexpr const char* kChatBackgroundKey = "chat_background";

// A preset tile: its colour, name and hex text; marked when it is the stored value.
class BackgroundPresetTile : public QAbstractButton {
    Q_OBJECT
public:
    BackgroundPresetTile(QString name, QString hex, QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    const QString& hex() const { return hex_; }
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }
    QSize sizeHint() const override { return {110, 84}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QString hex_;
    bool marked_ = false;
};

class ChatBackgroundPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackgroundPage(PageContext& context, QWidget* parent = nullptr);

    // The stored value as the page last read or wrote it.
    const std::optional<QString>& backgroundValue() const { return value_; }
    bool isSaving() const { return saving_; }
    QList<BackgroundPresetTile*> presetTiles() const { return tiles_; }
    // "default", "color", "picture" or "failed": what the preview shows.
    QString previewKind() const;

    // "#E0F2F7" gives the opaque colour E0F2F7.
    static QColor hexToColor(const QString& text);

private:
    void loadCurrentBackground();
    QCoro::Task<> selectPresetColor(QString hex, QString name);
    QCoro::Task<> openColorPicker();
    QCoro::Task<> pickBackgroundImage();
    QCoro::Task<> resetBackground();
    void setSaving(bool saving);
    void showValue();

    PageContext& context_;
    std::optional<QString> value_;
    bool saving_ = false;
    QList<BackgroundPresetTile*> tiles_;
    QPushButton* customColor_ = nullptr;
    QStackedWidget* preview_ = nullptr;
    QWidget* colorPreview_ = nullptr;
    QLabel* colorText_ = nullptr;
    NetworkImage* picture_ = nullptr;
};
