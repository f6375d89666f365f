#pragma once
// The signed-in user's profile: avatar (replaceable), name, a level by the account's age, the
// registration date, the phone (saved on demand), the bound e-mail, the id and name, and the
// permanent deletion of the account.

#include "models/user.h"
#include "platform/media_pickers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <optional>

struct PageContext;
class NetworkImage;
class QLabel;
class QLineEdit;
class QPushButton;
class ProgressRing;

struct MembershipLevel {
    QString name;
    QString glyph;
    QColor color;
};

// The level by whole days since createdAt; "新手" for an absent, unreadable or future moment.
MembershipLevel membershipLevel(const std::optional<QString>& createdAt, const QDateTime& now);
// The date of `created_at` as the registration card shows it: the part before the first blank,
// or before the "T" of the ISO form; "未知" when absent.
QString registrationDate(const std::optional<QString>& createdAt);

class ProfilePage : public QWidget {
    Q_OBJECT
public:
    ProfilePage(PageContext& context, User user, QWidget* parent = nullptr);

    const User& user() const { return currentUser_; }
    bool isBusy() const { return busy_; }

    // The deletion, given what was typed in its dialog: true when the account was deleted.
    QCoro::Task<bool> deleteAccount(QString password, QString confirmation);

private:
    QCoro::Task<> loadUserProfile();
    void chooseAvatarSource();
    QCoro::Task<> pickAndUploadAvatar(ImageSource source);
    QCoro::Task<> saveProfile();
    void showDeleteAccountDialog();
    void setBusy(bool busy);
    void showUser();
    void showMessage(const QString& text, bool error);

    PageContext& context_;
    User currentUser_;
    bool busy_ = false;
    // Typed changes to the phone survive a refresh until they are saved.
    bool phoneEdited_ = false;
    NetworkImage* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* level_ = nullptr;
    QLabel* registered_ = nullptr;
    QLabel* userId_ = nullptr;
    QLabel* userName_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPushButton* save_ = nullptr;
    ProgressRing* saving_ = nullptr;
};
