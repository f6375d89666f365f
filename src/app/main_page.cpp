#include "app/main_page.h"

#include "app/app_context.h"
#include "app/sorvela_app.h"

#include <QLabel>
#include <QVBoxLayout>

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
}
