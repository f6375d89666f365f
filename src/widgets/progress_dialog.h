#pragma once
// A transfer's dialog: a status text, a bar and the whole percentage ("42%"). A click outside,
// Escape or the window's close button never dismiss it; the owner closes it with finish().
// An optional "取消" button asks the owner to stop (cancelRequested), it does not close by itself.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent, const QString& title = {}, bool cancellable = false);

    void setStatus(const QString& status);
    // A fraction from 0 to 1; values outside are held at the ends.
    void setProgress(double fraction);
    double progress() const { return fraction_; }
    QString status() const;
    QString percentText() const;

    // Closes and deletes the dialog.
    void finish();

Q_SIGNALS:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* status_;
    QProgressBar* bar_;
    QLabel* percent_;
    double fraction_ = 0;
    bool finishing_ = false;
};
