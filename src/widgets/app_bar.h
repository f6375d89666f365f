#pragma once
// The title bar of a pushed page: a back button that pops the page, the title, and room for
// trailing actions.

#include <QColor>
#include <QWidget>

class Navigator;
class QHBoxLayout;
class QLabel;
class QPushButton;

class AppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    // Without a navigator the bar has no back button.
    AppBar(const QString& title, Navigator* navigator, QWidget* parent = nullptr);

    // Fill and text colour; a transparent fill lets the page's own background show. Until it is
    // called the bar takes the desktop scheme's surface and text, and follows the scheme.
    void setColors(const QColor& background, const QColor& foreground);
    // Trailing widgets go after the title.
    void addAction(QWidget* action);
    // A widget in front of the title (after the back button).
    void addLeading(QWidget* widget);
    void setTitle(const QString& title);

    QString title() const;
    QPushButton* backButton() const { return back_; }

private:
    void paint(const QColor& background, const QColor& foreground);
    void followScheme();

    bool followsScheme_ = true;
    QPushButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};
