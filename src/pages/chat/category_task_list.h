#pragma once
// The live list of a category inside an assistant bubble: the category's pending items as rows,
// loaded once for every bubble of the category, with "添加", "编辑", a circle that completes an
// item and an alarm icon that makes a reminder of it. Until the load has answered, the rows are
// read from the answer's own text.

#include "models/chat_message.h"
#include "models/json.h"
#include "models/user.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct BubbleEnvironment;
class CategoryLists;
class ClampedText;
class QVBoxLayout;
struct PageContext;
class SpeechService;

namespace category_list {

// 未完成工作（共2个）：
QString pendingTitleLine(const QString& category, qsizetype count);
// The answer's first line when it names the open items (未完成, 工作任务); none otherwise.
std::optional<QString> textTitle(const QString& text);

// A line of an answer's text: a numbered item (its text, continuation lines included) or a line
// of its own.
struct TextLine {
    bool isItem = false;
    QString text;
    bool operator==(const TextLine&) const = default;
};
QList<TextLine> linesFromText(const QString& text);

// The text a row shows for an item: its content first for daily records, else its title; the
// other when the first is empty; "未命名" without either.
QString taskDisplayContent(const Json& item);

enum class TaskMark { kNone, kUrgent, kImportant };
struct TaskDisplay {
    TaskMark mark = TaskMark::kNone;
    QString text;  // without a leading 紧急 or 重要 and the blanks after it
};
TaskDisplay formatTaskDisplay(const QString& raw);

}  // namespace category_list

class CategoryTaskList : public QWidget {
    Q_OBJECT
public:
    // A list for an answer that matches the category pattern, or for an empty-list answer that
    // offers to add.
    enum class Kind { kStyledList, kEmptyListWithAdd };
    // What the rows come from.
    enum class Source { kLoaded, kAnswerText };

    CategoryTaskList(const BubbleEnvironment& environment, const ChatMessage& message, const User& user, Kind kind,
                     QString category, QWidget* parent = nullptr);
    ~CategoryTaskList() override;

    const QString& category() const { return category_; }
    Source source() const { return source_; }
    // A changed user: the alarm icons take its theme's colour, the edit sheet its theme.
    void setUser(const User& user);
    // Shows what the session's lists hold for the category now. Only the rows whose item came,
    // went or changed are built or removed; the same items again change nothing.
    void showCurrent();
    // What a change left for it while its bubble was out of sight.
    void showPending();

private:
    // A row of a loaded item, as it is shown.
    struct ShownRow {
        std::optional<qint64> id;
        QString text;
        QWidget* row = nullptr;
    };
    enum class Shown { kNothing, kAnswerText, kLoadedRows, kLoadedEmpty };

    void render();
    void followLoads();
    void renderLoaded(const Json& items);
    void rebuildLoaded(const QList<ShownRow>& items);
    void renderFromText();
    void setBody(QWidget* body);
    void forgetShell();

    QWidget* shell(const std::optional<QString>& titleLine, const QList<QWidget*>& rows);
    QWidget* emptyState(bool framed, const std::optional<QString>& titleLine);
    QWidget* textWithAddButton(const QString& text);
    QWidget* emptyText(const QString& text, QWidget* parent);
    QWidget* taskRow(const QString& text, std::optional<qint64> id);
    QWidget* plainLine(const QString& text);
    // Under the text of a tap area: the link to the whole text when it is long.
    void addFullTextLink(QWidget* area, QVBoxLayout* column, const QString& text, const QString& linkName);
    QWidget* addButton(QWidget* parent);
    QWidget* editButton(QWidget* parent);
    QColor textColor() const;
    QPixmap alarmPixmap() const;

    void add();
    void edit();
    void complete(qint64 id, const QString& text);

    const BubbleEnvironment& env_;
    ChatMessage message_;
    User user_;
    Kind kind_;
    QString category_;
    QString key_;
    // The session's lists when the bubble was made; they go with the session.
    QPointer<CategoryLists> lists_;
    Source source_ = Source::kAnswerText;
    Shown shown_ = Shown::kNothing;
    bool pending_ = false;
    QWidget* body_ = nullptr;
    // Of a shell with loaded rows: its title and the column of its rows, in the rows' order.
    ClampedText* title_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    QList<ShownRow> rows_;
    QMetaObject::Connection following_;
};
