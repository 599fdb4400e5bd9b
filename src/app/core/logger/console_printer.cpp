#include "core/logger/console_printer.h"

#include "core/logger/console_history.h"

#include <QStringList>
#include <atomic>
#include <cstdio>

namespace norvane {

namespace {

std::atomic<bool> toStandardErrorStream{false};
std::atomic<ConsoleDetail> shownDetail{ConsoleDetail::everything};

void write(const QString& text) {
    ConsoleHistory::append(text);
    std::FILE* stream = toStandardErrorStream ? stderr : stdout;
    std::fputs(qUtf8Printable(text + u'\n'), stream);
    std::fflush(stream);
}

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
    if (shownDetail == ConsoleDetail::everything) {
        write(format(level, message, trace));
    }
}

void ConsolePrinter::printLine(const QString& line) {
    if (shownDetail == ConsoleDetail::everything) {
        write(line);
    }
}

void ConsolePrinter::printEvent(const QString& line) {
    if (shownDetail != ConsoleDetail::reportOnly) {
        write(line);
    }
}

void ConsolePrinter::printToStandardError(bool toStandardError) {
    toStandardErrorStream = toStandardError;
}

void ConsolePrinter::setDetail(ConsoleDetail detail) {
    shownDetail = detail;
}

ConsoleDetail ConsolePrinter::detail() {
    return shownDetail;
}

} // namespace norvane
