// The start-up anchor: the smallest program that does what the login page must do, one window
// of the application's size with one line of Chinese text (the font database and one CJK face),
// and, with "empty", a bare window. Links only Qt Widgets.

#include "first_frame_probe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool empty = argc > 1 && qstrcmp(argv[1], "empty") == 0;
    bench_probe::FirstFrame probe(QStringLiteral("anchorWindow"));
    app.installEventFilter(&probe);
    QWidget window;
    window.setObjectName(QStringLiteral("anchorWindow"));
    window.resize(420, 780);
    if (!empty) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("欢迎使用，请登录您的账号"), &window), 0, Qt::AlignCenter);
    }
    window.show();
    return QApplication::exec();
}
