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

private:
    void render();
    void waitForLoad();
    void renderLoaded(const Json& items);
    void renderFromText();
    void setBody(QWidget* body);

    QWidget* shell(const std::optional<QString>& titleLine, const QList<QWidget*>& rows);
    QWidget* emptyState(bool framed, const std::optional<QString>& titleLine);
    QWidget* textWithAddButton(const QString& text);
    QWidget* taskRow(const QString& text, std::optional<qint64> id);
    QWidget* plainLine(const QString& text);
    QWidget* addButton(QWidget* parent);
    QWidget* editButton(QWidget* parent);
    QColor textColor() const;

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
    QWidget* body_ = nullptr;
    QMetaObject::Connection waiting_;
};
