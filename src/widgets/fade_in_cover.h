#pragma once
// Fades a part of a page in without relaying out and repainting its widgets at every frame: the
// part is drawn once into a picture, and a cover over the page shows the page's background with
// that picture at the eased opacity of a QTimeLine. The cover lets clicks through; it goes away
// at the end, or at once on any input in the page (the picture would hide what the user does).

#include <QEasingCurve>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimeLine;

class FadeInCover : public QWidget {
    Q_OBJECT
public:
    // Paints the page's background into the given page rectangle, for every frame.
    using Background = std::function<void(QPainter&, const QRect&)>;

    // Starts when the page is shown. The cover belongs to the page.
    static FadeInCover* fadeIn(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                               Background background);

    // The opacity the part's picture is painted at.
    qreal opacity() const { return opacity_; }
    // Ends the fade: the page shows as it is.
    void finish();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FadeInCover(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing, Background background);
    void begin();
    void takePicture();
    void frame(qreal value);

    QPointer<QWidget> page_;
    QPointer<QWidget> part_;
    Background background_;
    QTimeLine* timeLine_;
    QImage picture_;  // taken at the first paint, and again after a resize
    QPoint pictureAt_;
    qreal opacity_ = 0;
    bool retake_ = false;
    bool finished_ = false;
};
