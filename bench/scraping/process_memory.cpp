#include "process_memory.h"

#include "process_usage.h"

#include <QFile>
#include <QList>
#include <QStringBuilder>

namespace norvane::bench {

qint64 residentKb(qint64 pid) {
    QFile status(u"/proc/" % QString::number(pid) % u"/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

qint64 childrenResidentKb(qint64 root) {
    qint64 total = 0;
    for (const qint64 pid : processTree(root).mid(1)) {
        total += residentKb(pid);
    }
    return total;
}

} // namespace norvane::bench
