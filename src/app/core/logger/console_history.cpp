#include "core/logger/console_history.h"

#include <QMutex>
#include <deque>

namespace norvane {

namespace {

struct History {
    QMutex mutex;
    std::deque<QString> lines;
};

History& history() {
    static History instance;
    return instance;
}

} // namespace

void ConsoleHistory::append(const QString& text) {
    History& kept = history();
    const QMutexLocker lock(&kept.mutex);
    for (const QString& line : text.split(u'\n')) {
        kept.lines.push_back(line);
        if (static_cast<qsizetype>(kept.lines.size()) > capacity) {
            kept.lines.pop_front();
        }
    }
}

QStringList ConsoleHistory::lines() {
    History& kept = history();
    const QMutexLocker lock(&kept.mutex);
    return QStringList(kept.lines.cbegin(), kept.lines.cend());
}

} // namespace norvane
