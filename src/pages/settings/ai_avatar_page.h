#pragma once
// Chooses the picture of the assistant in the chat: one of eight preset robots of the outside
// avatar service, a picture of the user's own, or the default. Kept on this machine under the
// user's key and reported to the backend as `ai_avatar_url`.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

struct PageContext;
class NetworkImage;
class QPushButton;
class QStackedWidget;

struct PresetAvatar {
    QString name;
    QString url;
};

class AIAvatarPage : public QWidget {
    Q_OBJECT
public:
    explicit AIAvatarPage(PageContext& context, QWidget* parent = nullptr);

    // The eight presets on the given avatar service host.
    static QList<PresetAvatar> presets(const QString& avatarsHost);
    // "sorvela_avatar_" and the user's id.
    static QString storageKey(qint64 userId);

    const std::optional<QString>& currentValue() const { return current_; }
    bool isBusy() const { return busy_; }

private:
    QCoro::Task<std::optional<QString>> avatarStorageKey();
    QCoro::Task<> loadCurrentAvatar();
    QCoro::Task<> selectPresetAvatar(QString url, QString name);
    QCoro::Task<> uploadCustomAvatar();
    QCoro::Task<> resetAvatar();
    void setBusy(bool busy);
    void showCurrent();
    // The address of a stored value, or nullopt for the default avatar.
    std::optional<QString> addressOf(const std::optional<QString>& value) const;

    PageContext& context_;
    std::optional<QString> current_;
    bool busy_ = false;
    int changesStarted_ = 0;
    QList<PresetAvatar> presets_;
    QList<QPushButton*> tiles_;
    QStackedWidget* body_ = nullptr;
    QStackedWidget* preview_ = nullptr;
    NetworkImage* previewImage_ = nullptr;
};
