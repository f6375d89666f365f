#pragma once
// Fades a part of a page in without repainting it at every step: the part is drawn once into a
// picture, and an opaque cover over the page shows the page's background with that picture at
// the animated opacity, one paint a step. The cover lets clicks through and goes away at the
// end, or at once when the user types, clicks or scrolls in the page.

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class FadeInCover : public QWidget {
    Q_OBJECT
public:
    // Paints the page's own background into the given painter rectangle.
    using Background = std::function<void(QPainter&, const QRect&)>;

    // Starts when the page is first shown. The cover belongs to the page.
    static FadeInCover* fadeIn(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                               Background background);

    bool isRunning() const;
    // Ends the fade: the page shows as it is.
    void finish();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FadeInCover(QWidget* page, QWidget* part, Background background);
    void begin();
    void capturePart();
    void paintBackground();
    QRect partRect() const;
    QRect backgroundRect() const;

    QPointer<QWidget> page_;
    QPointer<QWidget> part_;
    Background background_;
    QVariantAnimation* animation_ = nullptr;
    QPixmap backgroundPicture_;
    QPixmap partPicture_;
    QPoint partAt_;
    qreal opacity_ = 0;
    static constexpr qint64 kStepMs = 30;
    QElapsedTimer sinceStep_;
    bool started_ = false;
};
