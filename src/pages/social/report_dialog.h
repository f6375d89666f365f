#pragma once
// Reporting a message or a note: a reason from the fixed table, optional details, and a submit
// that stays on screen (with its choices) when the request fails.

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class ApiService;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class SavingGuard;
class SnackBarHost;

struct ReportReason {
    QString value;  // what the backend receives
    QString label;  // what the user sees
};

// In the order of the drop-down list; "harassment" is the default.
const QList<ReportReason>& reportReasons();
inline constexpr const char* kDefaultReportReason = "harassment";

class ReportDialog : public QDialog {
    Q_OBJECT
public:
    ReportDialog(ApiService& api, SnackBarHost& snackBars, const QString& title, QString targetType, qint64 targetId,
                 QWidget* parent = nullptr);
    ~ReportDialog() override;

    // Opens the dialog and ends when it has closed; the dialog deletes itself afterwards.
    QCoro::Task<> run();
    QCoro::Task<> submit();

    QString selectedReason() const;
    bool isSubmitting() const { return submitting_ != nullptr; }

private:
    void setSubmitting(bool submitting);

    ApiService& api_;
    SnackBarHost& snackBars_;
    QString targetType_;
    qint64 targetId_;
    QComboBox* reasons_;
    QPlainTextEdit* details_;
    QPushButton* cancel_;
    QPushButton* submit_;
    std::unique_ptr<SavingGuard> submitting_;
};
