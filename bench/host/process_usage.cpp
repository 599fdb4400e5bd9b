#include "process_usage.h"

#include <QDir>
#include <QFile>
#include <QStringBuilder>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

namespace norvane::bench {

namespace {

// The fields of /proc/<pid>/stat after the command's name (which may hold spaces), so
// that field 3 of proc(5) (the state) is at index 0.
QList<QByteArray> statFields(qint64 pid) {
    QFile stat(u"/proc/" % QString::number(pid) % u"/stat");
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd < 0 ? QList<QByteArray>{} : text.mid(nameEnd + 2).split(' ');
}

qint64 cpuTicks(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    // utime and stime: fields 14 and 15.
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : 0;
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

QList<qint64> processTree(qint64 root) {
    QMultiMap<qint64, qint64> childrenOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        const QList<QByteArray> fields = isPid ? statFields(pid) : QList<QByteArray>{};
        if (fields.size() > 1) {
            childrenOf.insert(fields.at(1).toLongLong(), pid);
        }
    }
    QList<qint64> members{root};
    for (qsizetype next = 0; next < members.size(); ++next) {
        members.append(childrenOf.values(members.at(next)));
    }
    return members;
}

namespace {

// The kB of the /proc/<pid>/smaps_rollup fields whose names start with one of `names`.
qint64 rollupKb(qint64 pid, std::initializer_list<const char*> names) {
    QFile rollup(u"/proc/" % QString::number(pid) % u"/smaps_rollup");
    if (!rollup.open(QIODevice::ReadOnly)) {
        return 0;
    }
    qint64 total = 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        for (const char* name : names) {
            if (colon > 0 && line.left(colon) == name) {
                total += line.mid(colon + 1).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    return total;
}

qint64 privateKb(qint64 pid) {
    return rollupKb(pid, {"Private_Clean", "Private_Dirty"});
}

} // namespace

qint64 pssKb(qint64 pid) {
    return rollupKb(pid, {"Pss"});
}

TreeMemory treeMemory(qint64 root) {
    const QList<qint64> members = processTree(root);
    TreeMemory memory;
    memory.programKb = pssKb(root);
    memory.privateKb = privateKb(root);
    for (qsizetype i = 1; i < members.size(); ++i) {
        memory.othersKb += pssKb(members.at(i));
        memory.privateKb += privateKb(members.at(i));
    }
    memory.others = int(members.size() - 1);
    return memory;
}

TreeCpu::TreeCpu(qint64 root)
    : _root(root)
    , _start(ticks())
    , _startedNs(monotonicNs()) {}

double TreeCpu::percentOfOneCore() const {
    const double elapsedS = double(monotonicNs() - _startedNs) / 1e9;
    if (elapsedS <= 0) {
        return 0;
    }
    const QMap<qint64, qint64> now = ticks();
    qint64 used = 0;
    for (auto member = now.cbegin(); member != now.cend(); ++member) {
        used += member.value() - _start.value(member.key(), 0);
    }
    return 100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / elapsedS;
}

QMap<qint64, qint64> TreeCpu::ticks() const {
    QMap<qint64, qint64> ticks;
    for (const qint64 member : processTree(_root)) {
        ticks.insert(member, cpuTicks(member));
    }
    return ticks;
}

} // namespace norvane::bench
