#include "pages/placeholder_page.h"

#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title, const QString& message,
                                 Navigator* navigator, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    if (navigator) {
        auto* back = new QPushButton(QStringLiteral("返回"), this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAccessibleName(QStringLiteral("返回"));
        // The lambda holds the navigator through a QPointer, so a click after the navigator is
        // destroyed does nothing instead of calling into a dead object.
        connect(back, &QPushButton::clicked, this, [nav = QPointer(navigator)] {
            if (nav) nav->pop();
        });
        bar->addWidget(back);
    }
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setTextFormat(Qt::PlainText);
    // Stretch factor 1 gives the title all the row's width left over after the back button.
    bar->addWidget(title_, 1);
    layout->addLayout(bar);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
}

// Reads back whatever the title label currently shows.
QString PlaceholderPage::title() const { return title_->text(); }
