#pragma once
// A returning user's machine for the benchmarks that start the application as a child: a real
// keyring (gnome-keyring on this process's private session bus) holding the demo user's session
// token as the application stores it, and the local backend with its demo world in this process.

#include "child_process.h"
#include "event_loop_run.h"
#include "platform/secure_store.h"
#include "support/demo_world.h"
#include "support/local_backend.h"
#include "support/test_keyring.h"

#include <memory>

namespace bench_child {

class ReturningUser {
public:
    // Empty when everything is up; otherwise what is not.
    QString start() {
        if (const QString why = keyring_.start(); !why.isEmpty()) return QStringLiteral("no keyring: ") + why;
        world_ = DemoWorld::install(backend_);
        if (!backend_.start()) return QStringLiteral("the local backend did not start");
        KeychainSecureStore store;
        bench_support::runInLoop(store.write(QStringLiteral("auth_token"), world_->issueToken(1)));
        if (store.usingMemoryFallback()) return QStringLiteral("the token did not reach the keyring");
        return {};
    }
    LocalBackend& backend() { return backend_; }
    // The environment of an application child in the home: aimed at the local backend.
    QProcessEnvironment environment(const QString& home, const QString& platform, const QString& display) const {
        QProcessEnvironment env = homeEnvironment(home, platform, display);
        env.insert(QStringLiteral("TOVIMO_BACKEND_HOST"), backend_.host());
        env.insert(QStringLiteral("TOVIMO_BACKEND_CA"), backend_.caFile());
        env.insert(QStringLiteral("TOVIMO_AVATARS_HOST"), backend_.host());
        return env;
    }

private:
    TestKeyring keyring_;
    LocalBackend backend_;
    std::shared_ptr<DemoWorld> world_;
};

}  // namespace bench_child
