#pragma once
// Adding a friend in one window over the friends tab: the keyword ("添加好友"), the users found
// ("搜索结果") and the remark for one of them ("添加好友" with the remark field) are steps of
// the same dialog, which fits inside the main window and goes with the page that opened it.
// The window is named after its step (addFriendDialog, searchResultsDialog, remarkDialog).

#include "models/json.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class RecordRowList;
class SavingGuard;

class AddFriendFlow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxRemark = 50;
    enum class Step { kKeyword, kResults, kRemark };

    AddFriendFlow(QNetworkAccessManager& http, QString apiBaseUrl, QWidget* page);
    ~AddFriendFlow() override;

    Step step() const { return step_; }
    void showKeyword(const QString& keyword);
    void showResults(const Json& users);
    // The remark for the user, in a field of its own, empty.
    void showRemark(qint64 userId);
    // While a request runs, the button that sent it waits and the dialog cannot be left.
    void setBusy(bool busy);

    QLineEdit* keywordField() const { return keyword_; }
    RecordRowList* results() const { return results_; }

Q_SIGNALS:
    void keywordEdited(const QString& text);
    // "搜索" with the field's text as typed.
    void searchAsked(const QString& keyword);
    // "发送" with a remark that is not blank (trimmed), or without one.
    void remarkSent(qint64 userId, const QString& remark);
    void remarkMissing();

private:
    QWidget* keywordStep();
    QWidget* resultsStep();
    QWidget* remarkStep();
    QWidget* resultRow(const Json& user, QWidget* parent);
    void enter(Step step);
    void fitToWindow();

    QNetworkAccessManager& http_;
    QString apiBaseUrl_;
    Step step_ = Step::kKeyword;
    QStackedWidget* steps_ = nullptr;
    QLineEdit* keyword_ = nullptr;
    QPushButton* search_ = nullptr;
    RecordRowList* results_ = nullptr;
    QLineEdit* remark_ = nullptr;
    QLabel* remarkCounter_ = nullptr;
    QPushButton* send_ = nullptr;
    std::optional<qint64> remarkFor_;
    QList<QWidget*> waysOut_;
    std::unique_ptr<SavingGuard> saving_;
};
