#pragma once
// The user's file store: three statistics, a search field and category chips over the rows of
// the stored files, with a selection mode for downloading several at once. The transfers live
// in FileTransfers; pictures open in the ImageViewerPage.

#include "models/json.h"
#include "pages/files/file_rows.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AppBar;
class FileTransfers;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class StatCard;
struct PageContext;

class FileManagerPage : public QWidget {
    Q_OBJECT
public:
    explicit FileManagerPage(PageContext& context, QWidget* parent = nullptr);
    ~FileManagerPage() override;

    // The page's state, as the rows show it.
    const Json& loadedFiles() const;
    Json shownFiles() const;
    int shownCount() const;
    const Json& shownFile(int index) const;
    const Json& stats() const { return stats_; }
    bool isLoading() const { return loading_ > 0; }
    QString selectedCategory() const { return category_; }
    bool isSelectionMode() const { return rowState_.selectionMode; }
    const QSet<qint64>& selectedIds() const { return rowState_.selected; }
    QColor themeColor() const;
    FileRowList* rows() const { return rows_; }
    FileTransfers* transfers() const { return transfers_; }

    // Reloads the files, then the statistics; of overlapping reloads the last one started wins.
    QCoro::Task<> loadData();
    void setSelectionMode(bool on);
    // "全选/取消全选": all shown ids selected empties the selection, else selects exactly them.
    void toggleSelectAll();
    void setCategory(const QString& category);

private:
    QCoro::Task<> loadUserTheme();
    // The positions of the files that pass the category and the search text.
    std::vector<int> passing(const Json& files) const;
    void filterFiles();
    void showEmpty();
    void showState();
    void showStats();
    void showSelection();
    void paintTheme();
    void rowTapped(int index);
    void setSelected(int index, bool selected);
    void openImageViewer(int index);

    PageContext& context_;
    Json stats_ = Json::object();
    int loading_ = 0;
    quint64 loadGeneration_ = 0;
    QString category_ = QStringLiteral("全部");
    FileRowList::State rowState_;
    std::optional<QString> theme_;

    AppBar* bar_ = nullptr;
    QToolButton* closeSelection_ = nullptr;
    QToolButton* selectMode_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QToolButton* downloadSelected_ = nullptr;
    QToolButton* selectAll_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QList<StatCard*> statCards_;
    QLineEdit* search_ = nullptr;
    QPushButton* upload_ = nullptr;
    QList<QPushButton*> chips_;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    FileRowList* rows_ = nullptr;
    FileTransfers* transfers_ = nullptr;
};
