#pragma once
// The chat's full-window picture: over a dark backdrop, fitted, zoomable and pannable, with a
// close button and a download button along the top.

#include <QCoroTask>
#include <QDialog>
#include <QUrl>

class ApiService;
class NetworkImage;
class QLabel;
class ZoomImageView;

class ChatPictureViewer : public QDialog {
    Q_OBJECT
public:
    ChatPictureViewer(ApiService& api, const QUrl& url, QWidget* parent);

    // Shows the viewer until it closes; true when it was closed by the download button.
    QCoro::Task<bool> run();
    ZoomImageView* view() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cover();

    NetworkImage* loader_;
    ZoomImageView* view_;
    QLabel* broken_;
};
