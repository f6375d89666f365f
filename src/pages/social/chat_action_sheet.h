#pragma once
// A list of actions rising from the bottom of a host widget over a dimming barrier: the chat's
// attachment sheet and its message actions. A click outside or Escape closes it with no choice.

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

struct SheetEntry {
    QString key;  // what choose() yields; also the entry's objectName ("sheetEntry_" + key)
    QString text;
    QIcon icon;
};

class ChatActionSheet : public QWidget {
    Q_OBJECT
public:
    ChatActionSheet(QWidget* host, const QList<SheetEntry>& entries);

    // Shows the sheet over the host and yields the chosen key, or "" when it was dismissed.
    static QCoro::Task<QString> choose(QWidget* host, QList<SheetEntry> entries);
    QStringList keys() const;

Q_SIGNALS:
    void chosen(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QWidget* panel_;
    QStringList keys_;
};
