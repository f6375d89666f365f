#include "app/app_shell.h"

#include "widgets/theme.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>

void applyApplicationShell(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Tovimo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tovimo"));
    QApplication::setOrganizationName(QStringLiteral("Tovimo"));

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China),
                         QStringLiteral("qtbase"), QStringLiteral("_"),
                                                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(font);

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, brand::kSeed);
    palette.setColor(QPalette::Link, brand::kSeed);
    QApplication::setPalette(palette);
}
