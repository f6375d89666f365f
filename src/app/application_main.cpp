#include "app/application_main.h"

#include "app/app_services.h"
#include "app/app_shell.h"
#include "app/first_frame.h"
#include "app/guarded_application.h"
#include "app/main_window.h"
#include "app/sorvela_app.h"
#include "app/window_keeper.h"
#include "platform/link_intake.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "services/widget_data_manager.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {
constexpr std::chrono::milliseconds kKeeperAtLatest(300);
}  // namespace

int runApplication(GuardedApplication& app) {
    // A later start hands its link (or only the wish for the window) to the running instance
    // and ends before it builds anything.
    auto intake = std::make_unique<LinkIntake>();
    const std::optional<QString> startLink = LinkIntake::linkInArguments(QApplication::arguments());
    if (intake->claimStart(startLink) == LinkIntake::StartRole::kHandedOver) return 0;
    intake->setInitialLink(startLink);

    applyApplicationShell(app);
    // Desktops match our windows and notifications to tovimo.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tovimo"));

    logger().setReminderOnlyMode();
    logger().initialize();
    logger().info(QStringLiteral("App"), QStringLiteral("应用启动"));
    print(QStringLiteral("🔕 远程推送已禁用，提醒仅使用本地通知调度"));

    try {
        WidgetDataManager::initialize();
        print(QStringLiteral("✅ WidgetDataManager 初始化完成"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ WidgetDataManager 初始化失败: ") + QString::fromUtf8(e.what()));
    }

    const auto services = AppServices::createForProcess(QApplication::arguments());
    LinkIntake& links = *intake;
    services->setLinkSource(std::move(intake));
    if (!services->api().backendConfig().isConfigured()) {
        // Straight to stderr: without a host every request fails, and the filtered log would hide why.
        std::fprintf(stderr, "未配置后端地址：请设置 TOVIMO_BACKEND_HOST、--backend-host 或设置项 backend/host。\n");
    }
    SorvelaApp root(*services);
    // The window icon and the keeper of the window wait until the page that follows the spinner
    // has been painted, or a while after the first frame when that takes long: nothing before can
    // close the window or ask for it.
    std::unique_ptr<WindowKeeper> keeper;
    const auto keep = [&keeper, &root, &services] {
        if (keeper) return;
        QApplication::setWindowIcon(applicationIcon());
        keeper = std::make_unique<WindowKeeper>(&root.window(), services->notifications(), false);
    };
    afterFirstFrame(&root.window(), &root, [&root, keep] { QTimer::singleShot(kKeeperAtLatest, &root, keep); });
    // Asking for the tray is a blocking call on the session bus: not before the first page shows.
    QObject::connect(
        &root, &SorvelaApp::sessionRestoreFinished, &root,
        [&keeper, &root, keep] {
            afterFirstFrame(&root.window(), &root, [&keeper, keep] {
                keep();
                keeper->offerTray(QSystemTrayIcon::isSystemTrayAvailable());
            });
        },
        Qt::SingleShotConnection);
    QObject::connect(&links, &LinkIntake::activationRequested, &root, [&keeper, &root] {
        if (keeper) return keeper->bringForward();
        root.window().showNormal();
        root.window().raise();
        root.window().activateWindow();
    });
    followDesktopBrightness(root.window());
    root.start();
    root.window().show();
    return QApplication::exec();
}
