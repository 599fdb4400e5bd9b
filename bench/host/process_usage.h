#pragma once

#include <QList>
#include <QMap>
#include <QtGlobal>

namespace norvane::bench {

// A process and every process it started, directly or not (the web engine's), read from
// /proc; the process itself first.
QList<qint64> processTree(qint64 root);

// Proportional set size in kB; 0 when unreadable.
qint64 pssKb(qint64 pid);

// The proportional set size of a process and of its descendants. PSS shares a page among
// every process that maps it, so it falls while other programs map the same libraries;
// the private part (pages no other process maps) does not.
struct TreeMemory {
    qint64 programKb = 0;
    qint64 othersKb = 0;
    int others = 0;
    qint64 privateKb = 0;

    qint64 totalKb() const { return programKb + othersKb; }
};
TreeMemory treeMemory(qint64 root);

// The CPU time a process tree uses from now on, as a share of one core.
class TreeCpu {
public:
    explicit TreeCpu(qint64 root);

    // Percent of one core since construction. Processes that ended in between are left
    // out; ones that started count from zero.
    double percentOfOneCore() const;

private:
    QMap<qint64, qint64> ticks() const;

    qint64 _root;
    QMap<qint64, qint64> _start;
    qint64 _startedNs;
};

} // namespace norvane::bench
