#pragma once
// "发布便签": one new note for a wall: its text (up to 500 characters) on the chosen colour, a
// mood, who may see it, and up to three pictures, each uploaded as soon as it is picked. The page
// closes with true once the note is posted.

#include "models/json.h"
#include "pages/social/note_pictures.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

struct PageContext;
class ProgressRing;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class PostStickyNotePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 500;

    PostStickyNotePage(PageContext& context, qint64 ownerId, QWidget* parent = nullptr);

    qint64 ownerId() const { return ownerId_; }
    const Json& config() const { return config_; }
    const Json& friends() const { return friends_; }
    bool isLoading() const { return loading_; }
    bool isUploading() const { return uploading_; }
    bool isPosting() const { return posting_; }
    // The note was posted; the page closes as soon as it is on top.
    bool hasPosted() const { return posted_; }
    const std::optional<QString>& moodTag() const { return moodTag_; }
    const QString& color() const { return color_; }
    const QString& visibility() const { return visibility_; }
    const QList<qint64>& chosenFriends() const { return chosen_; }
    const NotePictures& pictures() const { return pictures_; }
    QPlainTextEdit* textField() const { return text_; }

    // The configuration's mood tags (key, emoji, label) and colours, in its order.
    struct MoodTag {
        QString key, emoji, label;
    };
    static QList<MoodTag> moodTags(const Json& config);
    static QStringList bgColors(const Json& config);

    void chooseMood(const QString& key);
    void chooseColor(const QString& color);
    void chooseVisibility(const QString& value);
    QCoro::Task<> showFriendSelector();
    QCoro::Task<> pickImage();
    QCoro::Task<> uploadAllNewImages(QList<quint64> batch);
    void removeImage(int index);
    QCoro::Task<> postStickyNote();

Q_SIGNALS:
    // A batch of uploads has ended and its failed pictures are gone.
    void uploadsSettled();
    // After every redraw of the form.
    void formShown();
    // The backend took the note.
    void posted();

private:
    QCoro::Task<> loadConfig();
    QCoro::Task<> loadFriends();
    void showForm();
    void showMoods();
    void showColors();
    void showVisibility();
    void showPictures();
    void showPostButton();

    PageContext& context_;
    qint64 ownerId_;
    Json config_ = Json::object();
    Json friends_ = Json::array();
    bool loading_ = true;
    std::optional<QString> moodTag_;
    QString color_ = QStringLiteral("#FFF9C4");
    NotePictures pictures_;
    bool uploading_ = false;
    bool posting_ = false;
    bool posted_ = false;
    QString visibility_ = QStringLiteral("all_friends");
    QList<qint64> chosen_;

    QStackedWidget* stack_ = nullptr;
    QWidget* textPanel_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* counter_ = nullptr;
    QWidget* moods_ = nullptr;
    QWidget* colors_ = nullptr;
    QWidget* visibilityPanel_ = nullptr;
    QWidget* thumbnails_ = nullptr;
    QWidget* addTile_ = nullptr;
    QLabel* addText_ = nullptr;
    QPushButton* postButton_ = nullptr;
    ProgressRing* postSpinner_ = nullptr;
};
