#pragma once
// The fixed guide "点我成精": seven cards on what the assistant does and how to ask it. Its one
// live element is the user's theme colour, taken once the profile has arrived.

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AppBar;
class QLabel;
class RoundedPanel;
struct PageContext;

class UserGuidePage : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString title;
        QString body;
    };
    // The seven cards, in their order, with their bodies exactly as shown.
    static const QList<Section>& sections();
    static const QString kClosingLine;

    explicit UserGuidePage(PageContext& context, QWidget* parent = nullptr);

    std::optional<QString> themeName() const { return theme_; }
    QColor themeColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> loadUserTheme();
    void paintTheme();

    PageContext& context_;
    std::optional<QString> theme_;
    AppBar* bar_ = nullptr;
    QLabel* closing_ = nullptr;
    QList<QLabel*> icons_;
    QList<QLabel*> titles_;
    // Behind the texts in the theme's colour: clear where that colour reads on the card or the
    // page, else a shade of it that it reads on.
    QList<RoundedPanel*> heads_;
    RoundedPanel* closingBand_ = nullptr;
    QColor paintedFor_;
    QColor paintedOn_;
};
