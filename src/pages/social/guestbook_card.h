#pragma once
// One sticky note of the guestbook wall: a tilted sheet of paper in the note's colour with its
// writer, mood, text, pictures, reactions and replies. The card only reports what the user asked
// for; the wall carries it out.

#include "models/json.h"

#include <QDateTime>
#include <QFrame>
#include <QStringList>
#include <QTransform>

#include <optional>

class QNetworkAccessManager;
class QGraphicsEffect;
class QLabel;

struct NoteCardContext {
    QNetworkAccessManager& http;
    QString apiBaseUrl;
    const Json& config;
    std::optional<qint64> userId;
    QDateTime now;
};

class StickyNoteCard : public QFrame {
    Q_OBJECT
public:
    StickyNoteCard(const Json& note, const NoteCardContext& context, QWidget* parent = nullptr);

    std::optional<qint64> noteId() const { return id_; }
    double rotation() const { return rotation_; }
    QColor paperColor() const { return color_; }
    // Where the paper is drawn inside the card, before it is turned.
    QRect paperRect() const;
    // The relative times of the note and its replies, anew.
    void refreshTimes(const QDateTime& now);
    // How the card is drawn: turned about the paper's centre (a positive angle clockwise on
    // screen), and scaled down only when a steep turn would put a corner outside the card across
    // or past the gaps to its neighbours.
    QTransform turn() const;
    static QTransform turnFor(const QRect& card, double degrees);

Q_SIGNALS:
    void deleteRequested(qint64 id);
    void reportRequested(qint64 id, const QString& title);
    void reactionTapped(qint64 noteId, const QString& type);
    void reactionPickerRequested(qint64 noteId);
    void replyRequested(qint64 noteId, qint64 authorId);
    void picturesOpened(const QStringList& urls, int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader(const Json& note, const NoteCardContext& context);
    QWidget* buildPictures(const Json& note, const NoteCardContext& context);
    QWidget* buildFooter(const Json& note, const NoteCardContext& context);
    QWidget* buildReply(const Json& reply, const Json& note, const NoteCardContext& context);

    QLabel* timeLabel(const Json& item, int px, const QString& name, const QDateTime& now, QWidget* parent);

    std::optional<qint64> id_;
    QList<QPair<QLabel*, std::optional<QString>>> times_;
    // The effect that draws a turned card, when it is turned.
    QGraphicsEffect* turned_ = nullptr;
    double rotation_ = 0;
    QColor color_;
    // The texts' colours on this paper: the strong ink and the grey of times and hints.
    QColor ink_;
    QColor muted_;
};
