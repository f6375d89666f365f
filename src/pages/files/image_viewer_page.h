#pragma once
// The file store's pictures full screen, one at a time: swiped sideways (bouncing at both ends),
// zoomed from the fitted size to twice the size that covers the screen, a tap toggling the bars.
// The bars hold the close button, the counter, sharing and the information sheet.

#include "models/json.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

class NetworkImage;
class ProgressRing;
class QLabel;
class QToolButton;
class QVariantAnimation;
class ZoomImageView;
struct PageContext;

// One picture of the gallery: loaded through a network image, shown in a zoomable view that
// zooms up to coverZoom times the size that covers the slide.
class ViewerSlide : public QWidget {
    Q_OBJECT
public:
    ViewerSlide(PageContext& context, const QString& url, QWidget* parent, double coverZoom = 2.0);
    ZoomImageView* view() const { return view_; }
    NetworkImage* loader() const { return loader_; }
    bool hasFailed() const { return failed_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitZoomRange();

    NetworkImage* loader_;
    ZoomImageView* view_;
    ProgressRing* ring_;
    QLabel* broken_;
    bool failed_ = false;
    double coverZoom_;
};

class ImageViewerPage : public QWidget {
    Q_OBJECT
public:
    ImageViewerPage(PageContext& context, Json images, int initialIndex, QWidget* parent = nullptr);

    const Json& images() const { return images_; }
    int currentIndex() const { return currentIndex_; }
    bool controlsShown() const { return controls_; }
    QString counterText() const;
    // The picture's address: an "http" path as it is, else the protected file address.
    QString imageUrl(const Json& entry) const;
    ViewerSlide* currentSlide() const { return slides_.value(currentIndex_); }

    // Moves to the picture at index (held within the list), sliding there.
    void goTo(int index);
    void toggleControls();
    void showImageInfo();
    QCoro::Task<> shareImage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ViewerSlide* slideAt(int index);
    void placeSlides();
    void settle(int index);
    void showControls();

    PageContext& context_;
    Json images_;
    int currentIndex_ = 0;
    bool controls_ = true;
    double dragOffset_ = 0;  // of the strip, in pixels, while a finger or the mouse drags it
    QPoint pressAt_;
    bool pressed_ = false;
    bool swiping_ = false;
    QHash<int, ViewerSlide*> slides_;
    QVariantAnimation* slide_ = nullptr;
    QWidget* gallery_ = nullptr;
    QWidget* topBar_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QLabel* counter_ = nullptr;
};
