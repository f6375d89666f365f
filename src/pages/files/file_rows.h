#pragma once
// The file manager's rows: a list view over the shown files whose delegate paints each row (the
// thumbnail, kind icon or checkbox, the three texts, the three buttons). Rows hold nothing typed
// into, so no file has a widget of its own. The model keeps the loaded files and the positions of
// the shown ones; a new list or filter tells the view only what changed, so one renamed file
// repaints its row, and a reload that brings the same files back repaints nothing. The view is as
// tall as its rows and lies in the page's scrolling column: it paints only the rows in sight.

#include "models/json.h"
#include "pages/files/file_entries.h"

#include <QAbstractListModel>
#include <QCache>
#include <QColor>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiService;
class PictureFetch;
class QNetworkAccessManager;
class QScrollArea;

class FileRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { kEntryRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Json& files() const { return files_; }
    int shownCount() const { return int(shown_.size()); }
    const Json& shownEntry(int row) const { return files_.at(size_t(shown_.at(size_t(row)))); }

    // A new list and the positions in it that are shown: rows whose file stays in place and is
    // unchanged are left alone, a changed one is repainted, the rest inserted or removed.
    void setFiles(Json files, std::vector<int> shown);
    // Other positions of the same list shown (a filter or a search keystroke).
    void setShown(std::vector<int> shown);

private:
    void apply(Json files, std::vector<int> shown, bool sameFiles);

    Json files_ = Json::array();
    std::vector<int> shown_;
};

// The thumbnails the rows show, 112 px squares made once from the shared picture cache's
// pictures; a fetch starts when a row in sight asks for its picture.
class FileThumbnails : public QObject {
    Q_OBJECT
public:
    enum class State { kLoading, kShown, kFailed };
    struct Thumb {
        State state = State::kLoading;
        QPixmap pixmap;
    };

    FileThumbnails(QNetworkAccessManager& http, QObject* parent = nullptr);
    Thumb get(const QUrl& url);
    // Failed pictures are asked for again (a reload).
    void forgetFailures() { failed_.clear(); }

Q_SIGNALS:
    void ready(const QUrl& url);

private:
    void take(const QUrl& url, const QImage& image);

    QNetworkAccessManager& http_;
    QCache<QString, QPixmap> pixmaps_{400};
    QSet<QString> failed_;
    QHash<QString, std::shared_ptr<PictureFetch>> pending_;
};

// What one row shows, as the delegate paints it.
struct FileRowLook {
    enum class Lead { kThumbnail, kKindIcon, kCheck };
    // The delegate draws text with QPainter: never markup.
    static constexpr Qt::TextFormat kTextFormat = Qt::PlainText;
    QString name;
    QString size;
    QString time;
    Lead lead = Lead::kKindIcon;
    QUrl thumbnailUrl;
    FileThumbnails::State thumbnail = FileThumbnails::State::kFailed;
    bool veil = false;  // a video's preview under its veil and play circle
    bool video = false;
    file_entries::IconKind kind = file_entries::IconKind::kFile;
    QPixmap picture;
    bool selectionMode = false;
    bool checked = false;
    bool hasImage() const { return thumbnail == FileThumbnails::State::kShown; }
};

class FileRowList : public QListView {
    Q_OBJECT
public:
    static constexpr int kHeight = 136;
    static constexpr int kSpacing = 10;
    static constexpr int kPitch = kHeight + kSpacing;
    static constexpr int kThumbnail = 112;

    enum class Button { kShare, kDownload, kDelete };

    // The page's state the rows show besides their entries.
    struct State {
        bool selectionMode = false;
        QSet<qint64> selected;
        QColor theme;
    };
    using StateSource = std::function<const State&()>;

    FileRowList(ApiService& api, QScrollArea* area, StateSource state, QWidget* parent = nullptr);

    FileRowModel* files() const { return model_; }
    QColor themeColor() const;
    int count() const { return model_->shownCount(); }
    // What row `index` shows now; asks for its picture as painting it would.
    FileRowLook look(int index);
    // The row's rectangle and a button's, in the viewport's coordinates.
    QRect rowRect(int index) const;
    QRect buttonRect(int index, Button button) const;
    QRect checkRect(int index) const;
    // Scrolls the page's column so the row is in sight.
    void ensureRowVisible(int index);
    // The rows the page's column shows now (first, one past the last).
    std::pair<int, int> rowsInSight() const;
    // The look of the rows (selection, theme) changed: the rows in sight are painted again.
    void restyle();
    // One row's look changed (its selection).
    void restyleRow(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void tapped(int index);
    void checkToggled(int index, bool checked);
    void shareClicked(int index);
    void downloadClicked(int index);
    void deleteClicked(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void fitHeight();
    std::optional<Button> buttonAt(int index, const QPoint& at) const;
    void repaintUrl(const QUrl& url);

    ApiService& api_;
    QScrollArea* area_;
    StateSource state_;
    FileRowModel* model_;
    FileThumbnails* thumbnails_;
    int pressedRow_ = -1;
};
