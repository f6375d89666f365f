#pragma once
// A page that is not built yet: a title bar with a back button and one line of text.

#include <QString>
#include <QWidget>

class Navigator;
class QLabel;

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // Without a navigator the page has no back button.
    PlaceholderPage(const QString& objectName, const QString& title, const QString& message, Navigator* navigator,
                    QWidget* parent = nullptr);

    QString title() const;

private:
    QLabel* title_ = nullptr;
};
