// The fake Settings portal as a process of its own, so that a test talks to it over the bus as to
// the real portal, without sharing the test's registry of D-Bus types. Commands come on standard
// input, one a line, each answered with "ok" (or "error") on standard output:
//   set <u|s> <value>                 the stored colour-scheme preference
//   change <group> <key> <u|s> <value>  a stored value changed, told to the bus
// "ready" is printed once the portal's name is held.
#include "support/fake_settings_portal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>
#include <cstdio>

namespace {
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kScheme = QStringLiteral("color-scheme");

QVariant valueOf(const QString& type, const QString& text) {
    if (type == QLatin1String("u")) return QVariant(text.toUInt());
    return QVariant(text);
}

void answer(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FakeSettingsPortal portal;
    if (!portal.start()) {
        answer("error: the portal's name could not be taken");
        return 1;
    }
    const auto run = [&portal](const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 3 && words[0] == QLatin1String("set")) {
            portal.setValue(kAppearance, kScheme, valueOf(words[1], words[2]));
            answer("ok");
        } else if (words.size() == 5 && words[0] == QLatin1String("change")) {
            portal.change(words[1], words[2], valueOf(words[3], words[4]));
            answer("ok");
        } else {
            answer("error");
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            run(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    answer("ready");
    return QCoreApplication::exec();
}
