#pragma once
// Fades a part of a page in without repainting it at every step: the part is drawn once into a
// picture, and an opaque cover over the page shows the page's background with that picture at
// the eased opacity. A step is painted only when the opacity has moved by as much as the
// steepest stretch of the curve moves in two frames at 60 Hz, and only where the picture is not
// transparent; the part itself, uncovered, is the last frame. The cover lets clicks through and goes away at
// the end, or at once when the user types, clicks or scrolls in the page.

#include "platform/clock.h"

#include <QEasingCurve>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>

class FadeInCover : public QWidget {
    Q_OBJECT
public:
    // Paints the page's background into the given page rectangle; called for every frame, over
    // the area that changes, so it should draw a picture kept by the page.
    using Background = std::function<void(QPainter&, const QRect&)>;

    // Starts when the page is first shown. The cover belongs to the page.
    static FadeInCover* fadeIn(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                               Background background, Clock& clock = Clock::system());

    bool isRunning() const { return started_ && !finished_; }
    // The opacity the part's picture is painted at.
    qreal opacity() const { return opacity_; }
    // The smallest change of opacity worth a frame.
    qreal smallestStep() const { return smallestStep_; }
    // Ends the fade: the page shows as it is.
    void finish();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FadeInCover(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing, Background background,
                Clock& clock);
    void begin();
    void step();
    void armNextStep();
    qint64 elapsedMs() const;
    void capturePart();

    QPointer<QWidget> page_;
    QPointer<QWidget> part_;
    Background background_;
    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;
    // The eased opacity at every millisecond.
    QList<qreal> values_;
    int durationMs_;
    qreal smallestStep_;
    qint64 startedAtMs_ = 0;
    QImage partPicture_;
    QPoint partAt_;
    // Where the picture is not transparent, on the cover.
    QRegion shownRegion_;
    qreal opacity_ = 0;
    bool started_ = false;
    bool finished_ = false;
};
