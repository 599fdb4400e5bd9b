#include "process_memory.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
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
    QMap<qint64, qint64> parentOf;
    const QStringList entries = QDir(u"/proc"_qs).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(u"/proc/" % entry % u"/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const auto fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) {
            parentOf.insert(pid, fields.at(1).toLongLong());
        }
    }
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 ancestor = it.value();
        while (ancestor > 1 && ancestor != root) {
            ancestor = parentOf.value(ancestor, 0);
        }
        if (ancestor == root) {
            total += residentKb(it.key());
        }
    }
    return total;
}

} // namespace norvane::bench
