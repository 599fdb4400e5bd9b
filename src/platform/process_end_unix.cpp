#include "platform/process_end.h"

#include <QFile>
#include <cerrno>
#include <signal.h>

namespace norvane::platform {

bool processHasEnded(qint64 pid) {
    if (pid <= 0) {
        return true;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return true;
    }
    // A zombie still answers kill(); its state in /proc says it has ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.read(4096);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size()) {
        return false;
    }
    const char state = line.at(nameEnd + 2);
    return state == 'Z' || state == 'X';
}

} // namespace norvane::platform
