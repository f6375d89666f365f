#pragma once
// Chooses one of the seven themes and saves it as the user's profile field `theme`. Closes
// itself with true after a successful save; closed any other way it yields nothing.

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QWidget>

struct PageContext;

// One card of the list, drawn from its preview pair; highlighted when it is the selected theme.
class ThemeCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString key;
        QString title;
        QString description;
        QString glyph;  // the card's icon
        QColor first;
        QColor second;
    };

    explicit ThemeCard(Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override { return {320, 84}; }

    // Where the card paints its title, description and check mark (none when not selected), and
    // the colour of each; the colour of its icon.
    struct Ink {
        QRect titleRect;
        QRect descriptionRect;
        QRect markRect;
        QColor title;
        QColor description;
        QColor icon;
        QColor mark;
    };
    Ink ink() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF cardRect() const;
    Look look_;
    bool selected_ = false;
};

class ThemeSelectionPage : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSelectionPage(PageContext& context, QWidget* parent = nullptr);

    QString selectedTheme() const { return selectedTheme_; }
    bool isSaving() const { return saving_; }
    QList<ThemeCard*> cards() const { return cards_; }

private:
    QCoro::Task<> saveTheme(QString key, QString title);
    QCoro::Task<> refreshUserProfile();
    void setSaving(bool saving);
    void highlight();

    PageContext& context_;
    QString selectedTheme_ = QStringLiteral("light");
    bool saving_ = false;
    QList<ThemeCard*> cards_;
};
