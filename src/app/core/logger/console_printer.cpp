#include "core/logger/console_printer.h"

#include "core/logger/console_history.h"

#include <QStringList>
#include <atomic>
#include <cstdio>

namespace norvane {

namespace {

std::atomic<bool> toStandardErrorStream{false};

QString label(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return QStringLiteral("TRACE");
    case LogLevel::debug:
        return QStringLiteral("🐛 DEBUG");
    case LogLevel::info:
        return QStringLiteral("💡 INFO");
    case LogLevel::error:
        return QStringLiteral("⛔ ERROR");
    }
    return {};
}

void appendWrapped(QStringList& lines, const QString& text) {
    constexpr int width = ConsolePrinter::lineWidth - 2;
    for (const QString& line : text.split(u'\n')) {
        for (qsizetype start = 0; start == 0 || start < line.size(); start += width) {
            lines.append(u"│ " + line.mid(start, width));
        }
    }
}

} // namespace

QString ConsolePrinter::format(LogLevel level, const QString& message, const QString& trace) {
    const QString rule = QString(lineWidth - 1, u'─');
    QStringList lines{u'┌' + rule};
    if (!trace.isEmpty()) {
        appendWrapped(lines, trace);
        lines.append(u'├' + QString(lineWidth - 1, u'┄'));
    }
    appendWrapped(lines, label(level) + u"  " + message);
    lines.append(u'└' + rule);
    return lines.join(u'\n');
}

void ConsolePrinter::print(LogLevel level, const QString& message, const QString& trace) {
    std::FILE* stream = toStandardErrorStream ? stderr : stdout;
    const QString text = format(level, message, trace);
    ConsoleHistory::append(text);
    std::fputs(qUtf8Printable(text + u'\n'), stream);
    std::fflush(stream);
}

void ConsolePrinter::printToStandardError(bool toStandardError) {
    toStandardErrorStream = toStandardError;
}

} // namespace norvane
