#pragma once

#include <QList>
#include <QMap>
#include <QString>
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
//
// Standalone PSS shares each physical page only among the tree's own processes (from
// /proc/<pid>/pagemap), so that it stays the same whatever else runs on the machine; it
// needs root (page frame numbers read as zero otherwise), and is -1 without.
struct TreeMemory {
    qint64 programKb = 0;
    qint64 othersKb = 0;
    int others = 0;
    qint64 privateKb = 0;
    qint64 standaloneProgramKb = -1;
    qint64 standaloneOthersKb = -1;

    qint64 totalKb() const { return programKb + othersKb; }
    bool hasStandalone() const { return standaloneProgramKb >= 0; }
    qint64 standaloneKb() const { return standaloneProgramKb + standaloneOthersKb; }
};
TreeMemory treeMemory(qint64 root);

// "total MB (program a, web engine b)" of the standalone PSS, or why it is missing.
QString standaloneText(const TreeMemory& memory);

// Standalone PSS in kB of each of `pids`, in their order, with the pages split among
// `pids` alone; empty where page frame numbers cannot be read.
QList<qint64> standalonePssKb(const QList<qint64>& pids);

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
