#pragma once
// The QApplication of the process: an exception thrown out of an event handler is reported
// as a framework error instead of ending the process.

#include <QApplication>
#include <QString>

#include <exception>

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The framework-error hook: two console lines when the reminder filter accepts the text, then
// an error entry under the framework-error tag.
void reportFrameworkError(const QString& exception, const QString& stack);

// Hands an exception that reached std::terminate to the uncaught-error report.
void installTerminateHandler();

// The text of the exception being handled, for catch (...) blocks.
QString currentExceptionText();
