#pragma once
// A picture fitted inside the widget, which the user zooms (wheel, +/-, double click) and pans
// (drag, arrow keys). Zoom runs from the fitted size to eight times it; 0 or a double click at a
// zoom returns to the fit.

#include <QImage>
#include <QPointF>
#include <QWidget>

class ZoomImageView : public QWidget {
    Q_OBJECT
public:
    explicit ZoomImageView(QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return image_; }

    // Scale relative to the fitted size (1 = fitted).
    double zoom() const { return zoom_; }
    void setZoom(double zoom, QPointF anchor);
    void setZoom(double zoom) { setZoom(zoom, rect().center()); }
    void resetZoom();
    // Where the picture is drawn, in widget coordinates.
    QRectF imageRect() const;
    static constexpr double kMaxZoom = 8.0;
    // The largest zoom (at least 1); kMaxZoom unless set.
    void setMaxZoom(double maxZoom);
    double maxZoom() const { return maxZoom_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double fitScale() const;
    void pan(QPointF by);
    void clampOffset();

    QImage image_;
    double zoom_ = 1.0;
    double maxZoom_ = kMaxZoom;
    QPointF offset_;  // of the picture's centre from the widget's centre
    QPointF dragFrom_;
    bool dragging_ = false;
};
