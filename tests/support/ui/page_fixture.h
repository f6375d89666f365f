#pragma once
// The application over the demo world, for the tests of single pages: open a page, type into its
// fields, press its buttons, read what it showed.

#include "services/api/api_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

struct PageFixture {
    explicit PageFixture(std::optional<QString> token = std::nullopt) : app(token) {
        world = DemoWorld::install(app.backend());
    }
    mutable AppHarness app;
    std::shared_ptr<DemoWorld> world;

    bool start() {
        if (!app.backendStarted()) return false;
        app.start();
        return QTest::qWaitFor([&] { return !app.root().isLoading(); }, 10000);
    }
    // Opens the page from the login page by its link.
    bool openFromLogin(const QString& link, const QString& page) {
        if (!start() || app.topPage() != QLatin1String("loginPage") || !app.waitForLoginForm()) return false;
        QTest::mouseClick(app.find<QPushButton>(link), Qt::LeftButton);
        return app.topPage() == page;
    }
    QWidget* top() const { return app.navigator().currentPage(); }
    QLineEdit* field(const QString& name) const { return top()->findChild<QLineEdit*>(name); }
    void type(const QString& name, const QString& text) { field(name)->setText(text); }
    QString error(const QString& name) const {
        auto* label = top()->findChild<QLabel*>(name + QStringLiteral("Error"));
        return label && label->isVisible() ? label->text() : QString();
    }
    QPushButton* button(const QString& name) const { return top()->findChild<QPushButton*>(name); }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QStringList snackBars() { return app.root().window().snackBars().shownMessages(); }
    QList<RecordedRequest> requests(const char* path) { return app.backend().requestsTo(path); }
    // Waits for the home page of a restored session.
    bool startSignedIn() { return start() && app.topPage() == QLatin1String("mainPage"); }
    // Waits until every request of the application under way has been answered.
    bool settle() {
        const QNetworkAccessManager& network = app.root().context().api.http();
        return QTest::qWaitFor(
            [&] {
                const QList<QNetworkReply*> replies = network.findChildren<QNetworkReply*>();
                return std::none_of(replies.begin(), replies.end(),
                                    [](const QNetworkReply* r) { return !r->isFinished(); });
            },
            10000);
    }
    // Pushes a page on top and waits until it is shown.
    bool push(QWidget* page) {
        (void)app.navigator().push(page);
        return top() == page;
    }
};

// A session of the demo user; demo tokens outlive their world.
inline QString demoToken() { return DemoWorld().issueToken(1); }
