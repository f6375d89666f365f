#pragma once
// A Secret Service (org.freedesktop.secrets) on the session bus for keyring tests: as much of it
// as libsecret uses to store, look up and delete qtkeychain's items, kept in memory. It can
// answer at once, late (everything held back until a while after the first call, as a keyring
// that is still starting), or never; and it can lack a default collection, so that storing fails.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class FakeSecretService : public QDBusVirtualObject {
    Q_OBJECT
public:
    enum class Answers { kAtOnce, kLate, kNever };

    explicit FakeSecretService(QObject* parent = nullptr);
    ~FakeSecretService() override;
    FakeSecretService(const FakeSecretService&) = delete;
    FakeSecretService& operator=(const FakeSecretService&) = delete;

    // Takes the service's name on a bus connection of its own, and points qtkeychain at it
    // through libsecret whatever desktop the test runs under. Empty when it is up; otherwise why
    // not, for the test to skip with.
    QString start();
    // Answers at once, with a default collection and nothing stored.
    void reset();

    // kLate holds every call back until lateMs after the first call held, then answers them all
    // and everything after at once.
    void setAnswers(Answers answers, int lateMs = 5000);
    // Answers every call held back with an error, and every later one at once: a keyring job
    // still under way then ends.
    void release();
    // Answers every call held back as it would have at once, and every later one at once: the
    // user answered the keyring's prompt at last.
    void answerHeldNow();
    void setDefaultCollection(bool present) { defaultCollection_ = present; }

    // Stores a secret as qtkeychain does, under the key and service it was given.
    void storeSecret(const QString& key, const QString& service, const QByteArray& secret);
    std::optional<QByteArray> secret(const QString& key, const QString& service) const;
    // "Interface.Member" of every call received, in order.
    const QStringList& calls() const { return calls_; }
    int heldCount() const { return int(held_.size()); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Item {
        QMap<QString, QString> attributes;
        QString label;
        QByteArray secret;
        QString contentType;
    };

    void answer(const QDBusMessage& message);
    void answerHeld(bool withError);
    QDBusMessage reply(const QDBusMessage& message);
    QString itemPath(int id) const;
    std::optional<int> itemAt(const QString& path) const;
    QList<int> search(const QMap<QString, QString>& attributes) const;

    QDBusConnection connection_;
    Answers answers_ = Answers::kAtOnce;
    int lateMs_ = 5000;
    bool lateTimerStarted_ = false;
    bool defaultCollection_ = true;
    QList<QDBusMessage> held_;
    QStringList calls_;
    QMap<int, Item> items_;
    int nextItem_ = 1;
};

// A test case against the fake: the service starts with the test (which is skipped when it
// cannot), is reset before each test function and lets go of what it holds after each, so that a
// keyring job still under way ends and deletes itself.
class SecretServiceTestCase : public QObject {
    Q_OBJECT
protected:
    FakeSecretService secrets_;

private Q_SLOTS:
    void initTestCase();
    void init() { secrets_.reset(); }
    void cleanup() { secrets_.release(); }
};
