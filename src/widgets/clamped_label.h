#pragma once
// Plain text in at most a given number of lines that wrap to the label's width, the last one
// cut with an ellipsis. The font decides size, weight and a line through the text.

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

class ClampedLabel : public QWidget {
    Q_OBJECT
public:
    ClampedLabel(QString text, int maxLines, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    void setTextFont(const QFont& font);
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutFor(int width) const;

    QString text_;
    int maxLines_;
    QColor color_;
    QFont font_;
    mutable int laidWidth_ = -1;
    mutable QStringList lines_;
};
