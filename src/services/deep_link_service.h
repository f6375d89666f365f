#pragma once
// Deep links: the link that started the application and later ones, each turned into the page
// of the home view it asks for.

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class LinkSource;

enum class DeepLinkAction { kVoiceRecord, kChat, kPlans, kReminders };

class DeepLinkService : public QObject {
    Q_OBJECT
public:
    explicit DeepLinkService(LinkSource& source, QObject* parent = nullptr);
    ~DeepLinkService() override;

    // Takes the start link (held until the first receiver connects to linkReceived) and
    // subscribes to later links.
    QCoro::Task<> initialize();
    // The action of a link of the schemes "lumeno" and "assistant", by host or else by path.
    static std::optional<DeepLinkAction> parseLink(const QString& link);
    // Stops taking links; nothing is delivered afterwards.
    void dispose();

Q_SIGNALS:
    void linkReceived(const QString& link);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void deliverHeldLink();

    QPointer<LinkSource> source_;
    QMetaObject::Connection linkConnection_;
    QMetaObject::Connection errorConnection_;
    std::optional<QString> heldLink_;
    bool disposed_ = false;
};
