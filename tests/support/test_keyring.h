#pragma once
// A gnome-keyring for one test on its private session bus (dbus-run-session): the login
// keyring made with an empty password and unlocked, its files in a temporary folder.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestKeyring {
public:
    TestKeyring() = default;
    ~TestKeyring();
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    // Starts the daemon and waits for the Secret Service on the session bus. Empty when it is
    // up; otherwise why not, for the test to skip with.
    QString start();

private:
    QTemporaryDir home_;
    QProcess daemon_;
};
