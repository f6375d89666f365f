// The start-up anchor: the smallest program that does what the login page must do, one window
// of the application's size with one line of Chinese text (the font database and one CJK face),
// and, with "empty", a bare window. Links only Qt Widgets. Its frame is the first on which the
// text (or the bare window) is painted; it reports the second after it too, and then stays up
// until its standard input ends, so that outside tools can watch it.

#include "first_frame_probe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool empty = argc > 1 && qstrcmp(argv[1], "empty") == 0;
    const QString watched = empty ? QStringLiteral("anchorWindow") : QStringLiteral("anchorText");
    bench_probe::FirstFrame probe([watched](QObject* painted) { return bench_probe::isOn(painted, watched); }, 1000,
                                  true);
    app.installEventFilter(&probe);
    QWidget window;
    window.setObjectName(QStringLiteral("anchorWindow"));
    window.resize(420, 780);
    if (!empty) {
        auto* layout = new QVBoxLayout(&window);
        auto* text = new QLabel(QStringLiteral("欢迎使用，请登录您的账号"), &window);
        text->setObjectName(QStringLiteral("anchorText"));
        layout->addWidget(text, 0, Qt::AlignCenter);
    }
    window.show();
    return QApplication::exec();
}
