/*
 * Installs the log message handler and the terminate handler before the application object exists,
 * then runs that application.
 */
#include "app/application_main.h"
#include "app/guarded_application.h"
#include "services/log_service.h"

int main(int argc, char* argv[]) {
    installReminderMessageHandler();
    installTerminateHandler();
    GuardedApplication app(argc, argv);
    return runApplication(app);
}
