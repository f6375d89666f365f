#pragma once
// The benches' options: "--name value" pairs after the program's name.

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace bench_support {

// The number after `name`, never below `minimum`; `fallback` when the option is not given.
inline int intArgument(const QStringList& args, const char* name, int fallback, int minimum = 1) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    if (at < 1 || at + 1 >= args.size()) return fallback;
    return std::max(minimum, args.at(at + 1).toInt());
}

// The positive numbers of a comma-separated list after `name`; `fallback` when not given.
inline QList<int> sizesArgument(const QStringList& args, const char* name, QList<int> fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    if (at < 1 || at + 1 >= args.size()) return fallback;
    QList<int> sizes;
    for (const QString& part : args.at(at + 1).split(QLatin1Char(',')))
        if (const int n = part.toInt(); n > 0) sizes << n;
    return sizes;
}

}  // namespace bench_support
