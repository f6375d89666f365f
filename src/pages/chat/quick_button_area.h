#pragma once
// The quick buttons under the assistant chat's messages: "提醒", "工作", the enabled system
// categories and the user's own, ordered by how often the user tapped them, then "自定义", which
// manages the user's categories and hidden buttons. Categories, hidden names and counts live on
// the backend; the area keeps the copies it loaded.

#include "models/chat_response.h"
#include "models/json.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

struct PageContext;
class QDialog;
class SavingGuard;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace quick_buttons {

inline const QString kReminder = QStringLiteral("提醒");
inline const QString kWork = QStringLiteral("工作");
inline const QString kCustom = QStringLiteral("自定义");
inline constexpr int kMaxNameLength = 10;
inline constexpr int kMaxCustomCategories = 20;

// The trimmed, lower-cased name is one of the retired names.
bool isLegacyQuickCategoryName(const QString& name);
// The category maps with a name that is not blank and not retired, in their order.
Json filterReviewSafeCategories(const Json& list);

struct ButtonData {
    Json customCategories = Json::array();
    Json enabledSystemCategories = Json::array();
    QMap<QString, qint64> usage;
    QStringList hidden;
};
// The row from left to right: "提醒" unless hidden, the category names not hidden, most used
// first (ties keep 工作, system, custom order), then "自定义".
QStringList sortedQuickButtons(const ButtonData& data);
// What the hide dialog offers, in its order.
QStringList hideableButtons(const ButtonData& data);
// The number of items a deleted category took with it: an integer, a number or numeric text;
// anything else counts none.
qint64 affectedTasks(const Json& answer);

}  // namespace quick_buttons

class QuickButtonArea : public QWidget {
    Q_OBJECT
public:
    QuickButtonArea(PageContext& context, QWidget* parent = nullptr);

    QuickButtonState state() const { return state_; }
    void setState(QuickButtonState state);
    const quick_buttons::ButtonData& data() const { return data_; }
    // The names of the row as shown.
    QStringList buttonNames() const;

    // The four loads, started once by the page; each keeps its field on a failure.
    void loadAll();
    QCoro::Task<> loadCustomCategories();
    QCoro::Task<> loadEnabledSystemCategories();
    QCoro::Task<> loadButtonUsageStats();
    QCoro::Task<> loadHiddenButtons();

    QCoro::Task<> tap(QString name);
    QCoro::Task<> showCustomCategoryManageDialog();
    QCoro::Task<> showAddCategoryDialog();
    QCoro::Task<> showHideButtonDialog();
    QCoro::Task<> showDeleteCategoryDialog();
    QCoro::Task<> confirmDeleteCategory(Json category, int warningCount = 0);

Q_SIGNALS:
    void stateChanged(QuickButtonState state);
    // A category button: its name goes to the assistant.
    void sendRequested(const QString& name);
    // "提醒": the create-reminder dialog, empty.
    void reminderRequested();

private:
    void rebuild();
    // "确定" of the add dialog: the request, then the row loaded again.
    QCoro::Task<> addCategory(QPointer<QDialog> dialog, std::unique_ptr<SavingGuard> guard, QString name);
    QToolButton* buildQuickButton(const QString& name);
    // In the window of `from` (a dialog of the area) while it is shown, else the main window.
    void showSnackBar(const QString& text, QWidget* from = nullptr);

    PageContext& context_;
    quick_buttons::ButtonData data_;
    QuickButtonState state_ = QuickButtonState::kVisible;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QToolButton* expand_ = nullptr;
};
