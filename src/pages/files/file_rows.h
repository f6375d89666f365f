#pragma once
// The file manager's rows: one card per shown file. The list makes row widgets only for the rows
// in sight and binds them again as the enclosing scroll area moves, so five thousand files cost
// what a screenful does.

#include "models/json.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

class ApiService;
class NetworkImage;
class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

class FileRow : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 136;
    static constexpr int kThumbnail = 112;

    struct Look {
        bool selectionMode = false;
        bool selected = false;
        QColor theme;
    };

    FileRow(ApiService& api, QWidget* parent = nullptr);

    void bind(int index, const Json& entry, const Look& look);
    int index() const { return index_; }
    bool isSelected() const { return look_.selected; }
    NetworkImage* thumbnail() const { return thumbnail_; }
    QCheckBox* checkBox() const { return check_; }

Q_SIGNALS:
    void tapped(int index);
    void checkToggled(int index, bool checked);
    void shareClicked(int index);
    void downloadClicked(int index);
    void deleteClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showThumbnail(const Json& entry);

    ApiService& api_;
    int index_ = -1;
    Look look_;
    bool pressed_ = false;
    QStackedWidget* lead_ = nullptr;
    NetworkImage* thumbnail_ = nullptr;
    QLabel* thumbnailFallback_ = nullptr;
    QWidget* veil_ = nullptr;
    QLabel* kindIcon_ = nullptr;
    QCheckBox* check_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* buttons_ = nullptr;
    QToolButton* share_ = nullptr;
    QToolButton* download_ = nullptr;
    QToolButton* delete_ = nullptr;
    QString mime_;
};

class FileRowList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 10;
    static constexpr int kPitch = FileRow::kHeight + kSpacing;

    // The entry and the look of row i.
    using Binder = std::function<void(FileRow* row, int index)>;

    FileRowList(ApiService& api, QScrollArea* area, Binder binder, QWidget* parent = nullptr);

    // The number of rows changed, or what they show: every row in sight is bound again.
    void setCount(int count);
    int count() const { return count_; }
    void refresh();
    // The row widgets now in sight, in order.
    QList<FileRow*> visibleRows() const;
    // The row of index, made and bound when it is not in sight (the area scrolls to it).
    FileRow* rowAt(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Made once for every new row widget, so the owner connects its signals.
    void rowCreated(FileRow* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool rebindAll);

    ApiService& api_;
    QPointer<QScrollArea> area_;
    Binder binder_;
    int count_ = 0;
    QList<FileRow*> pool_;
};
