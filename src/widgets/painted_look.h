#pragma once
// Looks set without a style sheet. A widget with a style sheet of its own goes through the
// style-sheet engine's polish when it is built, which is most of building a chat row: rows come
// by the hundred, so their labels take a font and a palette and their grounds paint themselves.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

// The text colour and the pixel size (and weight) of a label, a button or any widget that draws
// text.
void setTextLook(QWidget* widget, const QColor& color, int px, QFont::Weight weight = QFont::Normal);

// A rounded ground, filled and, when the border has a colour, outlined.
class RoundedPanel : public QWidget {
public:
    explicit RoundedPanel(qreal radius, QWidget* parent = nullptr);
    void setLook(const QColor& fill, const QColor& border = QColor());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    QColor fill_;
    QColor border_;
};

// A label on a filled circle: an avatar's initial.
class CircleLabel : public QLabel {
public:
    explicit CircleLabel(QWidget* parent = nullptr);
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};
