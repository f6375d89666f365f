#include "app/main_page.h"

#include "app/app_context.h"
#include "app/sorvela_app.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/async.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "services/websocket_service.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

MainPage::MainPage(AppContext& context, User user, QWidget* parent)
    : QWidget(parent), context_(context), user_(std::move(user)) {
    setObjectName(QStringLiteral("mainPage"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(user_.username, this);
    name->setObjectName(QStringLiteral("mainPageUserName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    context_.root.registerHomePage(this);
    fireAndForget(initializeServices());
}

MainPage::~MainPage() {
    try {
        context_.webSocket.disconnect();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ WebSocket 断开失败: ") + errorDisplayText(e));
    }
}

// However the session began (restore, login, registration), home holds the live connection.
QCoro::Task<> MainPage::initializeServices() {
    QPointer self(this);
    AppContext* context = &context_;
    try {
        co_await context->notifications.initialize();
        print(QStringLiteral("✅ 通知服务初始化完成"));
        if (!self) co_return;
        if (const std::optional<QString> token = context->api.token()) {
            if (!user_.id) throw std::invalid_argument("the user has no id");
            context->webSocket.connect(QString::number(*user_.id), *token);
            print(QStringLiteral("✅ WebSocket 连接已建立"));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 服务初始化失败: ") + errorDisplayText(e));
    }
}
